// Screenshots as a user takes them, on a private display under a compositing manager: the
// fullscreen and region shortcuts over a screen of known pixels, the saved file, the clipboard,
// the history panel across a restart, and the region overlay on the second of two monitors.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { pageTools, snapshotter } from "./pages.mjs";
import { decodePng } from "./png.mjs";
import { startPrivateDisplay } from "./private_display.mjs";
import { TestWindows } from "./test_windows.mjs";

const OVERLAY = "region_overlay";
const BLUE = 77;

let screen;
let windows;
let home;
let app;

const { inPage, main, invoke, visible } = pageTools(() => app);
const xdotool = (...args) => screen.x("xdotool", ...args);

const snapshot = snapshotter(() => app, "capture-flows-");

// The editor's picture: its size, its blob's identity and how many of its pixels, on a grid of
// every fifth one, differ from the screen's gradient seen from (ox, oy).
const editorPicture = (ox = 0, oy = 0) =>
  main(`
    const editor = window.__LQ_CAPTURE_TEST__.editor();
    const blob = editor.imageBlob;
    if (!blob) return null;
    window.__lqBlobs ??= new WeakMap();
    if (!window.__lqBlobs.has(blob)) window.__lqBlobs.set(blob, Math.random());
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    const { data } = ctx.getImageData(0, 0, c.width, c.height);
    let wrong = 0, first = null;
    for (let y = 0; y < c.height; y += 5) for (let x = 0; x < c.width; x += 5) {
      const i = (y * c.width + x) * 4;
      const want = [(x + ${ox}) % 256, (y + ${oy}) % 256, ${BLUE}];
      if (data[i] !== want[0] || data[i + 1] !== want[1] || data[i + 2] !== want[2]) {
        wrong++;
        first ??= { x, y, got: [data[i], data[i + 1], data[i + 2]], want };
      }
    }
    return { width: c.width, height: c.height, wrong, first, blob: window.__lqBlobs.get(blob) };`);

const historyTiles = () =>
  main(`return document.querySelectorAll("[data-lq-history-item]").length;`);
const storedHistory = () =>
  main(`
    const db = await new Promise((res, rej) => {
      const r = indexedDB.open("keyval-store");
      r.onsuccess = () => res(r.result);
      r.onerror = () => rej(r.error);
    });
    const list = await new Promise((res, rej) => {
      const r = db.transaction("keyval").objectStore("keyval").get("app_screenshot_history");
      r.onsuccess = () => res(r.result ?? []);
      r.onerror = () => rej(r.error);
    });
    db.close();
    return list.map((e) => ({ id: e.id, timestamp: e.timestamp, size: e.bytes.byteLength }));`);

function clipboardPng() {
  try {
    return decodePng(
      execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"], {
        env: screen.env,
        maxBuffer: 256 << 20,
        timeout: 10000,
      }),
    );
  } catch {
    return null;
  }
}

function picturesFolder() {
  const folder = join(home.env.HOME, "Pictures", "Lumaquill");
  try {
    return readdirSync(folder)
      .filter((f) => f.endsWith(".png"))
      .map((f) => join(folder, f));
  } catch {
    return [];
  }
}

// Started, with its capture events routed (the shortcuts are registered after the router).
async function launch(appHome = home, env = {}) {
  app = await startApp({ home: appHome, env: { DISPLAY: screen.display, ...env } });
  await waitForView(app, "main");
  await main(`
    document.querySelector("[data-lq-welcome]")
      ?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor(
    "the capture shortcuts",
    async () =>
      (await invoke("plugin:global-shortcut|is_registered", { shortcut: "PrintScreen" })) &&
      invoke("plugin:global-shortcut|is_registered", { shortcut: "Shift+PrintScreen" }),
  );
  await waitFor("the test hooks", () => main(`return !!window.__LQ_CAPTURE_TEST__;`));
}

before(async () => {
  screen = await startPrivateDisplay({ compositor: true });
  windows = new TestWindows(screen.env);
  await windows.request({
    cmd: "create",
    name: "pattern",
    x: 0,
    y: 0,
    w: 1920,
    h: 1080,
    pattern: "gradient",
    color: [0, 0, BLUE],
    managed: false,
  });
  home = makeHome();
  await launch();
});

after(async () => {
  await app?.stop();
  await windows?.stop();
  home?.remove();
  screen?.stop();
});

test("the fullscreen shortcut puts the screen's own pixels into the editor", async () => {
  assert.ok(await visible("main"), "the main window is up before the capture");
  xdotool("key", "Print");
  const picture = await waitFor("the captured picture", () => editorPicture(), { timeout: 30000 });
  assert.deepEqual(
    [picture.width, picture.height, picture.wrong, picture.first],
    [1920, 1080, 0, null],
  );
  await waitFor("the main window back", () => visible("main"));

  const saved = await waitFor("the saved file", () => picturesFolder()[0]);
  const file = decodePng(readFileSync(saved));
  assert.deepEqual([file.width, file.height], [1920, 1080]);
  assert.equal(await waitFor("the history tile", async () => (await historyTiles()) || null), 1);

  const padding = await main(`return window.__LQ_CAPTURE_TEST__.editor().padding;`);
  const copied = await waitFor("the framed picture on the clipboard", () => clipboardPng());
  assert.deepEqual([copied.width, copied.height], [1920 + 2 * padding, 1080 + 2 * padding]);
  await snapshot("main", "after-fullscreen");
});

test("a region dragged on the frozen screen becomes the editor's picture", async () => {
  xdotool("key", "shift+Print");
  await waitFor(
    "the overlay with its picture",
    async () =>
      (await visible(OVERLAY)) &&
      inPage(
        OVERLAY,
        `const i = document.querySelector("[data-lq-region-selector] img");
      return !!i && i.complete && i.naturalWidth === 1920;`,
      ),
  );
  xdotool("mousemove", 300, 200, "mousedown", 1, "mousemove", 400, 280, "mousemove", 500, 350);
  await waitFor("the selection drawn", () =>
    inPage(OVERLAY, `return !!document.querySelector("[data-lq-region-selection]");`),
  );
  await snapshot(OVERLAY, "dragging");
  xdotool("mouseup", 1);
  const picture = await waitFor("the cropped picture", async () => {
    const p = await editorPicture(300, 200);
    return p && p.width === 200 ? p : null;
  });
  assert.deepEqual([picture.width, picture.height, picture.wrong], [200, 150, 0]);
  await waitFor(
    "the overlay hidden and the main window back",
    async () => !(await visible(OVERLAY)) && visible("main"),
  );
  assert.equal(
    await waitFor("two tiles", async () => ((await historyTiles()) === 2 ? 2 : null)),
    2,
  );
});

test("Escape on the overlay brings the main window back with its picture unchanged", async () => {
  const before = await editorPicture(300, 200);
  xdotool("key", "shift+Print");
  await waitFor("the overlay shown", () => visible(OVERLAY));
  await waitFor("the overlay's picture", () =>
    inPage(
      OVERLAY,
      `const i = document.querySelector("[data-lq-region-selector] img");
      return !!i && i.complete && i.naturalWidth === 1920;`,
    ),
  );
  await waitFor("the overlay cancelled", async () => {
    xdotool("key", "Escape");
    return waitFor("the overlay hidden", async () => !(await visible(OVERLAY)), {
      timeout: 2000,
    }).catch(() => false);
  });
  await waitFor("the main window back", () => visible("main"));
  assert.deepEqual(await editorPicture(300, 200), before);
  assert.equal(await historyTiles(), 2);
});

test("the history keeps the newest five screenshots across a restart", async () => {
  for (let i = 0; i < 4; i++) {
    const newest = (await storedHistory())[0]?.id;
    await main(`await window.__LQ_BRIDGE__.invoke("plugin:event|emit",
      { event: "capture-bar-fullscreen", payload: {} }); return true;`);
    await waitFor(`capture ${i + 3} stored`, async () => (await storedHistory())[0]?.id !== newest);
    await waitFor("the main window back", () => visible("main"));
  }
  const stored = await storedHistory();
  assert.equal(stored.length, 5);
  assert.ok(stored.every((e, i) => i === 0 || stored[i - 1].timestamp >= e.timestamp));
  // The region capture is among the five, the first fullscreen one is gone.
  assert.equal(stored.filter((e) => e.size < stored[0].size / 4).length, 1);

  // A recording in the video history, to share the panel with the screenshots.
  await main(`
    const c = new OffscreenCanvas(160, 90);
    const ctx = c.getContext("2d"); ctx.fillStyle = "#1d4ed8"; ctx.fillRect(0, 0, 160, 90);
    const thumb = await (await c.convertToBlob({ type: "image/jpeg" })).arrayBuffer();
    const db = await new Promise((res) => { const r = indexedDB.open("keyval-store"); r.onsuccess = () => res(r.result); });
    await new Promise((res, rej) => {
      const t = db.transaction("keyval", "readwrite");
      t.objectStore("keyval").put([{ id: "rec-1", videoPath: "/tmp/rec-1.mp4", audioSystemPath: "",
        audioMicPath: "", trackingPath: "", thumbnailData: thumb, thumbnailType: "image/jpeg",
        timestamp: ${stored[2].timestamp} - 1, fps: 30, duration: 125.7, width: 1920, height: 1080 }],
        "app_video_history");
      t.oncomplete = res; t.onerror = () => rej(t.error);
    });
    db.close();
    return true;`);

  await app.stop();
  await launch();
  assert.deepEqual(await storedHistory(), stored);
  await waitFor("six tiles", async () => (await historyTiles()) === 6);
  const order = await main(`return [...document.querySelectorAll("[data-lq-history-item]")]
    .map((e) => e.getAttribute("data-lq-history-type"));`);
  assert.deepEqual(order, [
    "screenshot",
    "screenshot",
    "screenshot",
    "video",
    "screenshot",
    "screenshot",
  ]);
  assert.equal(
    await main(`return document.querySelector("[data-lq-history-duration]")?.textContent.trim();`),
    "2:05",
  );
  await main(`document.querySelector("[data-lq-history-toggle]").click(); return true;`);
  await snapshot("main", "history-open");
});

test("the overlay covers the second monitor when it is asked for", async () => {
  await app.stop();
  const second = makeHome();
  after(() => second.remove());
  await launch(second, { LQ_VIRTUAL_MONITORS: "L:960x1080+0+0,R:960x1080+960+0*" });
  const monitors = await invoke("get_monitors");
  const left = monitors.find((m) => m.name === "L");
  assert.ok(left && !left.is_primary);
  await main(`await window.__LQ_BRIDGE__.invoke("plugin:event|emit",
    { event: "capture-bar-region", payload: { monitor: ${JSON.stringify(left)} } }); return true;`);
  await waitFor("the overlay shown", () => visible(OVERLAY));
  const geometry = await waitFor("the overlay placed on L", () => {
    const ids = xdotool("search", "--onlyvisible", "--pid", String(app.child.pid), "--name", "")
      .split("\n")
      .filter(Boolean);
    for (const id of ids) {
      const info = screen.x("xwininfo", "-id", id);
      const value = (k) => Number(new RegExp(`${k}:\\s+(-?\\d+)`).exec(info)?.[1]);
      const g = {
        x: value("Absolute upper-left X"),
        y: value("Absolute upper-left Y"),
        width: value("Width"),
        height: value("Height"),
      };
      if (g.width === 960) return g;
    }
    return null;
  });
  assert.deepEqual(geometry, { x: 0, y: 0, width: 960, height: 1080 });
  // The frozen picture is that monitor's: the left half of the gradient.
  await waitFor("the overlay's picture", () =>
    inPage(
      OVERLAY,
      `const i = document.querySelector("[data-lq-region-selector] img");
      return !!i && i.complete && i.naturalWidth === 960;`,
    ),
  );
  xdotool("key", "Escape");
  await waitFor("the overlay hidden", async () => !(await visible(OVERLAY)));
});
