import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appVersion, startApp, waitFor, waitForView } from "./harness.mjs";

// A primary that is not the first monitor, and a monitor away from the origin.
const LAYOUT = "LEFT-1:1280x1024+0+56,MAIN-2:1920x1080+1280+0*,TOP-3:640x480+3200+200@2";

let app;

before(async () => {
  app = await startApp({ env: { LQ_VIRTUAL_MONITORS: LAYOUT, LQ_SCREEN: "3840x1200x24" } });
  await waitForView(app, "main");
  await waitForView(app, "capture_toolbar");
  await waitFor("the overlay page", () =>
    app.control.eval("overlay", "return document.readyState === 'complete'"),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

// Runs calls in a window: {ok, value} or {ok: false, error} for each.
const calls = (label, list) => app.control.invokeAll(label, list);

test("commands from main and from overlay meet the permission table", async () => {
  const fromMain = await calls("main", [
    ["plugin:app|version", {}],
    ["plugin:app|name", {}],
    ["set_close_to_tray", { enabled: true }],
    ["Set_close_to_tray", { enabled: true }],
    ["set_close_to_tray ", { enabled: true }],
    ["plugin:window|toggle_maximize", { label: "main" }],
    ["plugin:window-state|save_window_state", {}],
    ["plugin:shell|spawn", {}],
    ["plugin:menu|new", {}],
    ["set_close_to_tray", { enabled: "yes" }],
  ]);
  assert.deepEqual(fromMain, [
    { ok: true, value: appVersion },
    { ok: true, value: "Lumaquill" },
    { ok: true, value: null },
    { ok: false, error: "Command Set_close_to_tray not found" },
    { ok: false, error: "Command set_close_to_tray  not found" },
    { ok: false, error: "Command plugin:window|toggle_maximize not allowed by ACL" },
    { ok: false, error: "Command plugin:window-state|save_window_state not allowed by ACL" },
    { ok: false, error: "Command plugin:shell|spawn not allowed by ACL" },
    // Granted, but no plugin of ours serves it.
    { ok: false, error: "Command plugin:menu|new not found" },
    {
      ok: false,
      error:
        'invalid args `enabled` for command `set_close_to_tray`: invalid type: string "yes", expected a boolean',
    },
  ]);

  // The overlay window's page calls nothing: the program's own commands are refused it too,
  // before any body runs.
  const files = { videoPath: "/v.mp4", audioSystemPath: "", audioMicPath: "", trackingPath: "" };
  const fromOverlay = await calls("overlay", [
    ["plugin:event|listen", { event: "x", target: { kind: "Any" }, handler: 1 }],
    ["set_close_to_tray", { enabled: false }],
    ["delete_video_files", files],
    ["read_tracking_data", { path: "/t.json" }],
    ["no_such_command", {}],
  ]);
  assert.deepEqual(fromOverlay, [
    { ok: false, error: "Command plugin:event|listen not allowed by ACL" },
    { ok: false, error: "Command set_close_to_tray not allowed by ACL" },
    { ok: false, error: "Command delete_video_files not allowed by ACL" },
    { ok: false, error: "Command read_tracking_data not allowed by ACL" },
    { ok: false, error: "Command no_such_command not found" },
  ]);
  // The capture bar's page lists monitors, and is granted that alone of these.
  const fromBar = await calls("capture_toolbar", [
    ["get_monitors", {}],
    ["delete_video_files", files],
  ]);
  assert.equal(fromBar[0].ok, true);
  assert.deepEqual(fromBar[1], {
    ok: false,
    error: "Command delete_video_files not allowed by ACL",
  });
});

test("an emitted event reaches every listening window, the sender included", async () => {
  const listen = `window.__got = [];
    await new Promise((resolve, reject) => {
      const b = window.__LQ_BRIDGE__;
      const id = b.callback((e) => window.__got.push(e.payload));
      b.invoke("plugin:event|listen", { event: "e2e-ping", target: { kind: "Any" }, handler: id })
        .then(resolve, reject);
    });
    return true;`;
  await app.control.eval("main", listen);
  await app.control.eval("capture_toolbar", listen);
  await app.control.eval(
    "capture_toolbar",
    `await window.__LQ_BRIDGE__.invoke("plugin:event|emit", { event: "e2e-ping", payload: { from: "toolbar", n: 7 } }); return true;`,
  );
  for (const label of ["main", "capture_toolbar"]) {
    const got = await waitFor(`the event in ${label}`, async () => {
      const v = await app.control.eval(label, "return window.__got");
      return v.length ? v : null;
    });
    assert.deepEqual(got, [{ from: "toolbar", n: 7 }], label);
  }
  const refused = await calls("main", [["plugin:event|emit", { event: "bad name!" }]]);
  assert.deepEqual(refused, [{ ok: false, error: "invalid event name" }]);
});

test("core events from a worker thread arrive in the order they were sent", async () => {
  await app.control.eval(
    "main",
    `window.__seq = [];
     const b = window.__LQ_BRIDGE__;
     const id = b.callback((e) => window.__seq.push(e.payload.n));
     await b.invoke("plugin:event|listen", { event: "e2e-seq", target: { kind: "Any" }, handler: id });
     return true;`,
  );
  await app.control.request("emit_sequence", { event: "e2e-seq", count: 500 });
  const seq = await waitFor("500 events", async () => {
    const v = await app.control.eval("main", "return window.__seq");
    return v.length === 500 ? v : null;
  });
  assert.deepEqual(
    seq,
    Array.from({ length: 500 }, (_, i) => i),
  );
});

test("windows are moved and resized through the window interface", async () => {
  const result = await calls("main", [
    ["plugin:window|set_position", { label: "main", value: { Physical: { x: 140, y: 60 } } }],
    ["plugin:window|set_size", { label: "main", value: { Logical: { width: 1400, height: 900 } } }],
    ["plugin:window|show", { label: "capture_toolbar" }],
    ["plugin:window|is_visible", { label: "capture_toolbar" }],
    ["plugin:window|hide", { label: "capture_toolbar" }],
    ["plugin:window|is_visible", { label: "capture_toolbar" }],
    ["plugin:window|is_maximized", { label: "main" }],
    ["plugin:window|get_all_windows", {}],
    ["plugin:window|minimize", { label: "nope" }],
  ]);
  assert.deepEqual(
    result.map((r) => (r.ok ? r.value : r.error)),
    [
      null,
      null,
      null,
      true,
      null,
      false,
      false,
      ["capture_toolbar", "main", "overlay"],
      "window not found",
    ],
  );
  const main = await waitFor("the new geometry", async () => {
    const w = (await app.control.windows()).main;
    return w.x === 140 && w.width === 1400 ? w : null;
  });
  assert.deepEqual([main.x, main.y, main.width, main.height], [140, 60, 1400, 900]);
  const reported = await calls("main", [
    ["plugin:window|outer_position", { label: "main" }],
    ["plugin:window|inner_size", { label: "main" }],
  ]);
  assert.deepEqual(
    reported.map((r) => r.value),
    [
      { x: 140, y: 60 },
      { width: 1400, height: 900 },
    ],
  );
});

test("monitors come from the one layout every user sees", async () => {
  const [primary, all, atPoint] = (
    await calls("main", [
      ["plugin:window|primary_monitor", {}],
      ["plugin:window|available_monitors", {}],
      ["plugin:window|monitor_from_point", { x: 3300, y: 300 }],
    ])
  ).map((r) => r.value);
  const record = (name, x, y, width, height, scaleFactor) => ({
    name,
    scaleFactor,
    position: { x, y },
    size: { width, height },
    workArea: { position: { x, y }, size: { width, height } },
  });
  assert.deepEqual(all, [
    record("LEFT-1", 0, 56, 1280, 1024, 1),
    record("MAIN-2", 1280, 0, 1920, 1080, 1),
    record("TOP-3", 3200, 200, 640, 480, 2),
  ]);
  assert.deepEqual(primary, all[1]);
  assert.deepEqual(atPoint, all[2]);
});

test("a run-time window is created once per label and loads its page", async () => {
  const options = {
    label: "region_overlay",
    url: "index.html?region_overlay=true",
    decorations: false,
    transparent: true,
    alwaysOnTop: true,
    skipTaskbar: true,
    resizable: false,
    visible: false,
    shadow: false,
  };
  const [first, second, foreign] = await calls("main", [
    ["plugin:webview|create_webview_window", { options }],
    ["plugin:webview|create_webview_window", { options }],
    [
      "plugin:webview|create_webview_window",
      { options: { ...options, label: "x", url: "https://example.com/" } },
    ],
  ]);
  assert.deepEqual(first, { ok: true, value: null });
  assert.equal(second.ok, false);
  assert.match(second.error, /already exists/);
  assert.equal(foreign.ok, false);
  await waitForView(app, "region_overlay");
  const w = (await app.control.windows()).region_overlay;
  assert.equal(w.uri, "lumaquill://localhost/index.html?region_overlay=true");
  assert.equal(w.visible, false);
});

test("a call without this run's key is refused", async () => {
  const status = await app.control.eval(
    "main",
    `const r = await fetch("ipc://localhost/plugin%3Aapp%7Cversion", { method: "POST", body: "{}",
       headers: { "Content-Type": "application/json", "Lq-Invoke-Key": "wrong" } });
     return r.status;`,
  );
  assert.equal(status, 403);
});

test("two asynchronous calls run side by side and both get their own answer", async () => {
  const answers = await app.control.eval(
    "main",
    `const b = window.__LQ_BRIDGE__;
     const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
     return await Promise.all([
       settle(b.invoke("get_video_info", { path: "/a.mp4" })),
       settle(b.invoke("get_video_info", {})),
     ]);`,
  );
  assert.equal(answers.length, 2);
  assert.match(answers[1].e, /missing required key path/);
});

test("byte arrays survive the bridge in both directions", async () => {
  const result = await app.control.eval(
    "main",
    `const b = window.__LQ_BRIDGE__;
     const make = (n) => { const a = new Uint8Array(n); for (let i = 0; i < n; i++) a[i] = (i * 7 + 3) & 255; return a; };
     const same = (x, y) => x.length === y.length && x.every((v, i) => v === y[i]);
     const big = make(300000);
     const view = new Uint8Array(make(10000).buffer, 100, 5000);
     const back = await b.invoke("lq_test_echo", { bytes: big });
     const backView = await b.invoke("lq_test_echo", { bytes: view });
     const backBuffer = await b.invoke("lq_test_echo", { bytes: make(8).buffer });
     const backNested = await b.invoke("lq_test_echo", { bytes: big, other: { list: [1, 2], text: "\\uE000x" } });
     let bad;
     try { await b.invoke("lq_test_echo", { bytes: [1, 256] }); } catch (e) { bad = e; }
     return { big: back instanceof Uint8Array && same(back, big), view: same(backView, view),
              buffer: Array.from(backBuffer), nested: same(backNested, big), bad };`,
  );
  assert.deepEqual(result, {
    big: true,
    view: true,
    buffer: [3, 10, 17, 24, 31, 38, 45, 52],
    nested: true,
    bad: "invalid args `bytes` for command `lq_test_echo`: invalid value: integer `256`, expected u8",
  });
});

test("the media workarounds keep WebCodecs from crashing the page", async () => {
  const result = await app.control.eval(
    "main",
    `const data = new Float32Array([0.5, -0.25, 0.125, 0.75]);
     const mono = new AudioData({ format: "f32", sampleRate: 48000, numberOfFrames: 4, numberOfChannels: 1, timestamp: 0, data });
     const same = new Float32Array(4);
     mono.copyTo(same, { planeIndex: 0 });
     const planar = new Float32Array(4);
     mono.copyTo(planar, { planeIndex: 0, format: "f32-planar" });
     const stereo = new AudioData({ format: "f32", sampleRate: 48000, numberOfFrames: 2, numberOfChannels: 2, timestamp: 0, data });
     const interleaved = new Float32Array(4);
     stereo.copyTo(interleaved, { planeIndex: 0 });
     const video = await VideoEncoder.isConfigSupported({ codec: "avc1.42001f", width: 640, height: 480, bitrate: 1000000 });
     return { same: [...same], planar: [...planar], interleaved: [...interleaved], h264: video.supported };`,
  );
  assert.deepEqual(result, {
    same: [0.5, -0.25, 0.125, 0.75],
    planar: [0.5, -0.25, 0.125, 0.75],
    interleaved: [0.5, -0.25, 0.125, 0.75],
    h264: true,
  });
  // The page is still alive afterwards.
  assert.equal(await app.control.eval("main", "return 1 + 1"), 2);
});
