// The video editor's preview in the real main window: a generated recording whose bright bar
// moves 2 px a frame (so the bar's edge names the source frame) opened as a finished
// recording, played through an edit list with a hold and a double-speed part, driven by real
// keys and the wheel through xdotool, and zoomed by a keyframe.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitFor, x11 } from "./harness.mjs";
import {
  openRecording,
  openVideoEditor,
  frameShownScript,
  makeBarRecording,
} from "./video_editor_page.mjs";
import { snapshotter } from "./pages.mjs";
import { windowOrigin } from "./pointer.mjs";

const W = 640;
const H = 360;
const FPS = 30;
const SECONDS = 10;

let app;
let work;
const snapshot = snapshotter(() => app, "video-preview-");

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const viewport = T.viewport();
const $ = (s) => document.querySelector(s);
const rectOf = (s) => { const r = $(s).getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
${frameShownScript(W, H)}`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const key = (...keys) => x11("xdotool", ["key", "--clearmodifiers", ...keys]);
const pointer = (...args) => x11("xdotool", args.map(String));

before(async () => {
  work = mkdtempSync(join(tmpdir(), "lq-preview-"));
  const video = join(work, "recording_2026-01-01_00-00-00.mp4");
  makeBarRecording(video, { W, H, FPS, seconds: SECONDS });
  // Moves across the capture area and one click, so the cursor shows.
  const events = [];
  for (let t = 0; t <= SECONDS * 1000; t += 100) {
    events.push({ type: "move", x: 100 + (t / 100) * 4, y: 200, timestamp: t });
  }
  events.push({ type: "click", x: 300, y: 200, button: "left", pressed: true, timestamp: 5000 });
  const tracking = join(work, "recording_2026-01-01_00-00-00_tracking.json");
  writeFileSync(
    tracking,
    JSON.stringify({ captureContext: { offsetX: 0, offsetY: 0, width: W, height: H }, events }),
  );
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await openVideoEditor(app);
  await openRecording(app, { videoPath: video, fps: FPS, trackingPath: tracking });
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("the edit list plays at its speeds: playhead 0 → 12, the picture frozen through the hold", async () => {
  const trace = await page(`
    editor.pause();
    editor.editList = [
      { kind: "play", start: 0, end: 4 },
      { kind: "hold", source: 4, duration: 2 },
      { kind: "play", start: 4, end: 10, speed: 2 },
    ];
    editor.seek(0);
    await new Promise((r) => setTimeout(r, 300));
    const samples = [];
    const begin = performance.now();
    editor.play();
    await new Promise((resolve) => {
      const sample = () => {
        const v = $("[data-lq-preview-video]");
        samples.push({ at: performance.now() - begin, t: editor.currentTime, frame: frameShown(), v: v.currentTime, rate: v.playbackRate, paused: v.paused, seeking: v.seeking });
        if (editor.isPlaying && performance.now() - begin < 20000) requestAnimationFrame(sample);
        else resolve();
      };
      requestAnimationFrame(sample);
    });
    return { samples, end: editor.currentTime };`);
  const { samples } = trace;
  const wall = samples[samples.length - 1].at / 1000;
  console.log(`played in ${wall.toFixed(2)} s of wall time, ${samples.length} frames sampled`);
  // Nothing plays ahead of its time: 4 s, the 2 s hold and 6 s at 2x take 9 s at least. A
  // loaded machine may make the element start late after a seek, so the rates are judged
  // inside the segments, away from their starts, rather than on the wall time.
  assert.ok(wall > 8.5, `played in ${wall} s`);
  const rate = (from, to) => {
    const inside = samples.filter((s) => s.t > from && s.t < to);
    assert.ok(inside.length >= 5, `${inside.length} samples in ${from}..${to}`);
    const [a, b] = [inside[0], inside[inside.length - 1]];
    return ((b.t - a.t) * 1000) / (b.at - a.at);
  };
  const plain = rate(0.5, 3.8);
  const fast = rate(7, 11.7);
  console.log(`playhead rates: ${plain.toFixed(2)} and ${fast.toFixed(2)}`);
  assert.ok(plain > 0.75 && plain < 1.25, `the first part ran at ${plain}x`);
  assert.ok(fast > 1.5 && fast < 2.5, `the 2x part ran at ${fast}x`);
  assert.equal(trace.end, 12);
  for (let k = 1; k < samples.length; ++k) {
    assert.ok(samples[k].t >= samples[k - 1].t - 1e-9, `playhead ran back at ${samples[k].at} ms`);
  }
  // Through the hold (output 4..6 s) the picture stays on source frame 120 (4 s). The element
  // may run a few frames past it before its pause takes, and on two busy cores the seek back
  // has taken over half a second, so the hold is judged in two halves: nothing in it plays on,
  // and its second half shows the held frame.
  const held = samples.filter((s) => s.t > 4.05 && s.t < 5.8);
  assert.ok(held.length >= 5, `${held.length} samples in the hold`);
  const holdTrace = () =>
    samples
      .filter((s) => s.t > 3.9 && s.t < 6.1)
      .map(
        (s) =>
          `${s.t.toFixed(3)}:${s.frame}@${s.v.toFixed(3)}${s.paused ? "p" : ""}${s.seeking ? "s" : ""}`,
      )
      .join(" ");
  for (const s of held)
    assert.ok(s.frame >= 119 && s.frame <= 125, `frame ${s.frame} shown at ${s.t}: ${holdTrace()}`);
  const settled = held.filter((s) => s.t > 5);
  assert.ok(settled.length >= 3, `${settled.length} samples in the hold's second half`);
  for (const s of settled)
    assert.ok(Math.abs(s.frame - 120) <= 1, `frame ${s.frame} shown at ${s.t}: ${holdTrace()}`);
  // The double-speed part reaches late frames.
  assert.ok(
    samples.some((s) => s.frame > 250),
    "late frames shown",
  );
  // The element plays the double-speed part at 2x. After the end its rate is no longer judged:
  // a picture the clock ran ahead of is sought to the end, and seeks are made at rate 1.
  for (const s of samples.filter((s) => s.t > 7 && s.t < 11.7)) {
    assert.equal(s.rate, 2, `the element's rate at ${s.t}`);
  }
});

test("Space plays and pauses, Right steps a frame, Shift+Right moves 5 s", async () => {
  await page(`
    editor.pause();
    editor.editList = [{ kind: "play", start: 0, end: ${SECONDS} }];
    editor.setActivePane("preview");
    editor.seek(3);
    document.activeElement?.blur?.();
    return true;`);
  const xid = (await app.control.windows()).main.xid;
  x11("xdotool", ["windowfocus", "--sync", String(xid)]);
  key("space");
  await waitFor("playing", () => page("return editor.isPlaying;"));
  key("space");
  await waitFor("paused", () => page("return !editor.isPlaying;"));
  const at = await page("editor.seek(3); return editor.currentTime;");
  key("Right");
  await waitFor("one frame on", () =>
    page(`return Math.abs(editor.currentTime - ${at + 1 / FPS}) < 1e-6;`),
  );
  key("shift+Right");
  await waitFor("5 s on", () =>
    page(`return Math.abs(editor.currentTime - ${at + 1 / FPS + 5}) < 1e-6;`),
  );
  key("shift+Right");
  await waitFor("held at the end", () => page(`return editor.currentTime === ${SECONDS};`));
  // The picture follows seeks after one to the very end (frame 30 is at 1 s).
  await page("editor.seek(1); return true;");
  await waitFor("the frame at 1 s shown", () => page("return frameShown() === 30;"), {
    timeout: 10000,
  });
});

test("a zoom keyframe scales the zoom layer about its focus", async () => {
  await page(`
    editor.pause();
    editor.setZoomKeyframes([{ id: "k1", time: 5, x: 0.25, y: 0.5, scale: 2, duration: 1, easeIn: 0.25, easeOut: 0.25 }]);
    editor.seek(5.5);
    return true;`);
  const zoom = await waitFor("the zoom layer scaled", () =>
    page(`const s = getComputedStyle($(".video-zoom-container"));
      return s.transform !== "none" && Math.abs(new DOMMatrix(s.transform).a - 2) < 0.02
        ? { transform: s.transform, origin: s.transformOrigin } : null;`),
  );
  assert.ok(zoom.origin.includes("px"), zoom.origin);
  // Once the zoom stands still the picture is sharp again.
  await waitFor("the zoom layer sharp", () =>
    page(`return getComputedStyle($(".video-zoom-container")).filter === "none";`),
  );
  await waitFor("the frame at 5.5 s shown", () => page("return frameShown() === 165;"));
  await snapshot("main", "zoomed");
  await page(`editor.setZoomKeyframes([]); editor.seek(1); return true;`);
  await waitFor("no zoom", () =>
    page(`return getComputedStyle($(".video-zoom-container")).transform === "none";`),
  );
  await snapshot("main", "plain");
});

test("after a pan a wheel step keeps the pixel under the pointer within 1 px", async () => {
  await page("viewport.reset(); return true;");
  const origin = await windowOrigin(app);
  const box = await page(`return rectOf("[data-lq-preview-video]");`);
  const screenOf = (x, y) => [Math.round(origin.x + x), Math.round(origin.y + y)];
  // A pan with the middle button, 60 px right and 30 px down.
  const [sx, sy] = screenOf(box.left + box.width / 2, box.top + box.height / 2);
  pointer("mousemove", sx, sy);
  pointer("mousedown", 2);
  pointer("mousemove", sx + 30, sy + 15);
  pointer("mousemove", sx + 60, sy + 30);
  pointer("mouseup", 2);
  await waitFor("the pan stored", () => page("return viewport.translate.x !== 0;"));
  const panned = await page(`return rectOf("[data-lq-preview-video]");`);
  assert.ok(Math.abs(panned.left - box.left - 60) <= 1, `moved ${panned.left - box.left} px`);
  // The point under the pointer, as a fraction of the video, before and after one wheel step.
  const px = panned.left + panned.width * 0.3;
  const py = panned.top + panned.height * 0.6;
  const [wx, wy] = screenOf(px, py);
  pointer("mousemove", wx, wy);
  pointer("click", 5);
  await waitFor("one zoom step", () => page("return Math.abs(viewport.scale - 1) > 1e-9;"));
  const zoomed = await page(`return rectOf("[data-lq-preview-video]");`);
  const before = [(px - panned.left) / panned.width, (py - panned.top) / panned.height];
  const after = [(px - zoomed.left) / zoomed.width, (py - zoomed.top) / zoomed.height];
  assert.ok(
    Math.abs((after[0] - before[0]) * zoomed.width) <= 1,
    `x off by ${(after[0] - before[0]) * zoomed.width} px`,
  );
  assert.ok(
    Math.abs((after[1] - before[1]) * zoomed.height) <= 1,
    `y off by ${(after[1] - before[1]) * zoomed.height} px`,
  );
  await snapshot("main", "panned-zoomed");
  await page("viewport.reset(); return true;");
});

test("a voice-over's countdown and recording badge show over the preview", async () => {
  await page(`
    editor.pause();
    editor.editList = [{ kind: "play", start: 0, end: ${SECONDS} }];
    editor.seek(1);
    // The fake capture's default microphone; the one chosen may be a PulseAudio test device.
    T.video().selectedMic = "";
    window.__lqVoiceover = T.voiceover();
    void window.__lqVoiceover.toggle();
    return true;`);
  const number = await waitFor("a countdown number over the preview", () =>
    page(`const n = $("[data-lq-video-preview] [data-lq-vo-countdown]");
      return n ? Number(n.textContent.trim()) : null;`),
  );
  assert.ok([1, 2, 3].includes(number), `countdown shows ${number}`);
  // Taken at once: waiting for the number's pop to end could outlast the countdown.
  if (process.env.LQ_SNAPSHOT_DIR) {
    await app.control.request("snapshot", {
      label: "main",
      path: join(process.env.LQ_SNAPSHOT_DIR, "video-preview-voiceover-countdown.png"),
    });
  }
  await waitFor(
    "the recording badge while the take plays",
    () =>
      page(`const b = $("[data-lq-video-preview] [data-lq-vo-recording]");
        return !!b && b.textContent.trim() === "Rec voice-over" && editor.isPlaying &&
          !$("[data-lq-vo-countdown]");`),
    { timeout: 15000 },
  );
  await snapshot("main", "voiceover-recording");
  // A take under 50 ms is dropped, and a busy machine can stop one that soon after its start.
  await waitFor("half a second of the take played", () =>
    page("return editor.isPlaying && editor.currentTime >= 1.5;"),
  );
  await page("await window.__lqVoiceover.toggle(); return true;");
  await waitFor("the badge gone and the take placed", () =>
    page(`return !$("[data-lq-vo-recording]") && editor.voClips.length === 1;`),
  );
  await page("editor.clearVoClips(); return true;");
});

test("after playing into its end from a paused seek the picture follows the next seek", async () => {
  // The engine answered no seek after such an end: the picture stayed on the last frame.
  await page(`
    editor.pause();
    editor.editList = [{ kind: "play", start: 0, end: ${SECONDS} }];
    editor.seek(${SECONDS - 1});
    return true;`);
  await waitFor("the frame 1 s before the end shown", () =>
    page(`return frameShown() === ${(SECONDS - 1) * FPS};`),
  );
  await page("editor.play(); return true;");
  // The store's clock may reach the end first on a loaded machine and pause the element short
  // of its own end, so the element's ended flag is not waited for.
  await waitFor(
    "the playhead at the end and the store paused",
    () => page(`return !editor.isPlaying && editor.currentTime >= ${SECONDS} - 0.05;`),
    // One second of video, but a loaded machine decodes it slowly.
    { timeout: 30000 },
  );
  await page("editor.seek(3); return true;");
  await waitFor("the frame at 3 s shown", () => page(`return frameShown() === ${3 * FPS};`), {
    timeout: 10000,
  });
});

test("the first frame's picture sits in the video's box until the element draws, then goes", async () => {
  // The element's source is held back, as the engine's player holds it for seconds on a busy
  // machine, so that the picture from the core comes first.
  await page(`
    editor.closeSession();
    const own = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src");
    window.__lqHeld = { own, release: [] };
    Object.defineProperty(HTMLMediaElement.prototype, "src", {
      configurable: true,
      get() { return own.get.call(this); },
      set(value) {
        if (this.hasAttribute("data-lq-preview-video")) window.__lqHeld.release.push(() => own.set.call(this, value));
        else own.set.call(this, value);
      },
    });
    const frame = T.editor();
    window.__lqFrameBefore = { padding: frame.padding, borderRadius: frame.borderRadius };
    Object.assign(frame, { padding: 40, borderRadius: 24 });
    void editor.loadSession(${JSON.stringify({ videoPath: join(work, "recording_2026-01-01_00-00-00.mp4"), audioSystemPath: "", audioMicPath: "", trackingPath: "", webcamPath: "", fps: FPS })});
    return true;`);
  await waitFor("the picture loaded over an element with no source", () =>
    page(`const i = $("[data-lq-preview-first-picture]");
      return !!i && i.complete && i.naturalWidth > 0 && $("[data-lq-preview-video]").readyState === 0;`),
  );
  // Zoomed and panned in the stage: the picture's box moves with the video's.
  await page(`viewport.setScale(1.5); viewport.setTranslate(40, -20); return true;`);
  const boxes = await waitFor("the zoomed stage drawn", () =>
    page(`const box = (s) => ({ ...rectOf(s), radius: getComputedStyle($(s)).borderRadius });
      const v = box("[data-lq-preview-video]");
      return v.width > 0 && viewport.scale === 1.5
        ? { video: v, picture: box("[data-lq-preview-first-picture]") } : null;`),
  );
  for (const side of ["left", "top", "width", "height"]) {
    assert.ok(
      Math.abs(boxes.picture[side] - boxes.video[side]) < 0.5,
      `${side}: picture ${boxes.picture[side]}, video ${boxes.video[side]}`,
    );
  }
  assert.equal(boxes.picture.radius, boxes.video.radius);
  assert.notEqual(boxes.video.radius, "0px");
  // The picture is the frame the element shows first: the bar's edge of frame 0.
  const pictured = await page(`
    const c = document.createElement("canvas");
    c.width = ${W}; c.height = ${H};
    const ctx = c.getContext("2d", { willReadFrequently: true });
    ctx.drawImage($("[data-lq-preview-first-picture]"), 0, 0, ${W}, ${H});
    const row = ctx.getImageData(0, ${H / 2}, ${W}, 1).data;
    for (let x = 0; x < ${W}; ++x) if (row[x * 4 + 1] > 0x90) return x / 2 - 1;
    return -1;`);
  await snapshot("main", "first-picture");

  const url = await page(`const url = editor.firstPicture;
    Object.defineProperty(HTMLMediaElement.prototype, "src", window.__lqHeld.own);
    for (const release of window.__lqHeld.release) release();
    return url;`);
  await waitFor("the element's own frame, and the picture gone", () =>
    page(`return $("[data-lq-preview-video]").readyState >= 2 &&
      !$("[data-lq-preview-first-picture]") && editor.firstPicture === null;`),
  );
  assert.ok(Math.abs((await page("return frameShown();")) - pictured) <= 1, `picture ${pictured}`);
  const after = await page(`return rectOf("[data-lq-preview-video]");`);
  for (const side of ["left", "top", "width", "height"]) {
    assert.ok(Math.abs(after[side] - boxes.video[side]) < 0.5, `${side} moved`);
  }
  // The picture's object URL is let go.
  const released = await page(`return await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(false);
    img.onerror = () => resolve(true);
    img.src = ${JSON.stringify(url)};
  });`);
  assert.equal(released, true);
  await snapshot("main", "first-picture-replaced");
  await page(`viewport.reset(); Object.assign(T.editor(), window.__lqFrameBefore); return true;`);
});
