// A new recording's cursor and keys: the preview draws them, auto zoom finds its clicks and an
// exported frame has them, before the first save, after it (which moves the files into the
// project folder) and after a save into another folder; a card covers the chips of a press.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitForSettled } from "./harness.mjs";
import { openRecording, openVideoEditor } from "./video_editor_page.mjs";
import { ffmpeg } from "./media.mjs";
import { decodePng } from "./png.mjs";

const W = 640;
const H = 360;
const FPS = 30;
const SECONDS = 4;
const home = makeHome();
const shots = process.env.LQ_SNAPSHOT_DIR;
let app;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const X = T.exportFrames;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

// A dark recording, so that a drawn cursor and key chips stand out.
function makeRecording(path) {
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `color=c=0x202020:s=${W}x${H}:r=${FPS}:d=${SECONDS}`,
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    `file:${path}`,
  ]);
}

const rec = join(home.dir, "home", "rec");
const video = join(rec, "recording_2026-01-01_09-00-00.mp4");
const tracking = join(rec, "tracking_2026-01-01_09-00-00.json");

before(async () => {
  mkdirSync(rec, { recursive: true });
  makeRecording(video);
  // The cursor rests at the middle, clicks at 1 s, and Shift + A is held from 1.1 s to 1.5 s.
  const events = [];
  for (let t = 0; t <= SECONDS * 1000; t += 100) {
    events.push({ type: "move", x: W / 2, y: H / 2, timestamp: t });
  }
  events.push({
    type: "click",
    x: W / 2,
    y: H / 2,
    button: "left",
    pressed: true,
    timestamp: 1000,
  });
  events.push({
    type: "click",
    x: W / 2,
    y: H / 2,
    button: "left",
    pressed: false,
    timestamp: 1050,
  });
  events.push({
    type: "key",
    key: "Shift",
    pressed: true,
    modifiers: [],
    timestamp: 1100,
  });
  events.push({
    type: "key",
    key: "A",
    pressed: true,
    modifiers: ["Shift"],
    timestamp: 1150,
  });
  events.push({
    type: "key",
    key: "A",
    pressed: false,
    modifiers: ["Shift"],
    timestamp: 1500,
  });
  events.push({
    type: "key",
    key: "Shift",
    pressed: false,
    modifiers: [],
    timestamp: 1500,
  });
  events.sort((a, b) => a.timestamp - b.timestamp);
  writeFileSync(
    tracking,
    JSON.stringify({
      captureContext: { offsetX: 0, offsetY: 0, width: W, height: H },
      events,
    }),
  );
  app = await startApp({
    home,
    env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" },
  });
  await openVideoEditor(app);
  // The recorder's answer at a recording's end: the editor opens it as a new recording.
  await openRecording(app, { videoPath: video, fps: FPS, trackingPath: tracking });
});

after(async () => {
  await app?.stop();
  home.remove();
});

/**
 * What the preview and the export show at 1.2 s: the preview's cursor and key chips, the clicks
 * auto zoom finds, and how many pixels an exported frame's cursor and chips change.
 */
async function shownAt12(label) {
  const r = await page(`
    editor.pause();
    editor.captureCursor = true;
    editor.captureKeys = true;
    editor.seek(1.2);
    const limit = performance.now() + 20000;
    while (!($("[data-lq-fake-cursor]") && $("[data-lq-key-overlay]")) && performance.now() < limit)
      await new Promise((r) => setTimeout(r, 20));
    const preview = { cursor: !!$("[data-lq-fake-cursor]"), keys: $("[data-lq-key-overlay]")?.textContent ?? "" };
    T.motion().generateAutoZoom();
    const clicks = editor.session.zoomSettings.keyframes.length;
    editor.clearZoomKeyframes();
    const frame = T.editor();
    Object.assign(frame, { padding: 0, borderRadius: 0, shadowOpacity: 0, shaderEnabled: false,
      backgroundImage: null, background: "#000000" });
    const el = $("[data-lq-preview-video]");
    // Each part drawn on its own over the same picture: the difference is what it added.
    const draw = async (cursor, keys) => {
      editor.captureCursor = cursor;
      editor.captureKeys = keys;
      const snap = await X.takeCompositorSnapshot({ editor, frame, motion: T.motion() });
      const c = document.createElement("canvas");
      c.width = ${W}; c.height = ${H};
      const ctx = c.getContext("2d", { alpha: false });
      X.createFrameCompositor(snap).drawEditedFrame(ctx, el, 1.2, 1.2, {});
      return ctx;
    };
    const changed = (a, b) => {
      const x = a.getImageData(0, 0, ${W}, ${H}).data, y = b.getImageData(0, 0, ${W}, ${H}).data;
      let n = 0;
      for (let i = 0; i < x.length; i += 4) if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) > 60) n++;
      return n;
    };
    const bare = await draw(false, false);
    const withCursor = await draw(true, false);
    const withKeys = await draw(false, true);
    const both = await draw(true, true);
    editor.captureCursor = true;
    editor.captureKeys = true;
    return { preview, clicks, cursorPixels: changed(bare, withCursor), keyPixels: changed(bare, withKeys),
      png: both.canvas.toDataURL("image/png"), paths: [editor.session.videoPath, editor.session.trackingPath] };`);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(
      join(shots, `tracking-after-save-${label}.png`),
      Buffer.from(r.png.split(",")[1], "base64"),
    );
    await app.control.request("snapshot", {
      label: "main",
      path: join(shots, `tracking-after-save-${label}-preview.png`),
    });
  }
  const what = `${label} (${r.paths.join(", ")})`;
  assert.equal(r.preview.cursor, true, `${what}: the preview's cursor`);
  assert.match(r.preview.keys, /Shift/, `${what}: the preview's key chips`);
  assert.match(r.preview.keys, /A/, `${what}: the preview's key chips`);
  assert.ok(r.clicks >= 1, `${what}: auto zoom made ${r.clicks} keyframes`);
  assert.ok(r.cursorPixels > 30, `${what}: the exported cursor changed ${r.cursorPixels} pixels`);
  assert.ok(r.keyPixels > 100, `${what}: the exported key chips changed ${r.keyPixels} pixels`);
  return r;
}

test("the cursor, keys and clicks stay with a new recording through its first save and a save elsewhere", async () => {
  const first = await shownAt12("before-save");
  assert.equal(first.paths[0], video);

  const folder = join(home.dir, "home", "projects", "Demo");
  await page(
    `await editor.saveProject(${JSON.stringify(folder)}, "Demo.lqp", "Demo"); return true;`,
  );
  const saved = await shownAt12("after-save");
  assert.equal(join(saved.paths[0], ".."), folder, "the save moved the video into the project");

  const other = join(home.dir, "home", "projects", "Other");
  await page(
    `await editor.saveProject(${JSON.stringify(other)}, "Other.lqp", "Other"); return true;`,
  );
  const elsewhere = await shownAt12("saved-elsewhere");
  assert.equal(
    join(elsewhere.paths[0], ".."),
    other,
    "the save moved the video into the other folder",
  );
});

test("a card covers the key chips of a press held into it", async () => {
  const r = await page(`
    editor.pause();
    editor.captureKeys = true;
    editor.seek(1.3);
    editor.addCardAtPlayhead(3);
    editor.selectCard(null);
    editor.seek(2.8);
    const limit = performance.now() + 20000;
    while (!$("[data-lq-key-overlay]") && performance.now() < limit)
      await new Promise((r) => setTimeout(r, 20));
    const chips = $("[data-lq-key-overlay]")?.getBoundingClientRect();
    const frame = $("[data-lq-frame]").getBoundingClientRect();
    return { held: T.motion().activeKeys.value.length,
      chips: chips && { x: chips.left + chips.width / 2, y: chips.top + chips.height / 2 },
      card: { x: frame.left + frame.width / 2, y: frame.top + frame.height * 0.2 }, width: innerWidth };`);
  assert.ok(
    r.held > 0 && r.chips,
    `the keys are held at the card's source time: ${JSON.stringify(r)}`,
  );
  await waitForSettled(app, "main");
  const path = join(home.dir, "card-over-keys.png");
  await app.control.request("snapshot", { label: "main", path });
  if (shots) writeFileSync(join(shots, "cursor-and-keys-card-over-chips.png"), readFileSync(path));
  const shot = decodePng(readFileSync(path));
  const scale = shot.width / r.width;
  const px = ({ x, y }) => {
    const i = (Math.round(y * scale) * shot.width + Math.round(x * scale)) * 4;
    return Array.from(shot.rgba.subarray(i, i + 3));
  };
  const under = px(r.chips);
  const card = px(r.card);
  assert.ok(
    under.every((v, i) => Math.abs(v - card[i]) <= 12),
    `the card at the chips ${under}, elsewhere ${card}`,
  );
});
