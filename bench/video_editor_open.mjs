// Opening a long recording in the video editor, in the real web view, and seeking in it:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/video_editor_open.mjs [dir=/tmp/lq-seek10] [minutes=10] [runs=3]
//
// (one command line). The recording is plain.mp4 of bench/fragmented_fixtures.sh (1920x1080 at
// 30 fps, H.264 and AAC, as the recorder leaves it at the stop), made in dir when missing, with
// two 48 kHz stereo 16-bit WAVs of its length (sys.wav and mic.wav, 115 MB each for 10 minutes).
// Each run announces them with `video-session-ready`, as a stop does, to the editor's own view
// with no session open, and dates in the page: the probe's answer, the video's URL, the first
// frame a <video> on that URL draws into a canvas, the preview's first frame, the preview's first
// picture of the frame (the core's picture shown until its element draws, or the element's own
// frame when it came first; which one is counted), the full thumbnail strip and both sound rows
// drawn. The store waits 1.5 s for a fresh recording's files before it probes; that wait is
// printed apart and taken off. Beside them, in the same run: one `ffprobe` of the file, one
// FFmpeg thumbnail of it and FFmpeg's strip of 20 key frames four runs at a time (what a user
// would run instead), and their ratios; and where the probe's time goes: the core's own FFmpeg
// run, each of the opening's two commands alone from the page, and curl's first MiB of the
// video's URL. Then 20 seeks in that <video> (currentTime set to seeked) in the order and over the span bench/video_seek.html uses, beside the same seeks in
// the minimal WebKitGTK page (build/bench/lumaquill_video_seek_bench, the element alone).
import { execFile, execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, utimesSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { openVideoEditor } from "../tests/e2e/video_editor_page.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const [dir = "/tmp/lq-seek10", minutes = "10", runsArg = "3"] = process.argv.slice(2);
const runs = Number(runsArg);
const SEEKS = 20;
const FRESH_WAIT_MS = 1500;

if (!existsSync(join(dir, "plain.mp4"))) {
  execFileSync("bash", [join(root, "bench/fragmented_fixtures.sh"), dir, minutes, "1"], {
    stdio: "inherit",
  });
}
// The two sound tracks a recording with system sound and a microphone has: 48 kHz stereo
// 16-bit WAVs as long as the video (115 MB each for 10 minutes).
for (const name of ["sys.wav", "mic.wav"]) {
  if (existsSync(join(dir, name))) continue;
  execFileSync("ffmpeg", [
    ..."-v error -y -f lavfi -i".split(" "),
    `sine=f=${name === "sys.wav" ? 440 : 660}:sample_rate=48000:d=${Number(minutes) * 60}`,
    ..."-ac 2 -c:a pcm_s16le".split(" "),
    `file:${join(dir, name)}`,
  ]);
}

const load = () =>
  execFileSync("uptime")
    .toString()
    .trim()
    .replace(/.*load/, "load");
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.max(1, Math.ceil(0.95 * xs.length)) - 1];
const ms = (x) => `${x.toFixed(0)} ms`;
const stats = (xs) =>
  `${Math.min(...xs).toFixed(1)} / ${median(xs).toFixed(1)} / ${p95(xs).toFixed(1)} / ${Math.max(...xs).toFixed(1)}`;

function timedRun(program, args) {
  const start = performance.now();
  const run = spawnSync(program, args, { maxBuffer: 16 << 20 });
  const took = performance.now() - start;
  if (run.status !== 0) throw new Error(`${program} failed: ${run.stderr}`);
  return { took, stdout: run.stdout.toString() };
}

// The anchors: what a user would run to learn the length and to see one picture.
const work = mkdtempSync(join(tmpdir(), "lq-open-bench-"));
const video = join(work, "recording_2026-01-01_00-00-00.mp4");
copyFileSync(join(dir, "plain.mp4"), video);
const sys = join(work, "recording_2026-01-01_00-00-00_system.wav");
const mic = join(work, "recording_2026-01-01_00-00-00_mic.wav");
copyFileSync(join(dir, "sys.wav"), sys);
copyFileSync(join(dir, "mic.wav"), mic);
const probeMs = [];
const thumbMs = [];
const stripMs = [];

/** FFmpeg's arguments for one 160-wide picture of the video at `time` s, into `name` in work. */
function thumbnailArgs(time, name, seek = []) {
  return [
    "-v",
    "error",
    "-y",
    ...seek,
    "-ss",
    time.toFixed(3),
    "-i",
    `file:${video}`,
    "-frames:v",
    "1",
    "-vf",
    "scale=160:-2",
    "-f",
    "image2",
    `file:${join(work, name)}`,
  ];
}

// What a user would run for a strip of 20: FFmpeg taking the key frame at or before each of the
// strip's times (no decoding past it), four runs at a time. Resolves to the milliseconds.
async function ffmpegStrip(seconds, count = 20, together = 4) {
  const start = performance.now();
  let next = 0;
  const one = (i) =>
    new Promise((resolve, reject) =>
      execFile(
        "ffmpeg",
        thumbnailArgs(((i + 0.5) * seconds) / count, `strip_${i}.jpg`, [
          "-noaccurate_seek",
          "-skip_frame",
          "nokey",
        ]),
        (error) => (error ? reject(error) : resolve()),
      ),
    );
  const worker = async () => {
    while (next < count) await one(next++);
  };
  await Promise.all(Array.from({ length: together }, worker));
  return performance.now() - start;
}
const ownMs = [];
let length = 0;
for (let r = 0; r <= runs; ++r) {
  const probe = timedRun("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "format=duration:stream=width,height,r_frame_rate",
    "-of",
    "json",
    `file:${video}`,
  ]);
  length = Number(JSON.parse(probe.stdout).format.duration);
  const thumb = timedRun("ffmpeg", thumbnailArgs(length / 2, "thumb.jpg"));
  // The core's own probe run, as it runs it (the description FFmpeg writes for an input).
  const own = timedRun("bash", [
    "-c",
    'ffmpeg -hide_banner -i "file:$1" 2>/dev/null; exit 0',
    "-",
    video,
  ]);
  const strip = await ffmpegStrip(length);
  if (r === 0) continue; // warms the page cache
  stripMs.push(strip);
  ownMs.push(own.took);
  probeMs.push(probe.took);
  thumbMs.push(thumb.took);
}

const app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
const main = (body) => app.control.eval("main", body);
const session = {
  videoPath: video,
  audioSystemPath: sys,
  audioMicPath: mic,
  trackingPath: "",
  webcamPath: "",
  fps: 30,
  droppedFrames: 0,
};

// Dates, in the page's clock, each step of one opening, from the event to the full strip.
// With LQ_SNAPSHOT_DIR set, `snap` names the pictures of the window taken while the first
// picture shows (when the core's picture came first) and once the element's frame replaced it.
async function openOnce(snap) {
  await main(`
    const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
    editor.closeSession();
    document.getElementById("lq-bench-video")?.remove();
    const marks = {};
    window.__lqOpen = marks;
    const video = document.createElement("video");
    video.id = "lq-bench-video";
    video.muted = true;
    video.preload = "auto";
    video.crossOrigin = "anonymous";
    video.style.cssText = "position:fixed;left:0;top:0;width:480px;height:270px;z-index:99999";
    document.body.append(video);
    const canvas = document.createElement("canvas");
    canvas.width = 480;
    canvas.height = 270;
    // Each step is dated by the first animation frame that sees it, as a view would.
    const watch = () => {
      const now = performance.now();
      if (marks.probed === undefined && editor.videoInfo) marks.probed = now;
      if (marks.url === undefined && editor.videoSrc) {
        marks.url = now;
        video.addEventListener("loadeddata", () => {
          canvas.getContext("2d").drawImage(video, 0, 0, 480, 270);
          requestAnimationFrame(() => (marks.firstFrame = performance.now()));
        }, { once: true });
        video.addEventListener("error", () => (marks.error = "video error " + video.error?.code), { once: true });
        video.src = editor.videoSrc;
      }
      if (marks.strip === undefined && marks.url !== undefined && !editor.isLoadingThumbnails &&
          editor.thumbnails.length > 0) marks.strip = now;
      const preview = document.querySelector("[data-lq-preview-video]");
      if (marks.preview === undefined && marks.url !== undefined && preview?.readyState >= 2)
        marks.preview = now;
      const picture = document.querySelector("[data-lq-preview-first-picture]");
      if (marks.shown === undefined && picture?.complete && picture.naturalWidth > 0) {
        marks.shown = now;
        marks.shownBy = "picture";
      }
      if (marks.shown === undefined && marks.preview !== undefined) {
        marks.shown = marks.preview;
        marks.shownBy = "element";
      }
      const rows = [...document.querySelectorAll("[data-lq-audio-waveform]")];
      if (marks.rows === undefined && marks.url !== undefined && rows.length === 2 &&
          rows.every((r) => r.dataset.lqLoaded === "true")) marks.rows = now;
      if ([marks.strip, marks.firstFrame, marks.preview, marks.rows].includes(undefined))
        requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
    return true;`);
  const sent = await main("return performance.now();");
  await app.control.request("emit", { event: "video-session-ready", payload: session });
  const snapshot = async (name) => {
    mkdirSync(process.env.LQ_SNAPSHOT_DIR, { recursive: true });
    const path = join(process.env.LQ_SNAPSHOT_DIR, `video-editor-open-${snap}-${name}.png`);
    await app.control.request("snapshot", { label: "main", path });
  };
  if (snap && process.env.LQ_SNAPSHOT_DIR) {
    const by = await waitFor(
      "the frame's first picture",
      () => main("return window.__lqOpen.shownBy ?? null;"),
      {
        timeout: 120000,
        interval: 50,
      },
    );
    if (by === "picture") await snapshot("picture");
  }
  const marks = await waitFor(
    "the first frame, the preview, the strip and the sound rows",
    async () => {
      const m = await main("return window.__lqOpen;");
      if (m.error) throw new Error(m.error);
      const done = ["firstFrame", "strip", "preview", "rows"].every((k) => m[k] !== undefined);
      return done ? m : null;
    },
    { timeout: 120000, interval: 50 },
  );
  if (snap && process.env.LQ_SNAPSHOT_DIR) await snapshot("element");
  const probed = await main(
    "return window.__LQ_CAPTURE_TEST__.videoEditor().videoInfo?.duration ?? null;",
  );
  if (Math.abs(probed - length) > 0.1) throw new Error(`probed ${probed} s, ffprobe ${length} s`);
  return {
    probe: marks.probed - sent,
    url: marks.url - sent,
    firstFrame: marks.firstFrame - sent,
    preview: marks.preview - sent,
    shown: marks.shown - sent,
    shownBy: marks.shownBy,
    strip: marks.strip - sent,
    rows: marks.rows - sent,
  };
}

// The seeks of bench/video_seek.html, in the editor's page on the editor's own URL.
async function seeksOnce() {
  return main(`
    const video = document.getElementById("lq-bench-video");
    const span = ${length} - 3;
    const times = [];
    for (let k = 0; k < ${SEEKS}; ++k) {
      const t = ((((k * 7) % ${SEEKS}) + 0.5) / ${SEEKS}) * span;
      const begin = performance.now();
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no seeked at " + t)), 10000);
        video.addEventListener("seeked", () => { clearTimeout(timer); resolve(); }, { once: true });
        video.currentTime = t;
      });
      times.push(performance.now() - begin);
    }
    return times;`);
}

// Where the probe's time goes: its two commands alone from the page, each run after the other.
async function commandsOnce() {
  return main(`
    const b = window.__LQ_BRIDGE__;
    const path = ${JSON.stringify(video)};
    const timed = async (f) => { const t = performance.now(); await f(); return performance.now() - t; };
    return {
      exists: await timed(() => b.invoke("plugin:fs|exists", { path })),
      info: await timed(() => b.invoke("get_video_info", { path })),
    };`);
}

// The media server's first bytes of the video's URL (its index, at the start) from outside the
// page, as curl takes them.
function firstBytesOnce(url) {
  const run = timedRun("curl", [
    ..."-s -o /dev/null -r 0-1048575 -w %{time_starttransfer},%{time_total}".split(" "),
    url,
  ]);
  const [first, total] = run.stdout.split(",").map((x) => Number(x) * 1000);
  return { first, total };
}

const opened = { probe: [], url: [], firstFrame: [], preview: [], shown: [], strip: [], rows: [] };
const shownBy = [];
const loadAtStart = load();
const commands = { exists: [], info: [], curlFirst: [], curlMiB: [] };
const seeks = [];
try {
  // The editor's own view, so that its preview and sound rows open with the session.
  await openVideoEditor(app);
  // The store listens for finished recordings once start-up reaches it; this waits for that.
  await main("await window.__LQ_CAPTURE_TEST__.videoEditor().init(); return true;");
  for (let r = 0; r <= runs; ++r) {
    // A file the core has not probed yet, as a fresh recording is: the core keeps the probes of
    // files it saw as they were.
    utimesSync(video, new Date(), new Date(Date.now() - (r + 1) * 1000));
    // The pictures of the window are of the warming opening, which the figures leave out.
    const run = await openOnce(r === 0 ? "warm" : "");
    const runSeeks = await seeksOnce();
    utimesSync(video, new Date(), new Date(Date.now() - (r + 1) * 1000 - 500));
    const called = await commandsOnce();
    const served = firstBytesOnce(
      await main("return window.__LQ_CAPTURE_TEST__.videoEditor().videoSrc;"),
    );
    called.curlFirst = served.first;
    called.curlMiB = served.total;
    if (r === 0) continue; // the first opening warms the engine and the caches
    for (const key of Object.keys(opened)) opened[key].push(run[key]);
    shownBy.push(run.shownBy);
    for (const key of Object.keys(commands)) commands[key].push(called[key]);
    seeks.push(...runSeeks);
  }
} finally {
  await app.stop();
  app.home.remove();
}

// The anchor of the seeks: the element alone in a minimal WebKitGTK program.
const minimal = spawnSync(
  join(root, "build/bench/lumaquill_video_seek_bench"),
  [dir, String(runs)],
  {
    encoding: "utf8",
    timeout: 30 * 60 * 1000,
  },
);
const plainSeek = (minimal.stdout ?? "")
  .split("plain.mp4 (")[1]
  ?.match(/seek\s+([\d.]+) \/ ([\d.]+) \/ ([\d.]+) \/ ([\d.]+)/);
rmSync(work, { recursive: true, force: true });

const less = (xs) => xs.map((x) => x - FRESH_WAIT_MS);
const probe = median(probeMs);
const thumb = median(thumbMs);
console.log(
  `Opening a ${(length / 60).toFixed(1)} min 1920x1080 30 fps recording with two WAV rows in the editor, ${runs} runs (median)`,
);
console.log(
  `  the store's wait for a fresh recording's files: ${FRESH_WAIT_MS} ms, taken off below`,
);
console.log(`  ffprobe of the file                 ${ms(probe)}`);
console.log(`  one FFmpeg thumbnail                ${ms(thumb)}`);
const line = (name, xs, anchor, anchorName) =>
  console.log(
    `  ${name.padEnd(36)}${ms(median(less(xs))).padEnd(9)} x${(median(less(xs)) / anchor).toFixed(2)} of ${anchorName}`,
  );
console.log(`  the core's FFmpeg run (ffmpeg -i)   ${ms(median(ownMs))}`);
console.log(`  exists alone from the page          ${ms(median(commands.exists))}`);
console.log(`  get_video_info alone from the page  ${ms(median(commands.info))}`);
console.log(
  `  the video URL's first MiB by curl    first byte ${ms(median(commands.curlFirst))}, all ${ms(median(commands.curlMiB))}`,
);
line("event to the probe's answer", opened.probe, probe, "ffprobe");
line("event to the video's URL", opened.url, probe, "ffprobe");
line("event to the first drawn frame", opened.firstFrame, thumb, "one thumbnail");
line("event to the preview's first frame", opened.preview, thumb, "one thumbnail");
line("event to the frame's first picture", opened.shown, thumb, "one thumbnail");
console.log(
  `  first picture shown by               ${["picture", "element"].map((by) => `${by} ${shownBy.filter((x) => x === by).length}`).join(", ")} of ${shownBy.length}`,
);
line(
  "event to the full thumbnail strip",
  opened.strip,
  median(stripMs),
  "FFmpeg's key-frame strip",
);
console.log(`  FFmpeg's 20 key frames, 4 at a time ${ms(median(stripMs))}`);
line("event to both sound rows drawn", opened.rows, probe, "ffprobe");
console.log(`  ${loadAtStart} at the start, ${load()} at the end`);
console.log(`Seeks (currentTime to seeked), ${seeks.length} in all; ms min / median / p95 / max`);
console.log(`  editor's page, media server         ${stats(seeks)}`);
if (plainSeek) {
  const [, , med, p] = plainSeek.map(Number);
  console.log(`  minimal page, file URL              ${plainSeek.slice(1).join(" / ")}`);
  console.log(
    `  ratio: median x${(median(seeks) / med).toFixed(2)}, p95 x${(p95(seeks) / p).toFixed(2)}`,
  );
} else {
  console.log(`  minimal page: no figures (${minimal.stderr || minimal.error})`);
}
