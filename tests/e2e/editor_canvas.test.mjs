// The screenshot editor canvas under real pointer input: drawing arrows and blur regions,
// panning and zooming about the pointer, copying a recognised word and handling a sticker, all
// with xdotool on the main window over a picture of known pixels.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, waitFor, waitForView, x11 } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";
import { windowOrigin } from "./pointer.mjs";

let app;
const W = 320;
const H = 200;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.editor();
const viewport = T.viewport();
const $ = (s) => document.querySelector(s);
const rectOf = (s) => { const r = $(s).getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

const pointer = (...args) => x11("xdotool", args.map(String));
let origin = { x: 0, y: 0 };

// Screen point of a page point.
const screen = (x, y) => [Math.round(origin.x + x), Math.round(origin.y + y)];

// Moves to a page point through one a pixel off, so that each call makes a motion event.
function moveTo(x, y) {
  const [sx, sy] = screen(x, y);
  pointer("mousemove", sx + 1, sy + 1);
  pointer("mousemove", sx, sy);
}

// A press at `from`, moves through `path` and a release, in page points; `button` 1 left, 2 middle.
function drag(from, path, button = 1) {
  moveTo(...from);
  pointer("mousedown", button);
  for (const p of path) moveTo(...p);
  pointer("mouseup", button);
}

// The image canvas's page point of a picture pixel, and the picture pixel under a page point.
async function canvasBox() {
  return page(`return rectOf("[data-lq-image-canvas]");`);
}
const pagePoint = (box, px, py) => [
  box.left + ((px + 0.5) * box.width) / W,
  box.top + ((py + 0.5) * box.height) / H,
];
const pictureAt = (box, x, y) => [
  ((x - box.left) * W) / box.width,
  ((y - box.top) * H) / box.height,
];

// Every pixel its own colour, so that any shift or resampling shows; the first one differs from
// picture to picture, so that each is a new URL.
let pictures = 0;
async function newPicture() {
  pictures += 1;
  await page(`
    const c = document.createElement("canvas"); c.width = ${W}; c.height = ${H};
    const ctx = c.getContext("2d"); const d = ctx.createImageData(${W}, ${H});
    for (let y = 0; y < ${H}; y++) for (let x = 0; x < ${W}; x++) {
      const i = (y * ${W} + x) * 4;
      d.data[i] = (x * 4) & 255; d.data[i + 1] = (y * 6) & 255; d.data[i + 2] = (x * y + 17) & 255; d.data[i + 3] = 255;
    }
    d.data[2] = ${pictures};
    ctx.putImageData(d, 0, 0);
    editor.displayWidth = 0;
    editor.setImage(c.toDataURL("image/png"), null);
    editor.activeTool = "cursor";
    return true;`);
  await waitFor("the picture shown at its natural size", () =>
    page(`return editor.displayWidth === ${W} && editor.displayHeight === ${H};`),
  );
}

function near(actual, expected, tolerance, what) {
  const flat = (v) => v.flat(Infinity);
  assert.ok(
    flat(actual).every((v, i) => Math.abs(v - flat(expected)[i]) <= tolerance),
    `${what}: ${JSON.stringify(actual)} is not within ${tolerance} of ${JSON.stringify(expected)}`,
  );
}

const shoot = snapshotter(() => app, "editor-canvas-");
const snapshot = (name) => shoot("main", name);

before(async () => {
  app = await startApp();
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(`
    document.querySelector("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor("the welcome card gone", () => page(`return !$("[data-lq-welcome-card]");`));
  origin = await windowOrigin(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("without a picture the stage shows the empty state", async () => {
  await page(`editor.setImage(null); return true;`);
  const text = await page(`return $("[data-lq-empty-state]")?.textContent.trim() ?? null;`);
  assert.equal(text, 'Press "Snapshot" to start');
  await snapshot("empty");
});

test("blur drags: too thin adds nothing, 6 × 6 is added, a reverse drag is normalised", async () => {
  await newPicture();
  await snapshot("default-frame");
  await page(`editor.activeTool = "blur"; return true;`);
  const box = await canvasBox();
  const at = (px, py) => pagePoint(box, px, py);
  const [ax, ay] = at(20, 20);
  drag([ax, ay], [[ax + 5, ay + 40]]);
  const [bx, by] = at(100, 30);
  drag(
    [bx, by],
    [
      [bx + 3, by + 3],
      [bx + 6, by + 6],
    ],
  );
  const [cx, cy] = at(250, 150);
  drag([cx, cy], [[cx - 60, cy - 40]]);
  const blurs = await waitFor("two blur regions", () =>
    page(`return editor.blurs.length === 2 ? editor.blurs.map((b) => ({ ...b })) : null;`),
  );
  // Whole screen pixels are whole picture pixels at this size; the origin lies within one.
  near(
    blurs.map((b) => [b.x, b.y]),
    [
      [100, 30],
      [190, 110],
    ],
    1,
    "origins",
  );
  assert.deepEqual(
    blurs.map((b) => [b.w, b.h]),
    [
      [6, 6],
      [60, 40],
    ],
  );
});

test("arrow drags: 5, 5 adds nothing, 6, 0 is added, leaving the canvas ends the drag", async () => {
  await newPicture();
  await page(`editor.activeTool = "arrow"; return true;`);
  const box = await canvasBox();
  const [ax, ay] = pagePoint(box, 40, 40);
  drag([ax, ay], [[ax + 5, ay + 5]]);
  const [bx, by] = pagePoint(box, 60, 100);
  drag([bx, by], [[bx + 6, by]]);
  // Out through the right edge with the button held, let go outside. The drag ends at the last
  // position the page saw inside, so the move out waits until the page has drawn the preview
  // there: the engine merges moves that come faster than a busy page takes them.
  const [cx, cy] = pagePoint(box, 200, 60);
  const [dx, dy] = pagePoint(box, 300, 90);
  moveTo(cx, cy);
  pointer("mousedown", 1);
  moveTo(dx, dy);
  await waitFor("the arrow's preview reaching its end inside", () =>
    page(
      `return $("[data-lq-drawing-canvas]").getContext("2d").getImageData(296, 86, 9, 9).data.some((v) => v !== 0);`,
    ),
  );
  moveTo(box.left + box.width + 30, dy + 20);
  pointer("mouseup", 1);
  const arrows = await waitFor("two arrows", () =>
    page(`return editor.arrows.length === 2 ? editor.arrows.map((a) => ({ ...a })) : null;`),
  );
  near(
    arrows.map((a) => [a.x1, a.y1]),
    [
      [60, 100],
      [200, 60],
    ],
    1,
    "starts",
  );
  const lengths = arrows.map((a) => [a.x2 - a.x1, a.y2 - a.y1]);
  // The short one sits at the threshold and is whole screen pixels exactly; the long one's two
  // ends each lie within a picture pixel, so its length may differ by one.
  assert.deepEqual(lengths[0], [6, 0]);
  near([lengths[1]], [[100, 30]], 1, "the long arrow's length");
  assert.equal(
    await page(
      `return $("[data-lq-drawing-canvas]").getContext("2d").getImageData(0, 0, ${W}, ${H}).data.some((v) => v !== 0);`,
    ),
    false,
    "the preview is cleared",
  );
});

test("the image canvas shows what the renderer draws inside the frame", async () => {
  await newPicture();
  const p = 24;
  const result = await page(`
    editor.addBlur({ x: 10, y: 10, w: 57, h: 33 });
    editor.addBlur({ x: 40, y: 30, w: 90, h: 70 });
    editor.addBlur({ x: 200, y: 120, w: 110, h: 75 });
    editor.addArrow({ x1: 30, y1: 170, x2: 280, y2: 40, color: "#ff0000", width: 5 });
    editor.addArrow({ x1: 300, y1: 20, x2: 150, y2: 150, color: "#00ff00", width: 0 });
    await new Promise(requestAnimationFrame);
    const bytes = await T.renderScreenshot({
      ...editor.frameStyle(), padding: ${p}, borderRadius: 12, shaderEnabled: false, shaderParams: null,
      imageData: editor.imageData, blurs: editor.blurs, arrows: editor.arrows, stickers: [],
    });
    const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
    const img = new Image(); img.src = url; await img.decode(); URL.revokeObjectURL(url);
    const c = document.createElement("canvas"); c.width = ${W}; c.height = ${H};
    c.getContext("2d").drawImage(img, -${p}, -${p});
    const want = c.getContext("2d").getImageData(0, 0, ${W}, ${H}).data;
    const got = $("[data-lq-image-canvas]").getContext("2d").getImageData(0, 0, ${W}, ${H}).data;
    let differ = 0, compared = 0;
    const corner = 12;
    for (let y = 0; y < ${H}; y++) for (let x = 0; x < ${W}; x++) {
      const inCorner = (x < corner || x >= ${W} - corner) && (y < corner || y >= ${H} - corner);
      if (inCorner) continue;
      compared++;
      const i = (y * ${W} + x) * 4;
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2] || got[i + 3] !== want[i + 3]) differ++;
    }
    return { differ, compared };`);
  assert.ok(result.compared > 60000);
  assert.equal(result.differ, 0);
  await snapshot("arrows-and-blurs");
});

test("after a pan and a wheel step the same picture pixel is under the pointer", async () => {
  await newPicture();
  // Seen after the canvas's own handlers: whether they kept the engine's default actions.
  await page(`window.__defaults = [];
    for (const type of ["mousedown", "auxclick", "wheel"]) {
      window.addEventListener(type, (e) => window.__defaults.push([type, e.button ?? 0, e.defaultPrevented]));
    }
    return true;`);
  const box = await canvasBox();
  const [sx, sy] = pagePoint(box, 80, 60);
  drag(
    [sx, sy],
    [
      [sx + 20, sy + 10],
      [sx + 70, sy + 45],
    ],
    2,
  );
  await waitFor("the pan stored", () =>
    page(`return viewport.translate.x === 70 && viewport.translate.y === 45;`),
  );
  const panned = await canvasBox();
  assert.deepEqual(
    pictureAt(panned, sx + 70, sy + 45),
    pictureAt(box, sx, sy),
    "grabbed pixel after the pan",
  );

  const [px, py] = pagePoint(panned, 200, 150);
  moveTo(px, py);
  pointer("click", 4);
  await waitFor("one zoom step", () => page(`return Math.abs(viewport.scale - 1.1) < 1e-9;`));
  const zoomed = await canvasBox();
  const before = pictureAt(panned, px, py);
  const after = pictureAt(zoomed, px, py);
  assert.ok(
    Math.abs(before[0] - after[0]) < 0.5 && Math.abs(before[1] - after[1]) < 0.5,
    `${before} → ${after}`,
  );
  // The middle button neither pastes the primary selection nor scrolls; the wheel does not scroll.
  const seen = await page(`return window.__defaults;`);
  const kinds = seen.filter(([type, button]) => type === "wheel" || button === 1);
  assert.ok(
    kinds.some(([type]) => type === "mousedown") && kinds.some(([type]) => type === "wheel"),
  );
  assert.deepEqual(
    kinds.filter(([, , prevented]) => !prevented),
    [],
  );
});

test("at zoom 2 a pan keeps the grabbed pixel under the pointer", async () => {
  await newPicture();
  await page(`viewport.setScale(2); return true;`);
  await waitFor("the zoom shown", () =>
    page(`return $("[data-lq-zoom-badge]")?.textContent.trim() === "200%";`),
  );
  const box = await canvasBox();
  const [sx, sy] = pagePoint(box, 160, 100);
  drag(
    [sx, sy],
    [
      [sx - 30, sy - 20],
      [sx - 90, sy + 40],
    ],
    2,
  );
  await waitFor("the pan stored", () =>
    page(`return viewport.translate.x === -45 && viewport.translate.y === 20;`),
  );
  const panned = await canvasBox();
  const grabbed = pictureAt(box, sx, sy);
  const under = pictureAt(panned, sx - 90, sy + 40);
  assert.ok(
    Math.abs(grabbed[0] - under[0]) < 0.5 && Math.abs(grabbed[1] - under[1]) < 0.5,
    `${grabbed} → ${under}`,
  );
});

test("a click on a recognised word puts it on the clipboard", async () => {
  await newPicture();
  await page(`editor.setOcrBoxes([{ text: "Quill", x: 40, y: 60, w: 80, h: 30 }]); return true;`);
  const r = await waitFor("the word box", () =>
    page(`return $("[data-lq-ocr-box]") ? rectOf("[data-lq-ocr-box]") : null;`),
  );
  moveTo(r.left + r.width / 2, r.top + r.height / 2);
  pointer("click", 1);
  await waitFor("the word on the clipboard", () => {
    try {
      return (
        execFileSync("xclip", ["-selection", "clipboard", "-o"], {
          encoding: "utf8",
          timeout: 5000,
        }) === "Quill"
      );
    } catch {
      return false;
    }
  });
  await waitFor("the success toast", () =>
    page(`return document.body.textContent.includes("Copied to clipboard!");`),
  );
});

test("a sticker: added at the centre, dragged outside the frame, resized to the limit, turned", async () => {
  await newPicture();
  const toggle = await page(`return rectOf("[data-lq-emoji-toggle]");`);
  moveTo(toggle.left + toggle.width / 2, toggle.top + toggle.height / 2);
  pointer("click", 1);
  const first = await waitFor("the emoji panel", () =>
    page(`return $("[data-lq-emoji]") ? rectOf("[data-lq-emoji]") : null;`),
  );
  moveTo(first.left + first.width / 2, first.top + first.height / 2);
  pointer("click", 1);
  await waitFor("the sticker at the centre", () =>
    page(
      `const s = editor.stickers[0]; return !!s && s.x === 0.5 && s.y === 0.5 && !$("[data-lq-emoji-panel]");`,
    ),
  );
  const frame = await page(`return rectOf("[data-lq-frame]");`);
  const sticker = await page(`return rectOf("[data-lq-sticker]");`);
  assert.ok(Math.abs(sticker.left + sticker.width / 2 - (frame.left + frame.width / 2)) < 1);
  assert.ok(Math.abs(sticker.top + sticker.height / 2 - (frame.top + frame.height / 2)) < 1);
  assert.ok(Math.abs(sticker.height - 0.08 * W) < 1, `height ${sticker.height}`);
  await snapshot("sticker-selected");

  const cx = sticker.left + sticker.width / 2;
  const cy = sticker.top + sticker.height / 2;
  const dx = frame.width * 0.5 + 40;
  drag(
    [cx, cy],
    [
      [cx + 2, cy],
      [cx + dx / 2, cy - 30],
      [cx + dx, cy - 60],
    ],
  );
  const moved = await waitFor("the sticker dropped", () =>
    page(`const s = editor.stickers[0]; return s.x > 1 ? { x: s.x, y: s.y } : null;`),
  );
  assert.ok(Math.abs(moved.x - (0.5 + dx / W)) < 0.01, `x ${moved.x}`);
  assert.ok(Math.abs(moved.y - (0.5 - 60 / H)) < 0.01, `y ${moved.y}`);

  // Back near the middle to have room around it.
  await page(`editor.updateSticker(editor.stickers[0].id, { x: 0.5, y: 0.5 }); return true;`);
  await waitFor("the sticker back", () =>
    page(
      `return Math.abs(rectOf("[data-lq-sticker]").left + rectOf("[data-lq-sticker]").width / 2 - (rectOf("[data-lq-frame]").left + ${frame.width / 2})) < 1;`,
    ),
  );
  const handle = await page(`return rectOf("[data-lq-sticker-resize]");`);
  const hx = handle.left + handle.width / 2;
  const hy = handle.top + handle.height / 2;
  drag(
    [hx, hy],
    [
      [hx - 100, hy - 100],
      [hx - 400, hy - 400],
    ],
  );
  await waitFor("the size at its limit", () => page(`return editor.stickers[0].size === 0.5;`));
  const small = await page(`return rectOf("[data-lq-sticker]");`);
  const sc = [small.left + small.width / 2, small.top + small.height / 2];
  const rot = await page(`return rectOf("[data-lq-sticker-rotate]");`);
  drag(
    [rot.left + rot.width / 2, rot.top + rot.height / 2],
    [
      [sc[0] + 50, sc[1] - 50],
      [sc[0] + 200, sc[1]],
    ],
  );
  const rotation = await waitFor("the sticker turned", () =>
    page(`const r = editor.stickers[0].rotation; return Math.abs(r - 90) < 1 ? r : null;`),
  );
  assert.ok(Math.abs(rotation - 90) < 1);
});

test("shown again after its URL was revoked, the picture is loaded from its blob", async () => {
  await page(`
    const c = document.createElement("canvas"); c.width = 40; c.height = 30;
    const ctx = c.getContext("2d"); ctx.fillStyle = "#12ab34"; ctx.fillRect(0, 0, 40, 30);
    const blob = await new Promise((res) => c.toBlob(res, "image/png"));
    window.__revoked = URL.createObjectURL(blob);
    editor.setImage(window.__revoked, blob);
    return true;`);
  await waitFor("the picture shown", () => page(`return editor.displayWidth === 40;`));
  await page(`$("[data-lq-mode='screenshot']").click(); return true;`);
  await waitFor("the canvas gone", () => page(`return !$("[data-lq-image-canvas]");`));
  await page(
    `URL.revokeObjectURL(window.__revoked); $("[data-lq-mode='video']").click(); return true;`,
  );
  const shown = await waitFor("the picture drawn again", () =>
    page(`const c = $("[data-lq-image-canvas]");
      if (!c || c.width !== 40) return null;
      return { fresh: editor.imageData !== window.__revoked, px: Array.from(c.getContext("2d").getImageData(20, 15, 1, 1).data) };`),
  );
  assert.deepEqual(shown, { fresh: true, px: [0x12, 0xab, 0x34, 255] });
  // The remounted canvas still follows its size: less room shrinks the display size.
  const room = await page(`return $("[data-lq-editor-canvas]").clientHeight - 64;`);
  await page(`editor.padding = ${Math.floor((room - 20) / 2)}; return true;`);
  try {
    await waitFor("the display size shrunk", () =>
      page(`return editor.displayHeight > 0 && editor.displayHeight <= 20;`),
    );
  } finally {
    await page(`editor.padding = 64; return true;`);
  }
});

test("150 % zoom over the shader background shows its badge", async () => {
  await newPicture();
  await page(`editor.shaderEnabled = true; viewport.setScale(1.5); return true;`);
  await waitFor("the badge", () =>
    page(
      `return $("[data-lq-zoom-badge]")?.textContent.trim() === "150%" && !!$("#capture-target .shader-bg-canvas");`,
    ),
  );
  await snapshot("zoom-150-shader");
  await page(`editor.shaderEnabled = false; viewport.reset(); return true;`);
});

test("the bar's tools and style panels answer real clicks, each panel under its button", async () => {
  await newPicture();
  const clickOn = async (selector) => {
    const r = await page(`return rectOf(${JSON.stringify(selector)});`);
    moveTo(r.left + r.width / 2, r.top + r.height / 2);
    pointer("click", 1);
  };
  await clickOn("[data-lq-tool='arrow']");
  await waitFor("the arrow tool", () => page(`return editor.activeTool === "arrow";`));
  await clickOn("[data-lq-tool='arrow']");
  await waitFor("back to the cursor", () => page(`return editor.activeTool === "cursor";`));

  const buttons = [
    "[data-lq-tool='arrow-style']",
    ...["background", "shader", "shadow", "dimensions"].map((n) => `[data-lq-properties='${n}']`),
  ];
  for (const button of buttons) {
    await clickOn(button);
    const placed = await waitFor("the panel", () =>
      page(`const menus = document.querySelectorAll("[data-lq-menu]");
        if (menus.length !== 1) return null;
        const p = menus[0].getBoundingClientRect(), b = $(${JSON.stringify(button)}).getBoundingClientRect();
        return { count: menus.length, rightGap: Math.round(b.right - p.right), below: p.top > b.bottom,
          inside: p.left >= 0 && p.right <= innerWidth && p.bottom <= innerHeight, width: innerWidth };`),
    );
    assert.deepEqual(placed, { count: 1, rightGap: 0, below: true, inside: true, width: 1280 });
    await snapshot(`panel-${button.replace(/\W+/g, "-").replace(/^-|-$/g, "")}`);
  }
  await clickOn("[data-lq-properties='dimensions']");
  await waitFor("the last panel closed", () => page(`return !$("[data-lq-menu]");`));
});
