// The main window's web process while a recording with two sound rows is open in the editor, a
// one-hour one beside a one-minute one:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/video_editor_open_memory.mjs [dir=/tmp/lq-seek10] [runs=2]
//
// (one command line). The recordings are stream copies of plain.mp4 of
// bench/fragmented_fixtures.sh (10 minutes of 1920x1080 at 30 fps, made in dir when missing):
// its first minute, and the whole looped to an hour; each with two 48 kHz stereo 16-bit WAVs of
// its length (691 MB each for the hour). Each run starts the program afresh, announces the
// recording with `video-session-ready` as a stop does, waits until the preview shows its first
// frame, the thumbnail strip is full and both rows are drawn, and then until the web process's
// resident memory has not grown for 5 s (60 s at most); that figure is printed, the one-minute
// and one-hour runs alternating, with their ratio and the load.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { sleep, startApp, waitFor } from "../tests/e2e/harness.mjs";
import { webProcesses } from "../tests/e2e/processes.mjs";
import { openVideoEditor, openRecording } from "../tests/e2e/video_editor_page.mjs";
import { ffmpeg } from "./export_session.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const [dir = "/tmp/lq-seek10", runsArg = "2"] = process.argv.slice(2);
const runs = Number(runsArg);

if (!existsSync(join(dir, "plain.mp4"))) {
  execFileSync("bash", [join(root, "bench/fragmented_fixtures.sh"), dir, "10", "1"], {
    stdio: "inherit",
  });
}
const lengths = { "1 min": 60, "1 hour": 3600 };
const fixtures = {};
for (const [name, seconds] of Object.entries(lengths)) {
  const stem = join(dir, `memory_${seconds}`);
  const files = {
    videoPath: `${stem}.mp4`,
    audioSystemPath: `${stem}_system.wav`,
    audioMicPath: `${stem}_mic.wav`,
  };
  if (!existsSync(files.videoPath)) {
    // A stream copy: the hour is the ten minutes six times over, at no encoding cost.
    const loops = Math.ceil(seconds / 600) - 1;
    ffmpeg([
      ...["-stream_loop", String(loops), "-i", `file:${join(dir, "plain.mp4")}`],
      ...["-t", String(seconds), "-c", "copy", "-movflags", "+faststart"],
      `file:${files.videoPath}`,
    ]);
  }
  for (const [key, hz] of [
    ["audioSystemPath", 440],
    ["audioMicPath", 660],
  ]) {
    if (existsSync(files[key])) continue;
    ffmpeg([
      ...["-f", "lavfi", "-i", `sine=f=${hz}:sample_rate=48000:d=${seconds}`],
      ...["-ac", "2", "-c:a", "pcm_s16le", `file:${files[key]}`],
    ]);
  }
  fixtures[name] = files;
}

const load = () =>
  execFileSync("uptime")
    .toString()
    .trim()
    .replace(/.*load/, "load");
const rssMiB = (pid) =>
  Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

async function openOnce(files) {
  const app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  const page = (body) =>
    app.control.eval("main", `const editor = window.__LQ_CAPTURE_TEST__.videoEditor();\n${body}`);
  try {
    await openVideoEditor(app);
    await openRecording(app, { ...files, fps: 30 }, { timeout: 180000 });
    await waitFor(
      "the thumbnail strip and both sound rows",
      () =>
        page(`const rows = [...document.querySelectorAll("[data-lq-audio-waveform]")];
          return !editor.isLoadingThumbnails && editor.thumbnails.length > 0 && rows.length === 2 &&
            rows.every((r) => r.dataset.lqLoaded === "true");`),
      { timeout: 180000, interval: 250 },
    );
    // The main window's web process is the one with the largest resident set.
    const web = webProcesses(app.child.pid)
      .map(({ pid }) => ({ pid, rss: rssMiB(pid) }))
      .sort((a, b) => b.rss - a.rss)[0].pid;
    let most = rssMiB(web);
    let grewAt = Date.now();
    const start = Date.now();
    while (Date.now() - grewAt < 5000 && Date.now() - start < 60000) {
      await sleep(250);
      const now = rssMiB(web);
      if (now > most + 1) grewAt = Date.now();
      most = Math.max(most, now);
    }
    return { rss: most, load: load() };
  } finally {
    await app.stop();
    app.home.remove();
  }
}

const figures = { "1 min": [], "1 hour": [] };
for (let r = 0; r < runs; ++r) {
  for (const name of Object.keys(lengths)) {
    const run = await openOnce(fixtures[name]);
    figures[name].push(run.rss);
    console.log(
      `  run ${r + 1}, ${name.padEnd(6)} web process ${run.rss.toFixed(0)} MiB (${run.load})`,
    );
  }
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const short = median(figures["1 min"]);
const long = median(figures["1 hour"]);
console.log(
  `The web process with a recording and two sound rows open, ${runs} runs (median resident MiB)`,
);
console.log(`  1 minute   ${short.toFixed(0)} MiB`);
console.log(`  1 hour     ${long.toFixed(0)} MiB, x${(long / short).toFixed(2)}`);
console.log(`  ${load()}`);
