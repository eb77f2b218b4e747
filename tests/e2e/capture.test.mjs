// Screenshots through the real program: window lists, captures and the clipboard, read back
// with xclip as another program would.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { startApp, waitFor, waitForView } from "./harness.mjs";
import { decodePng } from "./png.mjs";
import { TestWindows } from "./test_windows.mjs";

function crc32(bytes) {
  let c,
    crc = 0xffffffff;
  for (const byte of bytes) {
    c = (crc ^ byte) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// An RGBA PNG of noise: it does not compress, so it is as large as its pixels.
function noisePng(width, height) {
  const rgba = Buffer.alloc(width * height * 4);
  let seed = 12345;
  for (let i = 0; i < rgba.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    rgba[i] = i % 4 === 3 ? 255 : seed >>> 24;
  }
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++)
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 1 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  return { png, rgba };
}

let app, windows, testWindow;

before(async () => {
  windows = new TestWindows();
  testWindow = (
    await windows.request({
      cmd: "create",
      name: "picture",
      x: 40,
      y: 30,
      w: 200,
      h: 100,
      pattern: "gradient",
      color: [0, 0, 99],
      title: "  Known pixels  ",
      class: ["known", "KnownApp"],
    })
  ).id;
  app = await startApp();
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  await windows?.stop();
});

// Runs one command in the main window; bytes come back as a plain array.
async function invoke(cmd, args = {}) {
  return app.control.eval(
    "main",
    `try {
       const v = await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});
       const plain = (x) => (x instanceof Uint8Array ? Array.from(x) : x);
       if (v && typeof v === "object" && !Array.isArray(v) && !(v instanceof Uint8Array)) {
         return { ok: true, value: Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plain(x)])) };
       }
       return { ok: true, value: plain(v) };
     } catch (e) { return { ok: false, error: e }; }`,
  );
}

function xclip(target) {
  return execFileSync("xclip", ["-selection", "clipboard", "-t", target, "-o"], {
    maxBuffer: 256 << 20,
    timeout: 20000,
  });
}

test("the window list offers other programs' windows, never the program's own", async () => {
  // List the program's own top-level windows as a window manager would.
  const own = execFileSync(
    "xdotool",
    ["search", "--all", "--pid", String(app.child.pid), "--name", ""],
    {
      encoding: "utf8",
    },
  )
    .split("\n")
    .filter(Boolean)
    .map(Number);
  assert.ok(own.length > 0, "the program has windows");
  for (const id of own) await windows.request({ cmd: "adopt", id });

  const listed = await invoke("get_open_windows");
  assert.ok(listed.ok, listed.error);
  assert.deepEqual(listed.value, [
    { id: String(testWindow), title: "  Known pixels  ", app_name: "KnownApp" },
  ]);
});

test("a window's capture has its exact pixels", async () => {
  const captured = await invoke("capture_window", { id: String(testWindow) });
  assert.ok(captured.ok, captured.error);
  const { width, height, rgba } = decodePng(captured.value);
  assert.deepEqual([width, height], [200, 100]);
  for (const [x, y] of [
    [0, 0],
    [199, 99],
    [57, 13],
    [150, 80],
  ]) {
    const at = (y * width + x) * 4;
    assert.deepEqual([...rgba.subarray(at, at + 4)], [x, y, 99, 255], `pixel ${x},${y}`);
  }
  const gone = await invoke("capture_window", { id: "0" + testWindow });
  assert.deepEqual(gone, { ok: false, error: "Window not found" });
});

test("a fullscreen capture is the whole monitor", async () => {
  const monitors = await invoke("get_monitors");
  assert.ok(monitors.ok, monitors.error);
  const primary = monitors.value.find((m) => m.is_primary);
  const shot = await invoke("capture_fullscreen", {});
  assert.ok(shot.ok, shot.error);
  const { width, height } = decodePng(shot.value);
  assert.deepEqual([width, height], [primary.width, primary.height]);
  const previews = await invoke("get_monitor_previews");
  assert.ok(previews.ok, previews.error);
  assert.deepEqual(Object.keys(previews.value), [String(primary.id)]);
  assert.deepEqual(previews.value[primary.id].slice(0, 3), [0xff, 0xd8, 0xff], "a JPEG");
});

test("text and pictures stay on the clipboard after the call", async () => {
  assert.deepEqual(await invoke("copy_text_to_clipboard", { text: "hé ✓" }), {
    ok: true,
    value: null,
  });
  assert.equal(xclip("UTF8_STRING").toString("utf8"), "hé ✓");
  // Clipboard text is a C string on every side: a NUL would cut it short, so it is refused.
  assert.deepEqual(await invoke("copy_text_to_clipboard", { text: "before\u0000after" }), {
    ok: false,
    error: "the text contains a NUL character (U+0000), which clipboard text cannot hold",
  });
  assert.equal(xclip("UTF8_STRING").toString("utf8"), "hé ✓", "unchanged after a refusal");

  // About 3 MB of PNG: far above one selection transfer's worth for many clients.
  const { png, rgba } = noisePng(1024, 768);
  const copied = await app.control.eval(
    "main",
    `const raw = atob(${JSON.stringify(png.toString("base64"))});
     const bytes = new Uint8Array(raw.length);
     for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
     try { return { ok: true, value: await window.__LQ_BRIDGE__.invoke("copy_to_clipboard", { bytes }) }; }
     catch (e) { return { ok: false, error: e }; }`,
  );
  assert.deepEqual(copied, { ok: true, value: null });
  const back = decodePng(xclip("image/png"));
  assert.deepEqual([back.width, back.height], [1024, 768]);
  assert.ok(back.rgba.equals(rgba), "the same pixels");
  // Served again: the program still owns the clipboard.
  assert.ok(decodePng(xclip("image/png")).rgba.equals(rgba));

  const refused = await invoke("copy_to_clipboard", { bytes: [1, 2, 3, 4, 5, 6, 7, 8] });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /neither PNG nor JPEG/);
  assert.ok(decodePng(xclip("image/png")).rgba.equals(rgba), "unchanged after a refusal");
});

test("two saves in the same second are both kept", async () => {
  const dir = join(app.home.dir, "shots");
  const bytes = [137, 80, 78, 71, 1, 2, 3];
  const paths = [];
  for (let i = 0; i < 2; i++) {
    const saved = await invoke("save_image", { bytes, targetDir: dir });
    assert.ok(saved.ok, saved.error);
    paths.push(saved.value);
  }
  assert.notEqual(paths[0], paths[1]);
  for (const p of paths) {
    assert.ok(existsSync(p), p);
    assert.deepEqual([...readFileSync(p)], bytes);
  }
});

test("text recognition refuses what is not a picture", async () => {
  const refused = await invoke("ocr_image", { bytes: [0, 1, 2, 3] });
  assert.deepEqual(refused, {
    ok: false,
    error: "cannot decode the picture: the bytes are neither PNG nor JPEG",
  });
});

test("text recognition refuses a huge picture from its header", async () => {
  // 16384 x 16384 by its header, with no pixels: only the header can be read.
  const ihdr = Buffer.alloc(17);
  ihdr.write("IHDR", 0, "latin1");
  ihdr.writeUInt32BE(16384, 4);
  ihdr.writeUInt32BE(16384, 8);
  ihdr[12] = 8;
  ihdr[13] = 6;
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(ihdr), 0);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]),
    ihdr,
    crc,
  ]);
  assert.deepEqual(await invoke("ocr_image", { bytes: [...png] }), {
    ok: false,
    error:
      "the picture is too large for text recognition: 16384x16384 pixels (268 million); " +
      "at most 40 million pixels are recognised",
  });
});

// Recognition takes seconds to minutes of the processor: it runs beside the main loop, so the
// tray and the pages answer while it works. Each answer's best of three, so that a moment of a
// loaded machine is not taken for the program's wait.
test("the tray and the pages answer within half a second while a large picture is recognised", async () => {
  const { busName } = await app.control.request("tray");
  const title = () =>
    execFileSync(
      "gdbus",
      [
        ...["call", "--session", "--dest", busName, "--object-path", "/StatusNotifierItem"],
        ...["--method", "org.freedesktop.DBus.Properties.Get"],
        ...["--", "org.kde.StatusNotifierItem", "Title"],
      ],
      { encoding: "utf8", timeout: 600000 },
    );
  // A 2560x1600 page of 13-pixel text, drawn and read in the page: the bytes never cross here.
  await app.control.eval(
    "main",
    `const canvas = document.createElement("canvas");
     canvas.width = 2560;
     canvas.height = 1600;
     const ctx = canvas.getContext("2d");
     ctx.fillStyle = "#fff";
     ctx.fillRect(0, 0, canvas.width, canvas.height);
     ctx.fillStyle = "#000";
     ctx.font = "13px sans-serif";
     for (let y = 16; y < canvas.height; y += 17) {
       ctx.fillText("The quick brown fox jumps over the lazy dog 0123456789 ".repeat(8), 4, y);
     }
     const blob = await new Promise((done) => canvas.toBlob(done, "image/png"));
     const bytes = new Uint8Array(await blob.arrayBuffer());
     window.__lqOcr = { done: false };
     window.__LQ_BRIDGE__.invoke("ocr_image", { bytes }).then(
       (r) => (window.__lqOcr = { done: true, words: r.words.length }),
       (e) => (window.__lqOcr = { done: true, error: String(e) }),
     );
     return null;`,
  );
  const timed = async (what) => {
    const started = performance.now();
    await what();
    return performance.now() - started;
  };
  const best = async (what) => Math.min(await timed(what), await timed(what), await timed(what));
  const tray = await best(async () => assert.match(title(), /Lumaquill/));
  const page = await best(async () => assert.equal(await app.control.eval("main", "return 1"), 1));
  const ocr = await app.control.eval("main", "return window.__lqOcr");
  assert.equal(ocr.done, false, "the recognition was over before the answers were timed");
  assert.ok(tray < 500, `the tray answered in ${Math.round(tray)} ms`);
  assert.ok(page < 500, `the page answered in ${Math.round(page)} ms`);
  const result = await waitFor(
    "the recognition's end",
    async () => {
      const state = await app.control.eval("main", "return window.__lqOcr");
      return state.done ? state : null;
    },
    { timeout: 540000 },
  );
  assert.equal(result.error, undefined);
  assert.ok(result.words > 100, `${result.words} words`);
});
