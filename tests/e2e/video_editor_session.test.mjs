// A recording made by the recorder (the synthetic picture into the real FFmpeg) opens in the
// video editor when it is announced, and so does the fragmented part a recording cut short
// keeps. The page plays each in a <video> from the shell's media server; its length and the
// frames it decodes at five seek targets are checked against what FFmpeg reads from the file.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor, waitForView } from "./harness.mjs";
import { durationOf } from "./media.mjs";
import { ffmpegFor } from "./processes.mjs";

const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;
const shots = process.env.LQ_SNAPSHOT_DIR;

let app;

const main = (body) => app.control.eval("main", body);
const invoke = (cmd, args = {}) =>
  main(
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );
// A value of the editor's store, copied out of its reactive wrappers.
const editor = (expr) =>
  main(
    `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); return JSON.parse(JSON.stringify(${expr}));`,
  );

// The synthetic picture is a bright bar on a dark ground, moved 8 px each frame it makes: the
// bar's left edge in the middle row names the picture.
const BAR_EDGE = `(row) => {
  for (let x = 0; x < row.length; ++x) if (row[x] > 0x90) return x;
  return -1;
}`;

// Each frame of the file in presentation order, as FFmpeg decodes it: its time and bar edge.
function framesOf(path) {
  const run = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-i",
      path,
      "-map",
      "0:v:0",
      "-fps_mode",
      "passthrough",
      "-vf",
      `format=gray,crop=iw:1:0:${HEIGHT / 2},showinfo`,
      "-f",
      "rawvideo",
      "-",
    ],
    { maxBuffer: 64 << 20 },
  );
  assert.equal(run.status, 0, run.stderr.toString());
  const times = [
    ...run.stderr.toString().matchAll(/\bn:\s*\d+\s+pts:\s*-?\d+\s+pts_time:(-?[\d.]+)/g),
  ].map((m) => Number(m[1]));
  const rows = run.stdout;
  const edge = eval(BAR_EDGE);
  const frames = [];
  for (let i = 0; i * WIDTH < rows.length; ++i) {
    frames.push({ time: times[i], edge: edge(rows.subarray(i * WIDTH, (i + 1) * WIDTH)) });
  }
  assert.equal(frames.length, times.length, "a time for every decoded frame");
  return frames;
}

// Opens a <video> of the page on the editor's video URL, as the preview does, and reports its
// length. The canvas it draws into must stay readable, so the element asks for CORS.
async function loadVideo() {
  return main(`
    document.getElementById("lq-e2e-video")?.remove();
    const video = document.createElement("video");
    video.id = "lq-e2e-video";
    video.muted = true;
    video.preload = "auto";
    video.crossOrigin = "anonymous";
    const src = window.__LQ_CAPTURE_TEST__.videoEditor().videoSrc;
    await new Promise((resolve, reject) => {
      video.addEventListener("loadeddata", resolve, { once: true });
      video.addEventListener("error", () => reject(new Error("video error " + video.error?.code)), { once: true });
      video.src = src;
    });
    const canvas = document.getElementById("lq-e2e-frame") ?? document.createElement("canvas");
    canvas.id = "lq-e2e-frame";
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    canvas.style.cssText = "position:fixed;left:0;top:0;width:640px;height:360px;z-index:99999";
    document.body.append(canvas);
    window.__lqVideo = video;
    return { duration: video.duration, width: video.videoWidth, height: video.videoHeight };`);
}

// Seeks the <video> to t, draws the frame it shows and reads the bar's edge from the middle row.
async function edgeAt(t) {
  return main(`
    const video = window.__lqVideo;
    await new Promise((resolve) => {
      video.addEventListener("seeked", resolve, { once: true });
      video.currentTime = ${t};
    });
    const canvas = document.getElementById("lq-e2e-frame");
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    ctx.drawImage(video, 0, 0);
    const data = ctx.getImageData(0, ${HEIGHT / 2}, canvas.width, 1).data;
    const row = new Uint8Array(canvas.width);
    for (let x = 0; x < row.length; ++x) row[x] = data[x * 4 + 1];
    return (${BAR_EDGE})(row);`);
}

async function snapshot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await app.control.request("snapshot", {
    label: "main",
    path: join(shots, `video-editor-${name}.png`),
  });
}

// The session the editor has open once its probe is in, or null.
const openSession = () =>
  editor(`editor.session && editor.videoInfo && !editor.isLoading
    ? { videoPath: editor.session.videoPath, videoSrc: editor.videoSrc,
        probed: editor.videoInfo.duration, duration: editor.duration,
        editList: editor.editList }
    : null`);

async function waitForOpen(videoPath) {
  return waitFor(
    `the editor to open ${videoPath}`,
    async () => {
      const open = await openSession();
      return open?.videoPath === videoPath ? open : null;
    },
    { timeout: 30000 },
  );
}

// Five targets spread over the frames that show the bar (a recording's first frames may be
// black), each in the middle of its frame's time.
function checkSeeks(frames, label) {
  return async () => {
    const shown = frames.flatMap((f, i) => (f.edge >= 0 && i + 1 < frames.length ? [i] : []));
    assert.ok(shown.length >= 30, `${label}: ${shown.length} frames show the bar`);
    const picks = [0.05, 0.3, 0.5, 0.75, 0.95].map(
      (f) => shown[Math.floor(f * (shown.length - 1))],
    );
    const results = [];
    for (const i of picks) {
      const t = (frames[i].time + frames[i + 1].time) / 2;
      results.push({ i, t, want: frames[i].edge, got: await edgeAt(t) });
    }
    await snapshot(label);
    for (const r of results) {
      assert.ok(
        Math.abs(r.got - r.want) <= 3,
        `${label}: at ${r.t.toFixed(3)} s the page drew the bar at ${r.got}, frame ${r.i} has it at ${r.want}: ${JSON.stringify(results)}`,
      );
    }
  };
}

before(async () => {
  app = await startApp({
    env: {
      LQ_FRAME_SOURCE: `synthetic:${WIDTH}x${HEIGHT}`,
      LQ_INPUT_HOOKS: "fake",
      LQ_AUDIO_CAPTURE: "fake",
    },
  });
  await waitForView(app, "main");
  await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

const recordingIn = (folder) => readdirSync(folder).find((n) => /^recording_.*\.mp4$/.test(n));

test("a finished recording opens in the editor: its length, and the frames at five seek targets", async () => {
  const folder = join(app.home.dir, "whole");
  await invoke("start_recording", { target: "screen", fps: FPS, videoOutputDir: folder });
  await waitFor(
    "five seconds of frames",
    async () => (await app.control.request("recorder")).sent >= 150,
    {
      timeout: 30000,
    },
  );
  await invoke("stop_recording");
  const path = join(folder, await waitFor("the recording", () => recordingIn(folder)));
  const open = await waitForOpen(path);

  const probed = durationOf(path);
  assert.ok(Math.abs(open.probed - probed) < 0.01, `${open.probed} s probed, ffprobe ${probed} s`);
  assert.equal(open.duration, open.probed);
  assert.deepEqual(open.editList, [{ kind: "play", start: 0, end: open.probed }]);
  assert.match(open.videoSrc, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/%2F/);

  const video = await loadVideo();
  assert.deepEqual([video.width, video.height], [WIDTH, HEIGHT]);
  assert.ok(
    Math.abs(video.duration - open.probed) < 1.5 / FPS,
    `the page's <video> lasts ${video.duration} s, the probe said ${open.probed} s`,
  );
  await checkSeeks(framesOf(path), "whole")();
});

// FFmpeg killed once two fragments are on disk: the recorder keeps the fragmented part.
test("the part a recording cut short keeps opens with the probe's length and seeks to its frames", async () => {
  const folder = join(app.home.dir, "cut");
  await invoke("start_recording", { target: "screen", fps: FPS, videoOutputDir: folder });
  const pid = await waitFor("FFmpeg", () => ffmpegFor(folder), { timeout: 20000 });
  await waitFor(
    "two fragments on disk",
    () => {
      const name = recordingIn(folder);
      return name && readFileSync(join(folder, name)).length > 60000;
    },
    { timeout: 30000 },
  );
  process.kill(pid, "SIGKILL");
  const kept = await waitFor(
    "the kept part announced and opened",
    async () => {
      const open = await openSession();
      return open && open.videoPath.startsWith(folder) ? open : null;
    },
    { timeout: 30000 },
  );

  const probed = durationOf(kept.videoPath);
  assert.ok(probed >= 1.9, `kept ${probed} s`);
  assert.ok(Math.abs(kept.probed - probed) < 0.01, `${kept.probed} s probed, ffprobe ${probed} s`);
  assert.equal(kept.duration, kept.probed, "the editor goes by the probe's length");

  const video = await loadVideo();
  // The web view may report a fragmented file one fragment short; the editor does not use it.
  console.log(`kept part: <video> ${video.duration} s, probe ${kept.probed} s`);
  assert.ok(video.duration > 0 && video.duration <= kept.probed + 1.5 / FPS);
  const frames = framesOf(kept.videoPath).filter((f) => f.time < video.duration - 1 / FPS);
  await checkSeeks(frames, "cut-short")();
});
