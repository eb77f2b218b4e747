// The region overlay window on a plain X display (no window manager), as the X server sees it:
// placed over each monitor in physical pixels, holding the keyboard focus so that Escape reaches
// its page, and mapping a drag over the frozen picture onto the picture's pixels.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor, waitForView, x11, xGeometry } from "./harness.mjs";

const OVERLAY = "region_overlay";
// The second monitor is smaller than the overlay window's first size, off the origin.
const LAYOUT = "A:1280x720+0+0*,B:640x360+1280+100";

let app;

const main = (body) => app.control.eval("main", body);
const overlay = (body) => app.control.eval(OVERLAY, body);
const invoke = (cmd, args = {}) =>
  main(
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );
const win = (cmd, label, extra = {}) => invoke(`plugin:window|${cmd}`, { label, ...extra });

const focusedXid = () => Number(x11("xdotool", ["getwindowfocus"]).trim());
const xids = async () => {
  const all = await app.control.windows();
  return { overlay: all[OVERLAY].xid, main: all.main.xid };
};

// What the main window hears from the overlay, kept in its page.
const heard = () => main(`return window.__regionEvents`);

// The frozen picture as the main window sends it: a PNG of `width` x `height` as an array of
// numbers, after a reset.
const sendPicture = (width, height) =>
  main(`
    const c = new OffscreenCanvas(${width}, ${height});
    const g = c.getContext("2d");
    g.fillStyle = "blue"; g.fillRect(0, 0, ${width}, ${height});
    const bytes = new Uint8Array(await (await c.convertToBlob({ type: "image/png" })).arrayBuffer());
    const b = window.__LQ_BRIDGE__;
    await b.invoke("plugin:event|emit", { event: "region-overlay-reset", payload: null });
    await b.invoke("plugin:event|emit", { event: "region-overlay-image", payload: Array.from(bytes) });
    return true;`);

// Places, shows and focuses the overlay over a shell monitor, as the capture does.
async function bringOut(monitor) {
  await win("set_position", OVERLAY, { value: { Physical: monitor.position } });
  await win("set_size", OVERLAY, { value: { Physical: monitor.size } });
  await win("show", OVERLAY);
  await win("set_focus", OVERLAY);
}

before(async () => {
  app = await startApp({ env: { LQ_VIRTUAL_MONITORS: LAYOUT } });
  await waitForView(app, "main");
  await main(`
    window.__regionEvents = [];
    const b = window.__LQ_BRIDGE__;
    for (const event of ["region-overlay-ready", "region-overlay-confirm", "region-overlay-cancel"]) {
      await b.invoke("plugin:event|listen", { event, target: { kind: "Any" },
        handler: b.callback((e) => window.__regionEvents.push([event, e.payload])) });
    }
    return true;`);
  await invoke("plugin:webview|create_webview_window", {
    options: {
      label: OVERLAY,
      url: "index.html?region_overlay=true",
      decorations: false,
      transparent: true,
      alwaysOnTop: true,
      skipTaskbar: true,
      resizable: false,
      shadow: false,
      visible: false,
    },
  });
  await waitFor("the overlay page's ready word", async () =>
    (await heard()).some(([event]) => event === "region-overlay-ready"),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("the overlay covers each monitor exactly and takes the keyboard focus from the main window, without a window manager", async (t) => {
  if (!/not found/.test(x11("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]))) {
    t.skip("a window manager runs on this display");
    return;
  }
  const monitors = await invoke("plugin:window|available_monitors");
  const [a, b] = monitors;
  // The smaller monitor first and last: the window must shrink as well as grow.
  for (const monitor of [b, a, b]) {
    await win("show", "main");
    await win("set_focus", "main");
    const ids = await xids();
    await waitFor("the main window's focus", () => focusedXid() === ids.main);

    await bringOut(monitor);
    const want = { ...monitor.position, ...monitor.size };
    await waitFor(
      `the overlay over ${monitor.name}`,
      () => JSON.stringify(xGeometry(ids.overlay)) === JSON.stringify(want),
    ).catch(() => assert.deepEqual(xGeometry(ids.overlay), want));
    await waitFor("the overlay's focus", () => focusedXid() === ids.overlay);
    await win("hide", OVERLAY);
  }
});

test("Escape pressed on the keyboard cancels the selection and the overlay hides itself", async () => {
  const [, b] = await invoke("plugin:window|available_monitors");
  await sendPicture(640, 360);
  await bringOut(b);
  await waitFor("the picture in the selector", () =>
    overlay(`const i = document.querySelector("[data-lq-region-selector] img");
             return !!i && i.complete && i.naturalWidth === 640;`),
  );
  const { overlay: xid } = await xids();
  await waitFor("the overlay's focus", () => focusedXid() === xid);
  await main(`window.__regionEvents.length = 0; return true`);
  x11("xdotool", ["key", "Escape"]);
  await waitFor("the cancel word", async () =>
    (await heard()).some(([event]) => event === "region-overlay-cancel"),
  );
  await waitFor("the overlay hidden", async () => !(await win("is_visible", OVERLAY)));
  assert.deepEqual(await heard(), [["region-overlay-cancel", null]]);
});

test("a drag over a picture larger than the window is reported in the picture's pixels", async () => {
  const [, b] = await invoke("plugin:window|available_monitors");
  // The monitor's picture at twice the window's size, as from a monitor at 200 %.
  await sendPicture(1280, 720);
  await bringOut(b);
  await waitFor("the new picture in the selector", () =>
    overlay(`const i = document.querySelector("[data-lq-region-selector] img");
             return !!i && i.complete && i.naturalWidth === 1280 &&
               !document.querySelector("[data-lq-region-selection]");`),
  );
  await main(`window.__regionEvents.length = 0; return true`);
  const at = (x, y) => [String(b.position.x + x), String(b.position.y + y)];
  x11("xdotool", ["mousemove", ...at(300, 200), "mousedown", "1"]);
  x11("xdotool", ["mousemove", ...at(200, 150), "mousemove", ...at(100, 100), "mouseup", "1"]);
  await waitFor("the confirmed region", async () => (await heard()).length > 0);
  assert.deepEqual(await heard(), [
    ["region-overlay-confirm", { x: 200, y: 200, width: 400, height: 200, dpr: 1 }],
  ]);
  await waitFor("the overlay hidden", async () => !(await win("is_visible", OVERLAY)));
});

test("a crop reaching past the picture's corner keeps its size, the part outside transparent", async () => {
  await waitFor("the test hooks", () => main(`return !!window.__LQ_CAPTURE_TEST__;`));
  const result = await main(`
    // Each pixel of the picture says where it is: red = x mod 256, green = y mod 256.
    const w = 1920, h = 1080;
    const source = new OffscreenCanvas(w, h);
    const pixels = new ImageData(w, h);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      pixels.data.set([x % 256, y % 256, 77, 255], i);
    }
    source.getContext("2d").putImageData(pixels, 0, 0);
    const url = URL.createObjectURL(await source.convertToBlob({ type: "image/png" }));
    const { cropImageToObjectUrl } = window.__LQ_CAPTURE_TEST__;
    const cropped = await (await fetch(
      await cropImageToObjectUrl(url, { x: 1900, y: 1000, width: 100, height: 100 }))).blob();
    const bitmap = await createImageBitmap(cropped);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const { data } = g.getImageData(0, 0, c.width, c.height);
    let inside = 0, outside = 0;
    for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) {
      const [r, gr, b, a] = data.subarray((y * c.width + x) * 4, (y * c.width + x) * 4 + 4);
      const onPicture = 1900 + x < w && 1000 + y < h;
      const right = onPicture
        ? r === (1900 + x) % 256 && gr === (1000 + y) % 256 && b === 77 && a === 255
        : a === 0;
      if (!right) onPicture ? inside++ : outside++;
    }
    let failure = null;
    try { await cropImageToObjectUrl("blob:lumaquill://localhost/none", { x: 0, y: 0, width: 1, height: 1 }); }
    catch (e) { failure = e instanceof Error; }
    return { type: cropped.type, width: bitmap.width, height: bitmap.height, inside, outside, failure };`);
  assert.deepEqual(result, {
    type: "image/png",
    width: 100,
    height: 100,
    inside: 0,
    outside: 0,
    failure: true,
  });
});
