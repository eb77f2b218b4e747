// The capture bar and the target pickers as a user meets them, on a private display under a
// compositing manager with two monitors, the primary at 150 % and not at the origin: the bar's
// shortcut and its place, real clicks on its buttons, and both pickers over the main window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView, xGeometry } from "./harness.mjs";
import { pageTools, snapshotter } from "./pages.mjs";
import { startPrivateDisplay } from "./private_display.mjs";
import { TestWindows } from "./test_windows.mjs";

const shots = process.env.LQ_SNAPSHOT_DIR;
const BAR = "capture_toolbar";
const OVERLAY = "region_overlay";
// A on the left at 100 %, B the primary at 150 %: the bar belongs on B.
const LAYOUT = "A:1280x1024+0+0,B:2560x1440+1280+0*@1.5";
const BACKGROUND_BLUE = 77;
const TARGET = { x: 100, y: 120, w: 420, h: 260, blue: 200, title: "Target Window" };

let screen;
let windows;
let home;
let app;

const { inPage, main, invoke, visible, openWindowPicker } = pageTools(() => app);
const xdotool = (...args) => screen.x("xdotool", ...args);

// Where the X server has the window of this label, once it is shown.
async function placed(label) {
  if (!(await visible(label))) return null;
  const xid = (await app.control.windows())[label]?.xid;
  return xid ? xGeometry(xid, screen.env) : null;
}

const snapshot = snapshotter(() => app, "capture-bar-");

function rootScreenshot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  screen.x("import", "-window", "root", join(shots, `capture-bar-${name}.png`));
}

// A real click in the middle of an element of a window's page (the bar's scale is 1 here).
async function clickIn(label, selector, origin) {
  const rect = await inPage(
    label,
    `const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
     return r ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;`,
  );
  assert.ok(rect, `${selector} in ${label}`);
  xdotool("mousemove", Math.round(origin.x + rect.x), Math.round(origin.y + rect.y), "click", "1");
}

async function summonBar() {
  xdotool("key", "ctrl+shift+c");
  await waitFor("the bar shown", () => visible(BAR));
  return waitFor("the bar placed", async () => {
    const g = await placed(BAR);
    return g?.height === 80 ? g : null;
  });
}

// Presses the key until the state it should bring comes, in case the first press went to a
// window that had the focus a moment longer.
async function pressUntil(key, what, probe) {
  await waitFor(what, async () => {
    xdotool("key", key);
    return waitFor(what, probe, { timeout: 2000 }).catch(() => false);
  });
}

// How many pixels of the editor's picture, on a grid of every third one, differ from the
// gradient (x % 256, y % 256, blue) seen from (ox, oy); null while it has another size.
const editorPictureMatches = (width, height, blue, ox = 0, oy = 0) =>
  main(`
    const blob = window.__LQ_CAPTURE_TEST__.editor().imageBlob;
    if (!blob) return null;
    const bitmap = await createImageBitmap(blob);
    if (bitmap.width !== ${width} || bitmap.height !== ${height}) return null;
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    const { data } = ctx.getImageData(0, 0, c.width, c.height);
    let wrong = 0;
    for (let y = 0; y < c.height; y += 3) for (let x = 0; x < c.width; x += 3) {
      const i = (y * c.width + x) * 4;
      if (data[i] !== (x + ${ox}) % 256 || data[i + 1] !== (y + ${oy}) % 256 ||
          data[i + 2] !== ${blue}) wrong++;
    }
    return { wrong };`);

before(async () => {
  screen = await startPrivateDisplay({ screen: "3840x1440x24", compositor: true });
  windows = new TestWindows(screen.env);
  await windows.request({
    cmd: "create",
    name: "background",
    x: 0,
    y: 0,
    w: 3840,
    h: 1440,
    pattern: "gradient",
    color: [0, 0, BACKGROUND_BLUE],
    managed: false,
  });
  await windows.request({
    cmd: "create",
    name: "target",
    x: TARGET.x,
    y: TARGET.y,
    w: TARGET.w,
    h: TARGET.h,
    pattern: "gradient",
    color: [0, 0, TARGET.blue],
    title: TARGET.title,
    class: ["target", "Target"],
  });
  home = makeHome();
  app = await startApp({ home, env: { DISPLAY: screen.display, LQ_VIRTUAL_MONITORS: LAYOUT } });
  await waitForView(app, "main");
  await waitForView(app, BAR);
  await main(`
    document.querySelector("[data-lq-welcome]")
      ?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor("the shortcuts", async () =>
    invoke("plugin:global-shortcut|is_registered", { shortcut: "CommandOrControl+Shift+C" }),
  );
  await waitFor("the test hooks", () => main(`return !!window.__LQ_CAPTURE_TEST__;`));
});

after(async () => {
  await app?.stop();
  await windows?.stop();
  home?.remove();
  screen?.stop();
});

test("the shortcut shows the bar centred at the top of the 150 % primary", async () => {
  const bar = await summonBar();
  // B spans x 1280..3840: centred in its own pixels, 12 below its top.
  assert.deepEqual(bar, { x: 1280 + (2560 - 800) / 2, y: 12, width: 800, height: 80 });
  const buttons = await inPage(
    BAR,
    `return [...document.querySelectorAll("[data-lq-bar-group] button")].map((b) => b.textContent.trim());`,
  );
  assert.deepEqual(buttons, ["1", "2", "1", "2"]);
  rootScreenshot("collapsed");
  // The same shortcut puts it away again.
  xdotool("key", "ctrl+shift+c");
  await waitFor("the bar hidden", async () => !(await visible(BAR)));
});

test("the bar's region button for the first monitor opens the overlay there", async () => {
  const bar = await summonBar();
  await clickIn(BAR, "[data-lq-bar-group='region'] button", bar);
  await waitFor("the overlay shown", () => visible(OVERLAY));
  assert.equal(await visible(BAR), false);
  const overlay = await waitFor("the overlay placed on A", async () => {
    const g = await placed(OVERLAY);
    return g?.width === 1280 ? g : null;
  });
  assert.deepEqual(overlay, { x: 0, y: 0, width: 1280, height: 1024 });
  await waitFor("the overlay's picture of A", () =>
    inPage(
      OVERLAY,
      `const i = document.querySelector("[data-lq-region-selector] img");
       return !!i && i.complete && i.naturalWidth === 1280;`,
    ),
  );
  await pressUntil("Escape", "the overlay hidden", async () => !(await visible(OVERLAY)));
  await waitFor("the main window back", () => visible("main"));
});

test("Escape closes the open window list first, and the bar the second time", async () => {
  const bar = await summonBar();
  await clickIn(BAR, "[data-lq-bar-window]", bar);
  await waitFor("the bar opened", async () => (await placed(BAR))?.height === 600);
  await pressUntil("Escape", "the list closed", async () => (await placed(BAR))?.height === 80);
  assert.equal(
    await inPage(BAR, `return !document.querySelector("[data-lq-bar-window-list]");`),
    true,
  );
  assert.equal(await visible(BAR), true);
  await pressUntil("Escape", "the bar hidden", async () => !(await visible(BAR)));
});

test("a window chosen from the bar's list is captured with its own pixels", async () => {
  const bar = await summonBar();
  await clickIn(BAR, "[data-lq-bar-window]", bar);
  await waitFor("the bar opened", async () => (await placed(BAR))?.height === 600);
  const titles = await waitFor("the window list", () =>
    inPage(
      BAR,
      `const e = [...document.querySelectorAll("[data-lq-bar-window-entry]")];
       return e.length ? e.map((b) => b.getAttribute("aria-label")) : null;`,
    ),
  );
  assert.ok(titles.includes(`${TARGET.title}, Target`), JSON.stringify(titles));
  rootScreenshot("open");
  const index = titles.indexOf(`${TARGET.title}, Target`);
  await clickIn(BAR, `[data-lq-bar-window-entry]:nth-of-type(${index + 1})`, bar);
  const picture = await waitFor("the window's picture in the editor", () =>
    editorPictureMatches(TARGET.w, TARGET.h, TARGET.blue),
  );
  assert.equal(picture.wrong, 0);
  await waitFor("the bar hidden", async () => !(await visible(BAR)));
  await snapshot("main", "after-window-capture");
});

test("the fullscreen shortcut's monitor picker shows previews and takes the key 2", async () => {
  xdotool("key", "Print");
  const previews = await waitFor("the picker with both previews", () =>
    main(`
      const cards = [...document.querySelectorAll("[data-lq-monitor-card]")];
      const imgs = cards.map((c) => c.querySelector("img"));
      return cards.length === 2 && imgs.every((i) => i && i.complete && i.naturalWidth > 0)
        ? imgs.map((i) => i.naturalWidth / i.naturalHeight) : null;`),
  );
  // Each preview keeps its monitor's shape, to a pixel of rounding.
  const shapes = [1280 / 1024, 2560 / 1440];
  assert.ok(
    previews.every((ratio, i) => Math.abs(ratio - shapes[i]) < 0.02),
    JSON.stringify(previews),
  );
  await snapshot("main", "monitor-picker");
  await pressUntil("2", "the picker closed by the key", () =>
    main(`return !document.querySelector("[data-lq-monitor-selector]");`),
  );
  // B is captured whole: the background's gradient from B's corner, nothing of A.
  const picture = await waitFor(
    "B in the editor",
    () => editorPictureMatches(2560, 1440, BACKGROUND_BLUE, 1280, 0),
    { timeout: 30000 },
  );
  assert.equal(picture.wrong, 0);
  await waitFor("the main window back", () => visible("main"));
});

test("the window picker shows a thumbnail of each window", async () => {
  const cards = await openWindowPicker();
  assert.ok(
    cards.some((text) => text.includes(TARGET.title)),
    JSON.stringify(cards),
  );
  await snapshot("main", "window-picker");
  await main(`document.querySelector("[data-lq-window-selector-close]").click(); return true;`);
  await waitFor("the picker gone", () =>
    main(`return !document.querySelector("[data-lq-window-selector]");`),
  );
});
