// The video preview's frame time while it plays an edited 1080p recording with every layer on,
// beside the same page playing a bare <video> of the same file with nothing over it:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/video_preview_frames.mjs [dir=/tmp/lq-seek10] [minutes=10] [seconds=8]
//
// (one command line). The recording is plain.mp4 of bench/fragmented_fixtures.sh (1920x1080,
// 30 fps), opened as a finished recording with a tracking file of moves and clicks. The edited
// run plays [play 0-20 s at 1.5x, hold 2 s, play 20-60 s] with a zoom keyframe every 3 s (so the
// zoom, its motion blur and the cursor move all the time), the shader background and the
// keystroke chips, then again with five overlays over it (two boxes, a text, an arrow and a
// blur box); the bare run plays a <video> alone in the same page. Each is timed as the
// intervals between animation frames over `seconds` of playback: p50 and p95 in ms, and the
// ratios. Then, on frag.mp4 (the fragmented file as the recorder writes it), the rate the
// element really plays at for each playbackRate of the timeline's range. Last, with system
// sound and microphone rows under the recording, the preview played at 1x and 2x through the
// editor beside a bare <video> of the same file at that rate, quiet and then with a busy
// process on every core: each run's frame time and its playhead's rate against the wall clock.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { logText, startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const [dir = "/tmp/lq-seek10", minutes = "10", secondsArg = "8"] = process.argv.slice(2);
const seconds = Number(secondsArg);
if (!existsSync(join(dir, "plain.mp4"))) {
  execFileSync("bash", [join(root, "bench/fragmented_fixtures.sh"), dir, minutes, "1"], {
    stdio: "inherit",
  });
}

const work = mkdtempSync(join(tmpdir(), "lq-preview-bench-"));
const tracking = join(work, "tracking.json");
const rowFiles = ["system", "mic"].map((name, i) => {
  const path = join(work, `${name}.wav`);
  execFileSync("ffmpeg", [
    ...["-v", "error", "-y", "-f", "lavfi"],
    ...["-i", `sine=frequency=${440 + 220 * i}:sample_rate=48000:duration=90`],
    ...["-ac", "2", "-c:a", "pcm_s16le", `file:${path}`],
  ]);
  return path;
});
const events = [];
for (let t = 0; t < 120_000; t += 16) {
  const a = t / 900;
  events.push({
    type: "move",
    x: 960 + 700 * Math.cos(a),
    y: 540 + 400 * Math.sin(a),
    timestamp: t,
  });
  if (t % 1500 === 0) {
    events.push({ type: "click", x: 960, y: 540, pressed: true, timestamp: t });
    events.push({ type: "key", key: "s", modifiers: ["Control"], pressed: true, timestamp: t });
  }
}
writeFileSync(
  tracking,
  JSON.stringify({ captureContext: { offsetX: 0, offsetY: 0, width: 1920, height: 1080 }, events }),
);

const app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
const page = (body) =>
  app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
  );

// Intervals between animation frames over the given seconds; `within` fails a wait that never
// ends instead of hanging the page script.
const FRAME_TIMES = `
// As the editor lets go of an element: a removed element's pipeline otherwise lives on until the
// element is collected.
const release = (v) => { v.pause(); v.removeAttribute("src"); v.load(); v.remove(); };
const within = (promise, ms, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(what + " within " + ms + " ms")), ms))]);
async function frameTimes(ms) {
  const times = [];
  let last = null;
  await within(new Promise((resolve) => {
    const tick = (now) => {
      if (last !== null) times.push(now - last);
      last = now;
      if (times.reduce((a, b) => a + b, 0) < ms) requestAnimationFrame(tick);
      else resolve();
    };
    requestAnimationFrame(tick);
  }), ms * 3 + 5000, "animation frames");
  return times;
}`;

const p = (xs, q) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
let edited;
let withOverlays;
let noShader;
let bare;
let rates;
const clocked = [];
const hogs = [];
const stopHogs = () => hogs.splice(0).forEach((h) => h.kill("SIGKILL"));
process.once("exit", stopHogs);
// The frame times and the playhead's rate against the wall clock over `seconds` of playback,
// of the editor's preview (`preview`) or of a bare <video> of the same file beside it.
const CLOCKED = `
async function clocked(preview, rate) {
  const bare = preview ? null : document.createElement("video");
  if (bare) {
    bare.muted = true;
    bare.src = $("[data-lq-preview-video]").src;
    bare.style.cssText = "position:fixed;inset:0;width:100%;height:100%;z-index:99999;background:#000";
    document.body.append(bare);
    await within(new Promise((r) => bare.addEventListener("canplay", r, { once: true })), 60000, "canplay");
    bare.currentTime = 10;
    await within(new Promise((r) => bare.addEventListener("seeked", r, { once: true })), 20000, "seeked");
    bare.playbackRate = rate;
    bare.play().catch(() => {});
  } else {
    editor.editList = [{ kind: "play", start: 0, end: 60, speed: rate }];
    editor.seek(10);
    await new Promise((r) => setTimeout(r, 500));
    editor.play();
  }
  const time = () => (bare ? bare.currentTime : editor.currentTime);
  // From the first frame it moves: a start's latency is not its rate.
  const from = time();
  await within(new Promise((r) => {
    const moved = () => (time() !== from ? r() : requestAnimationFrame(moved));
    moved();
  }), 20000, "the time moving");
  const t0 = performance.now(), m0 = time();
  const times = await frameTimes(SECONDS_MS);
  const out = { times, clock: (time() - m0) / ((performance.now() - t0) / 1000) / rate };
  if (bare) release(bare); else editor.pause();
  return out;
}`;
try {
  await waitForView(app, "main");
  await waitFor("the test hooks", () => page("return !!T;"));
  await page(`
    $("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    await editor.init();
    const video = T.video();
    if (!video.isVideoMode) video.toggleMode();
    T.editor().shaderEnabled = true;
    return true;`);
  await app.control.request("emit", {
    event: "video-session-ready",
    payload: {
      videoPath: join(dir, "plain.mp4"),
      audioSystemPath: rowFiles[0],
      audioMicPath: rowFiles[1],
      trackingPath: tracking,
      webcamPath: "",
      fps: 30,
      droppedFrames: 0,
    },
  });
  await waitFor(
    "the recording open in the preview",
    () =>
      page(`const v = $("[data-lq-preview-video]");
        return !!editor.videoInfo && !!v && v.readyState >= 2 && editor.trackingEvents.length > 0;`),
    { timeout: 60000 },
  );
  console.error("opened; timing the edited preview");
  edited = await page(`${FRAME_TIMES}
    editor.editList = [
      { kind: "play", start: 0, end: 20, speed: 1.5 },
      { kind: "hold", source: 20, duration: 2 },
      { kind: "play", start: 20, end: 60 },
    ];
    const keyframes = [];
    for (let t = 1; t < 60; t += 3) {
      keyframes.push({ id: "k" + t, time: t, x: (t % 7) / 7, y: 0.5, scale: 2.5, duration: 0.5, easeIn: 0.8, easeOut: 0.8 });
    }
    editor.setZoomKeyframes(keyframes);
    editor.seek(0);
    await new Promise((r) => setTimeout(r, 500));
    editor.play();
    const times = await frameTimes(${seconds * 1000});
    editor.pause();
    return times;`);
  console.error("timing the edited preview with five overlays and a blur box");
  withOverlays = await page(`${FRAME_TIMES}
    for (const type of ["rect", "text", "arrow", "rect", "blur"]) editor.addOverlay(type);
    editor.overlays = editor.overlays.map((o, i) => ({ ...o, start: 0, end: 60, x: 0.05 + 0.18 * i }));
    editor.selectedOverlayId = null;
    editor.seek(0);
    await new Promise((r) => setTimeout(r, 500));
    editor.play();
    const times = await frameTimes(${seconds * 1000});
    editor.pause();
    editor.overlays = [];
    return times;`);
  console.error("timing the edited preview without the shader");
  noShader = await page(`${FRAME_TIMES}
    T.editor().shaderEnabled = false;
    editor.seek(0);
    await new Promise((r) => setTimeout(r, 500));
    editor.play();
    const times = await frameTimes(${seconds * 1000});
    editor.pause();
    return times;`);
  for (const load of ["quiet", "hog"]) {
    if (load === "hog") {
      for (let i = 0; i < availableParallelism(); i++) {
        hogs.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
      }
    }
    for (const rate of [1, 2]) {
      for (const preview of [true, false]) {
        console.error(`the playhead's clock: ${preview ? "preview" : "bare"} at ${rate}x, ${load}`);
        const uptime = execFileSync("uptime")
          .toString()
          .trim()
          .replace(/.*load average: /, "");
        const run = await page(`const SECONDS_MS = ${seconds * 1000};
          ${FRAME_TIMES}
          ${CLOCKED}
          return await clocked(${preview}, ${rate});`);
        clocked.push({ load, rate, preview, uptime, ...run });
      }
    }
  }
  stopHogs();
  console.error("timing a bare <video>");
  const plain = JSON.stringify(join(dir, "plain.mp4"));
  bare = await page(`${FRAME_TIMES}
    let v = null;
    try {
      editor.closeSession();
      v = document.createElement("video");
      v.muted = true;
      v.src = window.__LQ_BRIDGE__.mediaUrl(${plain});
      v.style.cssText = "position:fixed;inset:0;width:100%;height:100%;z-index:99999;background:#000";
      document.body.append(v);
      await within(new Promise((r) => v.addEventListener("canplay", r, { once: true })), 30000, "canplay");
      await within(v.play(), 10000, "play");
      return await frameTimes(${seconds * 1000});
    } catch (error) {
      return { error: String(error) + " " + (error && error.stack) };
    } finally {
      if (v) release(v);
    }`);
  if (bare.error) throw new Error(`the bare <video>: ${bare.error}`);
  console.error("measuring playback rates");
  rates = await page(`${FRAME_TIMES}
    const v = document.createElement("video");
    v.muted = true;
    v.src = window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(join(dir, "frag.mp4"))});
    document.body.append(v);
    await within(new Promise((r) => v.addEventListener("canplay", r, { once: true })), 30000, "canplay");
    const out = [];
    for (const rate of [1, 0.25, 0.5, 2, 3, 4]) {
      try {
        v.pause();
        v.currentTime = 30 + out.length * 20;
        await within(new Promise((r) => v.addEventListener("seeked", r, { once: true })), 10000, "seeked");
        v.playbackRate = rate;
        // After a seek made while paused the engine plays at readyState 2 and never settles
        // play(): the time moving is the sign that it plays.
        let settled = false;
        v.play().then(() => (settled = true), () => {});
        const from = v.currentTime;
        await within(new Promise((r) => {
          const moved = () => (v.currentTime !== from ? r() : requestAnimationFrame(moved));
          moved();
        }), 10000, "the time moving");
        await new Promise((r) => setTimeout(r, 300));
        const t0 = performance.now(), m0 = v.currentTime;
        await new Promise((r) => setTimeout(r, 2000));
        out.push({ rate, real: (v.currentTime - m0) / ((performance.now() - t0) / 1000), settled, readyState: v.readyState });
      } catch (error) {
        out.push({ rate, real: NaN, error: String(error) });
      }
    }
    release(v);
    return out;`);
} finally {
  stopHogs();
  for (const line of logText(app).split("\n")) {
    if (/has not answered|web process ended/.test(line)) console.error(line);
  }
  await app.stop();
  app.home.remove();
  rmSync(work, { recursive: true, force: true });
}

const line = (name, xs) =>
  console.log(
    `  ${name.padEnd(44)} p50 ${p(xs, 0.5).toFixed(1)} ms  p95 ${p(xs, 0.95).toFixed(1)} ms  (${xs.length} frames)`,
  );
console.log(
  `Preview frame time over ${seconds} s of 1920x1080 30 fps playback, in the main window`,
);
line("edited: zoom, blur, cursor, keys, shader, hold", edited);
line("the same with five overlays and a blur box", withOverlays);
line("the same without the shader", noShader);
line("a bare <video> in the same page", bare);
console.log(
  `  ratio: p50 x${(p(edited, 0.5) / p(bare, 0.5)).toFixed(2)}, p95 x${(p(edited, 0.95) / p(bare, 0.95)).toFixed(2)}`,
);
console.log(
  `  overlays: p50 x${(p(withOverlays, 0.5) / p(edited, 0.5)).toFixed(2)}, p95 x${(p(withOverlays, 0.95) / p(edited, 0.95)).toFixed(2)} of the edited preview without them`,
);
console.log("playbackRate on the fragmented recording: the rate the element played at");
for (const r of rates) {
  console.log(
    r.error === undefined
      ? `  ${String(r.rate).padEnd(5)} → ${r.real.toFixed(2)} (x${(r.real / r.rate).toFixed(2)}), ` +
          `readyState ${r.readyState}, play() ${r.settled ? "settled" : "never settled"}`
      : `  ${String(r.rate).padEnd(5)} → ${r.error}`,
  );
}
console.log(
  "The playhead against the wall clock (its rate over the asked rate) and the frame time, " +
    "preview with system and microphone rows beside a bare <video>:",
);
for (const c of clocked) {
  const bare = clocked.find((b) => b.load === c.load && b.rate === c.rate && !b.preview);
  console.log(
    `  ${c.load.padEnd(5)} ${c.rate}x ${(c.preview ? "preview" : "bare <video>").padEnd(12)} ` +
      `clock x${c.clock.toFixed(2)}  p50 ${p(c.times, 0.5).toFixed(1)} ms  p95 ${p(c.times, 0.95).toFixed(1)} ms` +
      (c.preview && bare
        ? `  (bare: clock x${bare.clock.toFixed(2)}, p50 x${(p(c.times, 0.5) / p(bare.times, 0.5)).toFixed(2)})`
        : "") +
      `  load ${c.uptime}`,
  );
}
