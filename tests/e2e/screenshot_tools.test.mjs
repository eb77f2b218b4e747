// The screenshot editor's tool row and frame-style panel as a user meets them, on a private
// display under a compositing manager with two monitors: copying the framed picture, reading
// the words of a captured window, a custom background across the shader switch and a restart,
// and page snapshots of the pickers, the tool row and its panels in English and in German.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { pageTools, snapshotter } from "./pages.mjs";
import { decodePng } from "./png.mjs";
import { startPrivateDisplay } from "./private_display.mjs";
import { TestWindows } from "./test_windows.mjs";

const LAYOUT = "A:960x1080+0+0*,B:960x1080+960+0";
const W = 320;
const H = 200;
const SENTENCE = { title: "Sentence Window", words: ["Quick", "brown", "foxes", "jump"] };
const SENTENCE_SIZE = { w: 900, h: 140 };

let screen;
let windows;
let home;
let app;
let scratch;
let origin = { x: 0, y: 0 };

const { main, invoke, openWindowPicker } = pageTools(() => app);
const xdotool = (...args) => screen.x("xdotool", ...args);

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.editor();
const $ = (s) => document.querySelector(s);
const rectOf = (s) => { const r = $(s).getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
`;
const page = (body) => main(`${HELPERS}\n${body}`);

const shoot = snapshotter(() => app, "screenshot-tools-");
const snapshot = (name) => shoot("main", name);

// Moves to a page point through one a pixel off, so that each call makes a motion event.
function moveTo(x, y) {
  const sx = Math.round(origin.x + x);
  const sy = Math.round(origin.y + y);
  xdotool("mousemove", sx + 1, sy + 1);
  xdotool("mousemove", sx, sy);
}

async function clickOn(selector) {
  const r = await page(
    `return $(${JSON.stringify(selector)}) ? rectOf(${JSON.stringify(selector)}) : null;`,
  );
  assert.ok(r, selector);
  moveTo(r.left + r.width / 2, r.top + r.height / 2);
  xdotool("click", "1");
}

function clipboard(type) {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-t", type, "-o"], {
      env: screen.env,
      maxBuffer: 256 << 20,
      timeout: 10000,
    });
  } catch {
    return null;
  }
}

// A picture of one colour per row band, none of it red; each call a new URL.
let pictures = 0;
async function newPicture() {
  pictures += 1;
  await page(`
    const c = document.createElement("canvas"); c.width = ${W}; c.height = ${H};
    const ctx = c.getContext("2d");
    ctx.fillStyle = "#20a0c0"; ctx.fillRect(0, 0, ${W}, ${H});
    ctx.fillStyle = "rgb(0, 60, ${pictures})"; ctx.fillRect(0, 0, 1, 1);
    editor.displayWidth = 0;
    editor.setImage(c.toDataURL("image/png"), null);
    editor.activeTool = "cursor";
    return true;`);
  await waitFor("the picture shown at its natural size", () =>
    page(`return editor.displayWidth === ${W} && editor.displayHeight === ${H};`),
  );
}

// Started, with its capture events routed, and the main window's place on the screen.
async function launch() {
  app = await startApp({ home, env: { DISPLAY: screen.display, LQ_VIRTUAL_MONITORS: LAYOUT } });
  await waitForView(app, "main");
  await main(`
    document.querySelector("[data-lq-welcome]")
      ?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor("the capture shortcuts", () =>
    invoke("plugin:global-shortcut|is_registered", { shortcut: "PrintScreen" }),
  );
  await waitFor("the test hooks", () => main(`return !!window.__LQ_CAPTURE_TEST__;`));
  await waitFor("the welcome card gone", () =>
    main(`return !document.querySelector("[data-lq-welcome-card]");`),
  );
  const xid = (await app.control.windows()).main.xid;
  const info = screen.x("xwininfo", "-id", xid);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  origin = { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y") };
}

async function restart() {
  await app.stop();
  await launch();
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "lq-tools-"));
  screen = await startPrivateDisplay({ screen: "1920x1080x24", compositor: true });
  windows = new TestWindows(screen.env);
  const sentence = join(scratch, "sentence.bgra");
  execFileSync("convert", [
    "-size",
    `${SENTENCE_SIZE.w}x${SENTENCE_SIZE.h}`,
    "-background",
    "white",
    "-fill",
    "black",
    "-gravity",
    "center",
    "-font",
    "DejaVu-Sans",
    "-pointsize",
    "48",
    `label:${SENTENCE.words.join(" ")}`,
    "-depth",
    "8",
    `bgra:${sentence}`,
  ]);
  await windows.request({
    cmd: "create",
    name: "sentence",
    x: 400,
    y: 700,
    ...SENTENCE_SIZE,
    pattern: "raw",
    path: sentence,
    title: SENTENCE.title,
    class: ["sentence", "Sentence"],
  });
  await windows.request({
    cmd: "create",
    name: "gradient",
    x: 60,
    y: 80,
    w: 420,
    h: 260,
    pattern: "gradient",
    color: [0, 0, 200],
    title: "Gradient Window",
    class: ["gradient", "Gradient"],
  });
  home = makeHome();
  await launch();
});

after(async () => {
  await app?.stop();
  await windows?.stop();
  home?.remove();
  screen?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test("Copy puts the framed picture on the clipboard, with the arrow drawn red along its shaft", async () => {
  await newPicture();
  await page(`editor.arrowColor = "#ff0000"; editor.padding = 64; return true;`);
  await clickOn("[data-lq-tool='arrow']");
  await waitFor("the arrow tool", () => page(`return editor.activeTool === "arrow";`));
  const box = await page(`return rectOf("[data-lq-image-canvas]");`);
  const at = (px, py) => [box.left + px + 0.5, box.top + py + 0.5];
  moveTo(...at(40, 100));
  xdotool("mousedown", "1");
  moveTo(...at(160, 100));
  moveTo(...at(280, 100));
  xdotool("mouseup", "1");
  const arrow = await waitFor("the arrow", () =>
    page(`return editor.arrows.length === 1 ? { ...editor.arrows[0] } : null;`),
  );
  assert.equal(arrow.color, "#ff0000");
  await clickOn("[data-lq-tool='arrow']");

  await clickOn("[data-lq-tool='copy']");
  await waitFor("the success toast", () =>
    page(`return document.body.textContent.includes("Copied to clipboard!");`),
  );
  const png = await waitFor("a PNG on the clipboard", () => {
    const bytes = clipboard("image/png");
    return bytes?.length ? decodePng(bytes) : null;
  });
  assert.deepEqual([png.width, png.height], [W + 128, H + 128]);
  const pixel = (x, y) =>
    Array.from(png.rgba.subarray((y * png.width + x) * 4, (y * png.width + x) * 4 + 4));
  // Along the shaft, short of the head, between the picture's pixels 50 and 250.
  const notRed = [];
  for (let x = 50; x <= 250; x += 5) {
    const [r, g, b, a] = pixel(64 + x, 64 + Math.round(arrow.y1));
    if (!(r > 200 && g < 60 && b < 60 && a === 255)) notRed.push([x, r, g, b, a]);
  }
  assert.deepEqual(notRed, []);
  // Off the shaft the picture is as it was.
  const [r, g, b] = pixel(64 + 150, 64 + 30);
  assert.ok(
    Math.abs(r - 0x20) < 4 && Math.abs(g - 0xa0) < 4 && Math.abs(b - 0xc0) < 4,
    `${[r, g, b]}`,
  );
  await page(`editor.undoArrow(); return true;`);
});

test("OCR of a captured window's sentence finds its words, and a click copies one", async () => {
  const cards = await openWindowPicker();
  const index = cards.findIndex((text) => text.includes(SENTENCE.title));
  assert.ok(index >= 0, JSON.stringify(cards));
  await clickOn(`[data-lq-window-card]:nth-of-type(${index + 1})`);
  await waitFor("the sentence in the editor", () =>
    page(`return editor.displayWidth > 0 && !$("[data-lq-window-selector]") &&
      editor.imageBlob && editor.imageBlob.size > 0;`),
  );
  const natural = await page(
    `const b = await createImageBitmap(editor.imageBlob); return [b.width, b.height];`,
  );
  assert.deepEqual(natural, [SENTENCE_SIZE.w, SENTENCE_SIZE.h]);

  await clickOn("[data-lq-tool='ocr']");
  const words = await waitFor(
    "the word boxes",
    () =>
      page(`const boxes = [...document.querySelectorAll("[data-lq-ocr-box]")];
        return boxes.length ? boxes.map((b) => b.title) : null;`),
    { timeout: 30000 },
  );
  assert.deepEqual(words, SENTENCE.words);
  await snapshot("ocr-boxes");

  await clickOn(`[data-lq-ocr-box][title='brown']`);
  await waitFor(
    "the word on the clipboard",
    () => clipboard("UTF8_STRING")?.toString() === "brown",
  );
  await clickOn("[data-lq-tool='ocr']");
  await waitFor("the boxes gone", () => page(`return !$("[data-lq-ocr-box]");`));
});

// The rendered frame's colour at a padding corner, and what the stage shows behind the picture.
const backgroundSeen = () =>
  page(`
    const bytes = await T.renderScreenshot({
      ...editor.frameStyle(), imageData: editor.imageData, blurs: [], arrows: [], stickers: [],
    });
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext("2d"); ctx.drawImage(bitmap, 0, 0);
    const bg = getComputedStyle($("[data-lq-canvas-background]")).backgroundImage;
    return {
      shader: editor.shaderEnabled,
      corner: Array.from(ctx.getImageData(6, 6, 1, 1).data),
      stage: bg.startsWith('url("data:image/png') ? "image" : bg.slice(0, 20),
      shaderCanvas: !!$("#capture-target .shader-bg-canvas"),
    };`);

test("a custom background comes back after the shader is switched on and off, and after a restart", async () => {
  await newPicture();
  await clickOn("[data-lq-properties='background']");
  await waitFor("the background panel", () => page(`return !!$("[data-lq-background-file]");`));
  // A file chosen in the panel's file field.
  await page(`
    const c = document.createElement("canvas"); c.width = 64; c.height = 64;
    const ctx = c.getContext("2d"); ctx.fillStyle = "#30c050"; ctx.fillRect(0, 0, 64, 64);
    const blob = await new Promise((res) => c.toBlob(res, "image/png"));
    const files = new DataTransfer();
    files.items.add(new File([blob], "green.png", { type: "image/png" }));
    const input = $("[data-lq-background-file]");
    input.files = files.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    return true;`);
  await waitFor("the image as the background", () =>
    page(`return editor.backgroundImage?.startsWith("data:image/png") ?? false;`),
  );
  const green = [0x30, 0xc0, 0x50, 255];
  const withImage = { shader: false, corner: green, stage: "image", shaderCanvas: false };
  assert.deepEqual(await backgroundSeen(), withImage);

  await clickOn("[data-lq-properties='shader']");
  await waitFor("the shader panel", () => page(`return !!$("[data-lq-shader-switch]");`));
  // Its sliders lie over the picture: the panel is opaque, since this engine may not draw a
  // blur behind it.
  assert.doesNotMatch(
    await page(`return getComputedStyle($("[data-lq-menu]")).backgroundColor;`),
    /rgba|\/|transparent/,
  );
  await clickOn("[data-lq-shader-switch]");
  await waitFor("the shader shown", () =>
    page(`return editor.shaderEnabled && !!$("#capture-target .shader-bg-canvas");`),
  );
  await clickOn("[data-lq-shader-switch]");
  await waitFor("the shader off", () => page(`return !editor.shaderEnabled;`));
  assert.deepEqual(
    await waitFor("the image back", async () => {
      const seen = await backgroundSeen();
      return seen.shaderCanvas ? null : seen;
    }),
    withImage,
  );
  await clickOn("[data-lq-properties='shader']");
  await waitFor("the panel closed", () => page(`return !$("[data-lq-menu]");`));

  await page(`await editor.backgroundSaved(); return true;`);
  await restart();
  await page(`await editor.backgroundReady; return true;`);
  await newPicture();
  assert.deepEqual(await backgroundSeen(), withImage);
  await page(`editor.backgroundImage = null; await editor.backgroundSaved(); return true;`);
});

// Each view in turn, with a snapshot of the main window named after it and the language.
async function snapshotViews(language, pickerTitles) {
  await newPicture();
  await page(
    `editor.addArrow({ x1: 30, y1: 170, x2: 280, y2: 40, color: "#ff0000", width: 5 }); return true;`,
  );
  await snapshot(`${language}-tool-row`);
  const panels = [
    ["arrow-style", "[data-lq-tool='arrow-style']"],
    ...["background", "shader", "shadow", "dimensions"].map((n) => [
      n,
      `[data-lq-properties='${n}']`,
    ]),
  ];
  const overflowing = [];
  for (const [name, button] of panels) {
    await clickOn(button);
    const overflow = await waitFor(`the ${name} panel`, () =>
      page(`const menus = document.querySelectorAll("[data-lq-menu]");
        if (menus.length !== 1) return null;
        const panel = menus[0].getBoundingClientRect();
        const all = [...menus[0].querySelectorAll("*")];
        // Text that runs past its own box, and controls pushed out of the panel's sides.
        const longText = all
          .filter((e) => [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
          .filter((e) => e.scrollWidth > e.clientWidth + 1);
        const outside = all.filter((e) => e.matches("button, input:not(.sr-only)")).filter((e) => {
          const r = e.getBoundingClientRect();
          return r.left < panel.left - 0.5 || r.right > panel.right + 0.5;
        });
        return [...longText, ...outside].map((e) =>
          e.textContent.trim().slice(0, 40) || e.getAttribute("aria-label") || e.outerHTML.slice(0, 60));`),
    );
    if (overflow.length) overflowing.push([name, overflow]);
    await snapshot(`${language}-panel-${name}`);
    await clickOn(button);
    await waitFor("the panel closed", () => page(`return !$("[data-lq-menu]");`));
  }
  // The tool row's own buttons fit in the bar.
  const row = await page(
    `const r = $("[data-lq-annotation-tools]"); return r.scrollWidth <= r.clientWidth + 1;`,
  );
  assert.equal(row, true, "the tool row fits");
  assert.deepEqual(overflowing, [], `${language}: text past its box`);
  await page(`editor.undoArrow(); return true;`);

  await openWindowPicker();
  assert.equal(
    await main(`return document.querySelector("[data-lq-window-selector] h2").textContent.trim();`),
    pickerTitles.window,
  );
  await snapshot(`${language}-window-picker`);
  await main(`document.querySelector("[data-lq-window-selector-close]").click(); return true;`);
  await waitFor("the window picker gone", () =>
    main(`return !document.querySelector("[data-lq-window-selector]");`),
  );

  xdotool("key", "Print");
  await waitFor("the monitor picker with both previews", () =>
    main(`
      const imgs = [...document.querySelectorAll("[data-lq-monitor-card] img")];
      return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);`),
  );
  assert.equal(
    await main(
      `return document.querySelector("[data-lq-monitor-selector] h2").textContent.trim();`,
    ),
    pickerTitles.monitor,
  );
  // The cards sit centred under the centred title, however few there are.
  const offCentre = await main(`
    const cards = [...document.querySelectorAll("[data-lq-monitor-card]")].map((c) => c.getBoundingClientRect());
    const title = document.querySelector("[data-lq-monitor-selector] h2").getBoundingClientRect();
    const left = Math.min(...cards.map((r) => r.left)), right = Math.max(...cards.map((r) => r.right));
    return Math.abs((left + right) / 2 - (title.left + title.right) / 2);`);
  assert.ok(offCentre <= 1, `the cards are ${offCentre} px off the title's centre`);
  await snapshot(`${language}-monitor-picker`);
  await main(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
  await waitFor("the monitor picker gone", () =>
    main(`return !document.querySelector("[data-lq-monitor-selector]");`),
  );
}

test("the tool row, its panels and both pickers fit their text, in English and in German", async () => {
  await snapshotViews("en", {
    window: "Select Window to Capture",
    monitor: "Select Monitor",
  });
  await main(`localStorage.setItem("locale", "de"); return true;`);
  await restart();
  await snapshotViews("de", {
    window: "Fenster für die Aufnahme auswählen",
    monitor: "Monitor auswählen",
  });
  await main(`localStorage.setItem("locale", "en"); return true;`);
});
