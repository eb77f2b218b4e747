// Video overlays over the editor's preview in the real main window, moved by real pointer
// input (xdotool on the private display): each type at its default box, drags at zoom 1 and 2
// (a webcam box 1:1), a corner past the opposite one, drags into keyframes, Delete, a blur box
// that blurs the picture under it, a text overlay's markup shown as characters, and the
// webcam picture at source time + offset. The webcam clip is a bright bar moving 1 px a frame,
// so the bar's edge names the webcam's frame.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { ffmpeg } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { openVideoEditor } from "./video_editor_page.mjs";
import { movePointer, windowOrigin, xdo } from "./pointer.mjs";

const W = 640;
const H = 360;
const CAM_W = 320;
const CAM_H = 240;
const FPS = 30;
const SECONDS = 10;

let app;
let work;
let origin = { x: 0, y: 0 };
const snapshot = snapshotter(() => app, "video-overlays-");

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const plain = (v) => JSON.parse(JSON.stringify(v));
const rectOf = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
const layer = () => rectOf($("[data-lq-overlay-layer]"));
const box = (id) => { const el = $('[data-lq-overlay="' + id + '"]'); return el ? rectOf(el) : null; };
const record = (id) => plain(editor.overlays.find((o) => o.id === id) ?? null);
// How rough a picture is: the mean squared step of luminance between neighbouring pixels.
const roughness = (image) => {
  const { data, width, height } = image;
  const lum = (i) => 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
  let sum = 0, n = 0;
  for (let y = 0; y + 1 < height; y++) {
    for (let x = 0; x + 1 < width; x++) {
      const i = (y * width + x) * 4;
      sum += (lum(i) - lum(i + 4)) ** 2 + (lum(i) - lum(i + width * 4)) ** 2;
      n += 2;
    }
  }
  return sum / n;
};
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

const moveTo = (x, y) => movePointer(origin, x, y);

/** A press at page (x, y), a move by (dx, dy) in four steps, and a release. */
function drag(x, y, dx, dy) {
  moveTo(x, y);
  xdo("mousedown", 1);
  for (const f of [0.25, 0.5, 0.75, 1]) moveTo(x + dx * f, y + dy * f);
  xdo("mouseup", 1);
}

const centre = (r) => [r.left + r.width / 2, r.top + r.height / 2];
/** The centre of the part of box `r` that the layer `L` shows. */
function visibleCentre(r, L) {
  const left = Math.max(r.left, L.left);
  const top = Math.max(r.top, L.top);
  const right = Math.min(r.left + r.width, L.left + L.width);
  const bottom = Math.min(r.top + r.height, L.top + L.height);
  return [(left + right) / 2, (top + bottom) / 2];
}
const near = (a, b, tolerance, what) =>
  assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not within ${tolerance} of ${b}`);

/** The editor at `at` s of the whole recording, without overlays, keyframes or zoom. */
async function reset(at = 2) {
  await page(`
    editor.pause();
    editor.editList = [{ kind: "play", start: 0, end: ${SECONDS} }];
    // The webcam box out of the way, in the top-left corner.
    editor.overlays = editor.overlays.filter((o) => o.type === "webcam").map((o) => ({ ...o, x: 0.01, y: 0.01 }));
    editor.selectOverlay(null);
    editor.setZoomKeyframes([]);
    editor.setActivePane("preview");
    editor.seek(${at});
    return true;`);
  await waitFor("no zoom", () =>
    page(`return getComputedStyle($(".video-zoom-container")).transform === "none";`),
  );
}

/**
 * Adds an overlay of `type` at the playhead through the store, then moves the playhead past
 * its fade-in; its id once it is drawn.
 */
async function add(type, fields = {}) {
  const id = await page(`const o = editor.addOverlay(${JSON.stringify(type)});
    editor.updateOverlay(o.id, ${JSON.stringify(fields)});
    editor.seek(o.start + 0.5);
    return o.id;`);
  await waitFor(`the ${type} drawn`, () => page(`return !!box(${JSON.stringify(id)});`));
  return id;
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "lq-overlays-"));
  const video = join(work, "recording_2026-01-01_00-00-00.mp4");
  // FFmpeg's test picture: sharp colour edges and text, so a blur lowers its variance.
  ffmpeg([
    ...["-f", "lavfi", "-i", `testsrc2=size=${W}x${H}:rate=${FPS}:duration=${SECONDS}`],
    ...["-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "15", video],
  ]);
  const webcam = join(work, "recording_2026-01-01_00-00-00_webcam.mp4");
  ffmpeg([
    ...["-f", "lavfi", "-i", `color=c=0x101010:s=${CAM_W}x${CAM_H}:r=${FPS}:d=${SECONDS}`],
    ...["-f", "lavfi", "-i", `color=c=0xe0e0e0:s=${CAM_W}x${CAM_H}:r=${FPS}:d=${SECONDS}`],
    ...["-filter_complex", "[0][1]overlay=x='n':eval=frame:shortest=1,format=yuv420p"],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "15", webcam],
  ]);
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await openVideoEditor(app);
  await page(`
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, webcamPath: ${JSON.stringify(webcam)}, fps: ${FPS} });
    return true;`);
  await waitFor(
    "the recording and its webcam open in the preview",
    () =>
      page(`const v = $("[data-lq-preview-video]"); const c = $("[data-lq-webcam-video]");
        return !!v && v.readyState >= 2 && !!c && c.readyState >= 2;`),
    { timeout: 30000 },
  );
  origin = await windowOrigin(app);
  const xid = (await app.control.windows()).main.xid;
  xdo("windowfocus", "--sync", xid);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("each type added at the playhead shows at its default box, with its panel", async () => {
  await reset(2);
  const defaults = {
    rect: [0.3, 0.3, 0.4, 0.3],
    blur: [0.35, 0.35, 0.3, 0.2],
  };
  const ids = {};
  for (const type of ["rect", "text", "arrow", "blur"]) {
    await page(`editor.seek(2); return true;`);
    ids[type] = await add(type);
  }
  const state = await page(`return { layer: layer(), overlays: plain(editor.overlays),
    boxes: Object.fromEntries(editor.overlays.map((o) => [o.type, box(o.id)])),
    panel: $("[data-lq-overlay-properties] [data-lq-panel-title]")?.textContent.trim() };`);
  for (const type of ["rect", "text", "arrow", "blur"]) {
    const o = state.overlays.find((r) => r.id === ids[type]);
    // Whole at the playhead: its fade-in starts before it.
    near(o.start, 2 - o.fadeIn, 1e-9, `${type} starts its fade-in before the playhead`);
    near(o.end, o.start + 3, 1e-9, `${type} ends 3 s later`);
  }
  const L = state.layer;
  for (const [type, [x, y, w, h]] of Object.entries(defaults)) {
    const b = state.boxes[type];
    near(b.left - L.left, x * L.width, 1, `${type} left`);
    near(b.top - L.top, y * L.height, 1, `${type} top`);
    near(b.width, w * L.width, 1, `${type} width`);
    near(b.height, h * L.height, 1, `${type} height`);
  }
  // Text sits at its corner; the arrow's layer covers the frame.
  near(state.boxes.text.left - L.left, 0.35 * L.width, 1, "text left");
  near(state.boxes.text.top - L.top, 0.45 * L.height, 1, "text top");
  near(state.boxes.arrow.width, L.width, 1, "arrow layer width");
  // The default webcam box of the recording, bottom right.
  const cam = state.overlays.find((o) => o.type === "webcam");
  near(state.boxes.webcam.left - L.left, cam.x * L.width, 1, "webcam left");
  assert.equal(state.panel, "Blur");
  await snapshot("main", "four-types");
  // The defaults overlap: the blur box, drawn last, hides the text and arrow under it.
  await page(
    `editor.updateOverlay("${ids.blur}", { x: 0.6, y: 0.72 }); editor.selectOverlay("${ids.arrow}"); return true;`,
  );
  await snapshot("main", "four-types-apart");
});

test("a rect follows the pointer at zoom 1 and half as far at zoom 2; a webcam box 1:1", async () => {
  await reset(2);
  const id = await add("rect");
  const moves = [];
  for (const zoomed of [false, true]) {
    if (zoomed) {
      await page(`editor.setZoomKeyframes([{ id: "z", time: 1, x: 0.5, y: 0.5, scale: 2, duration: 4, easeIn: 0.25, easeOut: 0.25 }]);
        editor.seek(3); return true;`);
    }
    // The inner box's zoom, once it stands still.
    const scale = await waitFor(`the overlays at zoom ${zoomed ? 2 : 1}`, async () => {
      const read = () =>
        page(`const t = getComputedStyle($("[data-lq-overlay-inner]")).transform;
          return t === "none" ? 1 : new DOMMatrix(t).a;`);
      const a = await read();
      const b = await page(
        `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;`,
      ).then(read);
      return Math.abs(a - b) < 1e-6 && (zoomed ? a > 1.9 : a === 1) ? a : null;
    });
    // From the same corner each time, so that neither move meets the frame's edge.
    const before = await page(`editor.updateOverlay(${JSON.stringify(id)}, { x: 0.2, y: 0.2 });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return { r: record(${JSON.stringify(id)}), b: box(${JSON.stringify(id)}), L: layer() };`);
    // A tenth of the layer across and down, in screen pixels.
    const [mx, my] = [Math.round(before.L.width / 10), Math.round(before.L.height / 10)];
    const [x, y] = visibleCentre(before.b, before.L);
    drag(x, y, mx, my);
    const L = before.L;
    // The pointer's whole travel, once the last move has arrived (a wait that ends early
    // would see a move on the way).
    const travel = (r) => [
      (r.x - before.r.x) * L.width * scale,
      (r.y - before.r.y) * L.height * scale,
    ];
    const after = await waitFor(`the move at zoom ${scale} stored`, async () => {
      const r = await page(`return record(${JSON.stringify(id)});`);
      const [tx, ty] = travel(r);
      return Math.abs(tx - mx) <= 1.5 && Math.abs(ty - my) <= 1.5 ? r : null;
    });
    near(travel(after)[0], mx, 1.5, `travel in screen px at zoom ${scale}`);
    near(travel(after)[1], my, 1.5, `vertical travel at zoom ${scale}`);
    moves.push({ scale, dx: after.x - before.r.x });
    await snapshot("main", zoomed ? "rect-dragged-zoom2" : "rect-dragged");
  }
  near(moves[0].dx / moves[1].dx, moves[1].scale, 0.05, "zoom 2 halves the move");

  // Under the same zoom the webcam box moves with the pointer, 1:1.
  const cam = await page(`const o = editor.overlays.find((o) => o.type === "webcam");
    editor.updateOverlay(o.id, { x: 0.5, y: 0.5 });
    return o.id;`);
  await waitFor("the webcam box moved", () =>
    page(`const b = box(${JSON.stringify(cam)}); const L = layer();
      return Math.abs(b.left - L.left - 0.5 * L.width) < 1;`),
  );
  const before = await page(`return { b: box(${JSON.stringify(cam)}), L: layer() };`);
  const [cx, cy] = centre(before.b);
  drag(cx, cy, -100, -40);
  const moved = await waitFor("the webcam's whole move stored", async () => {
    const r = await page(`return record(${JSON.stringify(cam)});`);
    const [tx, ty] = [(0.5 - r.x) * before.L.width, (0.5 - r.y) * before.L.height];
    return Math.abs(tx - 100) <= 1.5 && Math.abs(ty - 40) <= 1.5 ? r : null;
  });
  near((0.5 - moved.x) * before.L.width, 100, 1.5, "webcam travel");
  near((0.5 - moved.y) * before.L.height, 40, 1.5, "webcam vertical travel");
});

test("a corner dragged past the opposite one stops at the smallest size", async () => {
  await reset(2);
  const id = await add("rect");
  const handle = await page(`return rectOf($('[data-lq-overlay="${id}"] [data-lq-handle="se"]'));`);
  const L = await page(`return layer();`);
  const [x, y] = centre(handle);
  drag(x, y, -0.6 * L.width, -0.5 * L.height);
  const r = await waitFor("the resize at its smallest", () =>
    page(`const r = record("${id}"); return r.w === 0.03 && r.h === 0.03 ? r : null;`),
  );
  assert.deepEqual([r.x, r.y, r.w, r.h], [0.3, 0.3, 0.03, 0.03]);
});

test("with keyframes a drag edits the keyframe at the playhead or adds one; Delete removes", async () => {
  await reset(2);
  const id = await add("rect");
  await page(`editor.addOverlayKeyframe("${id}", 2); editor.addOverlayKeyframe("${id}", 4);
    editor.seek(2.02); return true;`);
  const keys = () =>
    page(`return record("${id}").keyframes.map((k) => ({ time: k.time, x: k.x }));`);
  for (const { at, times, edited } of [
    { at: 2.02, times: [2, 4], edited: 2 },
    { at: 3, times: [2, 3, 4], edited: 3 },
  ]) {
    await page(`editor.seek(${at}); return true;`);
    const { b, L } = await waitFor("the box at the playhead", () =>
      page(`return editor.currentTime === ${at} ? { b: box("${id}"), L: layer() } : null;`),
    );
    // The geometry shown at the playhead, moved by the pointer's 60 px.
    const wanted = (b.left - L.left + 60) / L.width;
    const [x, y] = centre(b);
    drag(x, y, 60, 0);
    const after = await waitFor(`the keyframes after the drag at ${at} s`, async () => {
      const k = await keys();
      const changed = k.find((e) => e.time === edited);
      return changed && Math.abs(changed.x - wanted) * L.width <= 1.5 ? k : null;
    });
    assert.deepEqual(
      after.map((k) => k.time),
      times,
    );
    assert.equal((await page(`return record("${id}");`)).x, 0.3, "the base geometry kept");
  }
  // Delete, by the real key, removes the selected overlay.
  assert.equal(await page(`return editor.selectedOverlayId;`), id);
  xdo("key", "Delete");
  await waitFor("the overlay removed", () =>
    page(`return record("${id}") === null && !box("${id}");`),
  );
});

test("a blur box blurs the picture under it", async () => {
  await reset(2);
  const id = await add("blur", { blurAmount: 20 });
  const measured = await waitFor("the blur box drawn", () =>
    page(`
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const c = $('[data-lq-overlay="${id}"] [data-lq-blur-canvas]');
      if (!c || c.width < 10) return null;
      const blurred = c.getContext("2d", { willReadFrequently: true }).getImageData(0, 0, c.width, c.height);
      // The same part of the frame, unblurred, from the preview's own <video>.
      const v = $("[data-lq-preview-video]");
      const g = record("${id}");
      const s = Object.assign(document.createElement("canvas"), { width: c.width, height: c.height });
      const sctx = s.getContext("2d", { willReadFrequently: true });
      sctx.drawImage(v, g.x * v.videoWidth, g.y * v.videoHeight, g.w * v.videoWidth, g.h * v.videoHeight, 0, 0, s.width, s.height);
      const sharp = sctx.getImageData(0, 0, s.width, s.height);
      const opaque = blurred.data.every((value, i) => i % 4 !== 3 || value > 250);
      return opaque ? { blurred: roughness(blurred), sharp: roughness(sharp) } : null;`),
  );
  console.log(
    `roughness: ${measured.sharp.toFixed(1)} sharp, ${measured.blurred.toFixed(1)} blurred`,
  );
  assert.ok(measured.sharp > 50, `the picture has detail (${measured.sharp})`);
  assert.ok(
    measured.blurred < measured.sharp * 0.1,
    `blurred ${measured.blurred} vs ${measured.sharp}`,
  );
  await page(`editor.selectOverlay(null); return true;`);
  await snapshot("main", "blur");
});

test("a text overlay typed with markup shows the characters and runs nothing", async () => {
  await reset(2);
  const id = await add("text");
  const markup = '<img src=x onerror="window.__lqRan=1"><b>bold</b>';
  const field = await page(`return rectOf($("[data-lq-overlay-text]"));`);
  const [x, y] = centre(field);
  moveTo(x, y);
  xdo("click", 1);
  await waitFor("the text field focused", () =>
    page(`return document.activeElement === $("[data-lq-overlay-text]");`),
  );
  xdo("key", "ctrl+a");
  xdo("type", "--delay", 20, markup);
  const shown = await waitFor("the text stored and shown", () =>
    page(`const el = $('[data-lq-overlay="${id}"]');
      return record("${id}").text === ${JSON.stringify(markup)} && el.textContent.trim() === ${JSON.stringify(markup)}
        ? { images: el.querySelectorAll("img").length, bold: el.querySelectorAll("b").length } : null;`),
  );
  assert.deepEqual(shown, { images: 0, bold: 0 });
  // Backspace in the field is the field's: the overlay stays.
  xdo("key", "BackSpace");
  await waitFor("one character less", () =>
    page(`return record("${id}")?.text === ${JSON.stringify(markup.slice(0, -1))};`),
  );
  assert.equal(await page(`return window.__lqRan ?? null;`), null);
  await snapshot("main", "text-markup");
});

test("the webcam plays at the source time plus the offset: at 3 s with 0.5 it shows 3.5 s", async () => {
  await reset(3);
  await page(`editor.setWebcamOffset(0.5); return true;`);
  const frame = await waitFor(
    "the webcam frame at 3.5 s",
    async () => {
      const state = await page(`const v = $("[data-lq-webcam-video]");
        const c = Object.assign(document.createElement("canvas"), { width: ${CAM_W}, height: ${CAM_H} });
        const ctx = c.getContext("2d", { willReadFrequently: true });
        ctx.drawImage(v, 0, 0, ${CAM_W}, ${CAM_H});
        const row = ctx.getImageData(0, ${CAM_H / 2}, ${CAM_W}, 1).data;
        let edge = -1;
        for (let x = 0; x < ${CAM_W}; ++x) if (row[x * 4 + 1] > 0x90) { edge = x; break; }
        return { edge, time: v.currentTime, seeking: v.seeking };`);
      return !state.seeking && Math.abs(state.edge - 3.5 * FPS) <= 1 ? state : null;
    },
    { timeout: 20000 },
  );
  near(frame.time, 3.5, 0.001, "webcam time");
  // The panel's sync slider shows the session's offset.
  const cam = await page(
    `const o = editor.overlays.find((o) => o.type === "webcam"); editor.selectOverlay(o.id); return o.id;`,
  );
  const text = await waitFor("the webcam panel", () =>
    page(
      `return $("[data-lq-overlay-panel-type='webcam']") ? $("[data-lq-overlay-sync]").textContent.trim() : null;`,
    ),
  );
  assert.match(text, /0\.50s$/);
  assert.ok(cam);
  await snapshot("main", "webcam");
});
