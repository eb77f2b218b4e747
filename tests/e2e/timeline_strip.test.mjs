// The video editor's timeline strip under real pointer and key input (xdotool on the private
// display) over a 20 s recording with thumbnails: trimming the head, a freeze's popover, a
// Shift-drag cut, a speed region stopped by its neighbours, Ctrl+wheel to the deepest zoom and
// zoom keyframes. Each is checked on the editor store's resulting list, and a few pixels of
// the canvas are probed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { movePointer, windowOrigin, xdo } from "./pointer.mjs";
import { openVideoEditor } from "./video_editor_page.mjs";

const LENGTH = 20;
let app;
let origin = { x: 0, y: 0 };

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const plain = (v) => JSON.parse(JSON.stringify(v));
const strip = () => { const r = $("[data-lq-strip-canvas]").getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const shoot = snapshotter(() => app, "timeline-strip-");
const snapshot = (name) => shoot("main", name);

const moveTo = (x, y) => movePointer(origin, x, y);

/** A press at strip (x, y), moves through the strip x's of `path`, and a release. */
async function drag(x, y, path, { button = 1, hold } = {}) {
  const box = await stripBox();
  if (hold) xdo("keydown", hold);
  moveTo(box.left + x, box.top + y);
  xdo("mousedown", button);
  for (const px of path) moveTo(box.left + px, box.top + y);
  xdo("mouseup", button);
  if (hold) xdo("keyup", hold);
}

const stripBox = () => page(`return strip();`);
const editList = () => page(`return plain(editor.editList);`);
/** The strip's scale and scroll. */
const view = () =>
  page(`const w = $("[data-lq-strip-canvas]").clientWidth;
    const F = editor.fullExtentDuration || editor.duration || 1;
    const d = $("[data-lq-timeline-strip]").dataset;
    return { width: w, fit: w / F, pxPerSec: Number(d.lqPxPerSec), scrollSec: Number(d.lqScrollSec) };`);

/** Strip x of an output time at the fit, with the head trimmed by `head` s. */
const xAt = (box, t, head = 0) => ((head + t) * box.width) / LENGTH;

/** The canvas's pixel at strip (x, y), as [r, g, b], once the frame after now is drawn. */
const pixel = (x, y) =>
  page(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = $("[data-lq-strip-canvas]"); const d = devicePixelRatio || 1;
    return [...c.getContext("2d").getImageData(Math.round(${x} * d), Math.round(${y} * d), 1, 1).data].slice(0, 3);`);

const near = (a, b, tolerance, what) =>
  assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not within ${tolerance} of ${b}`);

/** A fresh edit of the recording: the whole of it, nothing selected, no keyframes, at the fit. */
async function reset() {
  await page(`
    editor.editList = [{ kind: "play", start: 0, end: ${LENGTH} }];
    editor.clearSelectionRange();
    editor.session.zoomSettings.keyframes = [];
    editor.session.zoomSettings.enabled = true;
    editor.seek(0);
    return true;`);
  // Ctrl+0 fits the strip; the pointer rests off the strip.
  moveTo(5, 5);
  xdo("key", "ctrl+0");
  await waitFor("the strip at its fit", async () => {
    const v = await view();
    return Math.abs(v.pxPerSec - v.fit) < 1e-9 && v.scrollSec === 0;
  });
}

before(async () => {
  app = await startApp();
  const video = join(app.home.dir, "clip.mp4");
  makeTestVideo(video, { seconds: LENGTH });
  const tracking = join(app.home.dir, "tracking.json");
  const events = [];
  for (let s = 1; s < LENGTH; s += 2) {
    events.push({ type: "click", timestamp: s * 1000, pressed: true, button: "Left" });
    events.push({ type: "key", timestamp: s * 1000 + 500, key: "a", pressed: true, modifiers: [] });
  }
  writeFileSync(tracking, JSON.stringify({ events }));

  await openVideoEditor(app);
  await page(`
    // Seeks need a video element; the preview's own may not be on the page.
    if (!editor.videoElement) editor.setVideoElement(document.createElement("video"));
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, fps: 30, trackingPath: ${JSON.stringify(tracking)} });
    return true;`);
  await waitFor(
    "the strip with its thumbnails and marks",
    () =>
      page(`return !!$("[data-lq-strip-canvas]") && editor.thumbnails.length === 20 &&
        !editor.isLoadingThumbnails && editor.trackingEvents.length > 0;`),
    // Twenty FFmpeg runs, each starting slowly on a loaded machine.
    { timeout: 90000 },
  );
  origin = await windowOrigin(app);
  await reset();
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("the head trim follows the pointer, greys the head and keeps the ruler's origin", async () => {
  await reset();
  await page(`editor.seek(${LENGTH}); return true;`);
  const box = await stripBox();
  const probeX = xAt(box, 2);
  const before = await pixel(probeX, 60);
  await drag(2, 40, [40, xAt(box, 5)]);
  const list = await waitFor("a head trim", async () => {
    const l = await editList();
    return l.length === 1 && l[0].start > 4 ? l : null;
  });
  // The pointer's pixel is worth 20 s / width.
  near(list[0].start, 5, LENGTH / box.width + 0.001, "head trim");
  assert.equal(list[0].end, LENGTH);
  await snapshot("head-trim");
  // The head is shaded by 0.55 black; the thumbnail under it is the same as before.
  const after = await waitFor("the head shaded", async () => {
    const p = await pixel(probeX, 60);
    return p.some((v, i) => v < before[i] * 0.6) ? p : null;
  });
  before.forEach((v, i) => near(after[i], v * 0.45, 6, `shaded channel ${i}`));
  // The playhead column at output time 0 sits on the head handle: white over green.
  await page(`editor.seek(0); return true;`);
  const headX = xAt(box, 0, list[0].start);
  // The 2 px line covers one whole pixel wherever it falls: the brightest of the three nearest.
  let seen;
  await waitFor("the playhead drawn at the head", async () => {
    seen = await Promise.all([-1, 0, 1].map((dx) => pixel(headX + dx, 20)));
    return seen.some(([r, g, b]) => r > 240 && g > 240 && b > 240);
  }).catch((error) => {
    throw new Error(`${error.message}; pixels about x ${headX}: ${JSON.stringify(seen)}`);
  });
});

test("a click on a freeze opens its popover without changing the list; its button removes it", async () => {
  await reset();
  await page(`editor.seek(8); editor.freezeAtPlayhead(3); return true;`);
  const frozen = await editList();
  assert.equal(frozen[1].kind, "hold");
  const box = await stripBox();
  // The freeze spans output 8..11, and the strip that showed the 20 s is fitted to the 23 s.
  await waitFor("the strip fitted to 23 s", async () => {
    const v = await view();
    return Math.abs(v.pxPerSec - v.width / (LENGTH + 3)) < 1e-6;
  });
  const middle = (9.5 * box.width) / (LENGTH + 3);
  await drag(middle, 40, []);
  const text = await waitFor("the freeze popover", () =>
    page(`return $("[data-lq-freeze-popover]")?.textContent.replace(/\\s+/g, " ").trim() ?? null;`),
  );
  assert.match(text, /^Freeze · 3\.0s/);
  assert.deepEqual(await editList(), frozen);
  await snapshot("freeze-popover");
  const button = await page(
    `const r = $("[data-lq-freeze-delete]").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
  moveTo(button.x, button.y);
  xdo("click", 1);
  await waitFor("the freeze removed", async () => (await editList()).length === 1);
  assert.deepEqual(await editList(), [{ kind: "play", start: 0, end: LENGTH }]);
});

test("a Shift-drag selects a range and the cut removes it", async () => {
  await reset();
  const box = await stripBox();
  await drag(xAt(box, 6), 30, [xAt(box, 7), xAt(box, 10)], { hold: "shift" });
  const range = await waitFor("a selection", () =>
    page(`const r = editor.selectionRange; return r && r.end - r.start > 3.5 ? plain(r) : null;`),
  );
  const px = LENGTH / box.width + 0.001;
  near(range.start, 6, px, "selection start");
  near(range.end, 10, px, "selection end");
  await snapshot("selection");
  await page(`editor.cutSelection(); return true;`);
  const list = await editList();
  assert.deepEqual(
    list.map((s) => s.kind),
    ["play", "play"],
  );
  near(list[0].end, range.start, 1e-9, "cut start");
  near(list[1].start, range.end, 1e-9, "cut end");
});

test("a speed region's edge drag stops at the freeze beside it", async () => {
  await reset();
  await page(`
    editor.seek(12); editor.freezeAtPlayhead(2);
    editor.setSelectionRange(4, 6); editor.setRangeSpeed(2, true); editor.clearSelectionRange();
    return true;`);
  const box = await stripBox();
  // The strip is fitted again when the freeze comes.
  const { pxPerSec } = await waitFor("the strip fitted to 22 s", async () => {
    const v = await view();
    return Math.abs(v.pxPerSec - v.width / (LENGTH + 2)) < 1e-6 ? v : null;
  });
  const x = (t) => t * pxPerSec;
  // The right edge at output 6, dragged well past the freeze at 12..14.
  await drag(x(6), 40, [x(6) + 10, x(16)]);
  const list = await waitFor("the region grown", async () => {
    const l = await editList();
    return l[1]?.end > 6.5 ? l : null;
  });
  assert.deepEqual(list, [
    { kind: "play", start: 0, end: 4 },
    { kind: "play", start: 4, end: 12, speed: 2 },
    { kind: "hold", source: 12, duration: 2 },
    { kind: "play", start: 12, end: LENGTH },
  ]);
  await snapshot("speed-region");
  // The left edge, dragged far left, stops at the recording's start.
  // The pointer as far left as the screen goes, past the strip's left edge.
  await drag(x(4), 40, [x(4) - 10, -box.left - origin.x]);
  await waitFor("the region down to 0", async () => (await editList())[0].speed === 2);
  assert.deepEqual((await editList())[0], { kind: "play", start: 0, end: 12, speed: 2 });
});

test("Ctrl+wheel zooms to 40 times the fit and keeps the time under the pointer", async () => {
  await reset();
  const box = await stripBox();
  // A whole pixel of the page, as the pointer's events give it.
  const px = Math.round(box.left + box.width * 0.3) - box.left;
  moveTo(box.left + px, box.top + 30);
  const start = await view();
  const anchor = start.scrollSec + px / start.pxPerSec;
  xdo("keydown", "ctrl");
  for (let i = 0; i < 30; i++) xdo("click", 4);
  xdo("keyup", "ctrl");
  const end = await waitFor("the deepest zoom", async () => {
    const v = await view();
    return Math.abs(v.pxPerSec - 40 * v.fit) < 1e-6 ? v : null;
  });
  near(end.scrollSec + px / end.pxPerSec, anchor, 1 / end.pxPerSec, "time under the pointer");
  await snapshot("zoom-40x");
  // A wheel step without Ctrl scrolls the zoomed strip.
  xdo("click", 5);
  await waitFor("a scroll", async () => (await view()).scrollSec > end.scrollSec);
});

test("a zoom keyframe drags along the strip and a right-click deletes it", async () => {
  await reset();
  await page(`
    editor.session.zoomSettings.keyframes = [
      { id: "k5", time: 5, x: 0.5, y: 0.5, scale: 2, duration: 1, easeIn: 0.3, easeOut: 0.3 },
      { id: "k12", time: 12, x: 0.5, y: 0.5, scale: 2, duration: 1, easeIn: 0.3, easeOut: 0.3 },
    ];
    return true;`);
  const box = await stripBox();
  await drag(xAt(box, 5), 74, [xAt(box, 5) + 10, xAt(box, 8)]);
  const moved = await waitFor("the keyframe moved", async () => {
    const k = await page(`return plain(editor.session.zoomSettings.keyframes);`);
    return k.find((f) => f.id === "k5" && f.time > 7) ? k : null;
  });
  near(moved.find((f) => f.id === "k5").time, 8, LENGTH / box.width + 0.001, "moved keyframe");
  await snapshot("keyframes");
  await drag(xAt(box, 12), 74, [], { button: 3 });
  await waitFor("the keyframe deleted", () =>
    page(`return editor.session.zoomSettings.keyframes.map((k) => k.id).join() === "k5";`),
  );
  assert.equal(await page(`return !!$("[data-lq-keyframe-popover]");`), false);
});

/** Resizes the main window as the window manager would, and waits for the page to follow. */
async function resizeWindow(width, height) {
  const xid = (await app.control.windows()).main.xid;
  xdo("windowsize", xid, width, height);
  await waitFor(`the page at ${width}×${height}`, () =>
    page(`return innerWidth === ${width} && innerHeight === ${height};`),
  );
}

test("a strip at the fit stays fitted when the window is resized; a zoomed one keeps its zoom", async () => {
  await reset();
  const size = await page(`return { width: innerWidth, height: innerHeight };`);
  const narrow = await stripBox();
  try {
    await resizeWindow(size.width + 400, size.height);
    const wide = await waitFor("the strip wider", async () => {
      const v = await view();
      return v.width > narrow.width + 300 ? v : null;
    });
    await waitFor("the strip fitted to its new width", async () => {
      const v = await view();
      return Math.abs(v.pxPerSec - v.fit) < 1e-9 && v.scrollSec === 0;
    });
    await snapshot("fit-after-resize");
    // The end handle (orange) at the strip's right end, and the ruler's 10 s tick halfway.
    const [r, g, b] = await pixel(wide.width - 1, 60);
    assert.ok(r > 200 && g > 100 && g < 190 && b < 110, `end handle at the end: ${[r, g, b]}`);
    // The 1 px tick may fall across two pixels: the brightest of the three nearest.
    const half = Math.round(wide.width / 2);
    const ticks = await Promise.all([-1, 0, 1].map((dx) => pixel(half + dx, 4)));
    assert.ok(
      ticks.some((p) => Math.min(...p) > 110),
      `10 s tick halfway: ${JSON.stringify(ticks)}`,
    );

    // Zoomed in, the zoom stays through a resize.
    moveTo(5, 5);
    xdo("key", "ctrl+equal");
    const zoomed = await waitFor("the strip zoomed in", async () => {
      const v = await view();
      return v.pxPerSec > v.fit * 1.4 ? v : null;
    });
    await resizeWindow(size.width, size.height);
    await waitFor("the strip narrower", async () => (await view()).width < wide.width - 300);
    const after = await view();
    assert.equal(after.pxPerSec, zoomed.pxPerSec);
  } finally {
    await resizeWindow(size.width, size.height);
  }
});
