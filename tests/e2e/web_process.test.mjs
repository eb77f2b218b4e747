// The windows' pages share one web process, and when that process ends every page comes back
// while the core runs on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import {
  appVersion,
  executable,
  logText,
  makeHome,
  sleep,
  startApp,
  waitFor,
  waitForView,
} from "./harness.mjs";
import { webProcesses } from "./processes.mjs";

const LABELS = ["capture_toolbar", "main", "overlay"];

// The hidden overlay mounts nothing, so its page counts as up once it has loaded.
async function waitForPages(app, ready = "true") {
  for (const label of ["main", "capture_toolbar"]) {
    await waitFor(`the page of ${label}`, () =>
      app.control
        .eval(
          label,
          `return (${ready}) && document.querySelector('[data-lq-view="${label}"]') !== null`,
        )
        .catch(() => false),
    );
  }
  await waitFor("the page of overlay", () =>
    app.control
      .eval("overlay", `return (${ready}) && document.readyState === "complete"`)
      .catch(() => false),
  );
}

// Each window's own bootstrap: the label it was made with, and a bridge that answers as that
// window (the overlay may call nothing).
async function bootstraps(app, labels) {
  const out = {};
  for (const label of labels) {
    out[label] = await app.control.eval(
      label,
      `const b = window.__LQ_BRIDGE__;
       const version = await b.invoke("plugin:app|version").catch((e) => "refused: " + e);
       return { window: b.metadata.window.label, webview: b.metadata.webview.label, version };`,
    );
  }
  return out;
}
const expectedBootstraps = (labels) =>
  Object.fromEntries(
    labels.map((label) => [
      label,
      {
        window: label,
        webview: label,
        version:
          label === "overlay"
            ? "refused: Command plugin:app|version not allowed by ACL"
            : appVersion,
      },
    ]),
  );

test("the windows' pages, a run-time window's too, run in one web process, each with its own bootstrap", async () => {
  const app = await startApp();
  try {
    await waitForPages(app);
    const created = await app.control.invokeAll("main", [
      [
        "plugin:webview|create_webview_window",
        {
          options: {
            label: "region_overlay",
            url: "index.html?region_overlay=true",
            visible: false,
          },
        },
      ],
    ]);
    assert.deepEqual(created, [{ ok: true, value: null }]);
    await waitForView(app, "region_overlay");
    const labels = [...LABELS, "region_overlay"];
    assert.deepEqual(await bootstraps(app, labels), expectedBootstraps(labels));
    assert.equal(webProcesses(app.child.pid).length, 1);
  } finally {
    await app.stop();
    app.home.remove();
  }
});

// The page sizes its export by the CPUs the program may run on, which the bootstrap gives it:
// under `taskset` the browser's navigator.hardwareConcurrency still counts the machine's.
test("a program run on one CPU tells its pages so, in their frozen metadata", async () => {
  const home = makeHome();
  const cpu = /^Cpus_allowed_list:\s*(\d+)/m.exec(readFileSync("/proc/self/status", "utf8"))[1];
  const program = join(home.dir, "lumaquill-on-one-cpu");
  writeFileSync(program, `#!/bin/sh\nexec taskset -c ${cpu} '${executable}'\n`, { mode: 0o755 });
  const app = await startApp({ home, program });
  try {
    await waitForView(app, "main");
    const seen = await app.control.eval(
      "main",
      `const m = window.__LQ_BRIDGE__.metadata;
       return { cores: m.cores, frozen: Object.isFrozen(m) };`,
    );
    assert.deepEqual(seen, { cores: 1, frozen: true });
  } finally {
    await app.stop();
    home.remove();
  }
});

test("when the web process is killed the core runs on, every page loads again and the bridge works", async () => {
  // A site that takes connections and never answers: a call to it stays pending in the core.
  const held = [];
  const site = createServer((socket) => held.push(socket));
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  const origin = `https://localhost:${site.address().port}`;
  const app = await startApp({ env: { LQ_TEST_MAKER_ORIGIN: origin } });
  try {
    await waitForPages(app);
    const [before] = webProcesses(app.child.pid);
    for (const label of LABELS) await app.control.eval(label, "window.__old = true; return true");
    // A call that is answered after its page is gone.
    const pendingCall = `const b = window.__LQ_BRIDGE__;
       const rid = await b.invoke("plugin:http|fetch", { clientConfig:
         { method: "GET", url: "${origin}/version.json", headers: [], connectTimeout: 3000 } });
       window.__answer = b.invoke("plugin:http|fetch_send", { rid }).catch((e) => e);
       return true;`;
    await app.control.eval("main", pendingCall);
    await waitFor("the pending call at the site", () => held.length === 1);

    process.kill(before.pid, "SIGKILL");
    // Core events meant for the pages while they are down.
    await app.control.request("emit_sequence", { event: "e2e-lost", count: 20 });
    await waitForPages(app, "!window.__old");
    // The same call from the new page, made later, is answered after the old one.
    await app.control.eval("main", pendingCall);
    assert.equal(
      await app.control.eval("main", "return await window.__answer"),
      `connect timed out after 3000 ms for url (${origin}/version.json)`,
    );
    assert.equal(held.length, 2);

    const after = webProcesses(app.child.pid);
    assert.equal(after.length, 1);
    assert.notEqual(after[0].pid, before.pid);
    assert.deepEqual(await bootstraps(app, LABELS), expectedBootstraps(LABELS));
    // Events reach the new pages: one listens, another emits.
    await app.control.eval(
      "capture_toolbar",
      `window.__got = [];
       const b = window.__LQ_BRIDGE__;
       const id = b.callback((e) => window.__got.push(e.payload));
       await b.invoke("plugin:event|listen", { event: "e2e-back", target: { kind: "Any" }, handler: id });
       return true;`,
    );
    await app.control.eval(
      "main",
      `await window.__LQ_BRIDGE__.invoke("plugin:event|emit", { event: "e2e-back", payload: 1 });
       return true;`,
    );
    await waitFor("the event in capture_toolbar", async () =>
      (await app.control.eval("capture_toolbar", "return window.__got")).includes(1),
    );
    assert.match(
      logText(app),
      /\[ERROR\] web process ended \(crashed\); loading the pages of capture_toolbar, main, overlay again/,
    );
    assert.equal(app.child.exitCode, null, "the core still runs");
  } finally {
    await app.stop();
    app.home.remove();
    for (const socket of held) socket.destroy();
    await new Promise((resolve) => site.close(resolve));
  }
});

test("a page that stops answering has its web process ended and its pages loaded again; one busy for a while is left alone", async () => {
  // The core asks each page for a trivial answer now and then; 6 s without one is the limit.
  const app = await startApp({ env: { LQ_TEST_UNRESPONSIVE_LIMIT_MS: "6000" } });
  const busy = (ms) =>
    app.control.eval(
      "main",
      `const end = Date.now() + ${ms}; while (Date.now() < end) {} return true;`,
    );
  try {
    await waitForPages(app);
    const [before] = webProcesses(app.child.pid);
    for (const label of LABELS) await app.control.eval(label, "window.__old = true; return true");

    assert.equal(await busy(4000), true);
    // The core itself stopped past the limit (a debugger, a machine swapping): the page's
    // answer waited on the core, not the other way round.
    process.kill(app.child.pid, "SIGSTOP");
    await sleep(9000);
    process.kill(app.child.pid, "SIGCONT");
    assert.equal(await app.control.eval("main", "return window.__old === true"), true);
    await sleep(3000);
    assert.equal(webProcesses(app.child.pid)[0].pid, before.pid);
    assert.doesNotMatch(logText(app), /has not answered/);

    // A page stuck for good, as one whose media player deadlocked its thread.
    const stuck = busy(10 * 60 * 1000).catch((error) => String(error));
    await waitForPages(app, "!window.__old");
    const after = webProcesses(app.child.pid);
    assert.equal(after.length, 1);
    assert.notEqual(after[0].pid, before.pid);
    assert.match(await stuck, /eval/);
    assert.match(
      logText(app),
      /\[ERROR\] the page of \w+ has not answered for \d+ ms; its web process is ended/,
    );
    assert.match(logText(app), /web process ended \(was terminated\); loading the pages of/);
    assert.deepEqual(await bootstraps(app, LABELS), expectedBootstraps(LABELS));
    assert.equal(app.child.exitCode, null, "the core still runs");
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("a recording runs on while the web process is killed, and the page loaded again stops it with its files whole", async () => {
  const app = await startApp({
    env: {
      LQ_FRAME_SOURCE: "synthetic:1280x720",
      LQ_ENCODER: "counting",
      LQ_AUDIO_CAPTURE: "fake",
      LQ_INPUT_HOOKS: "fake",
    },
  });
  try {
    await waitForPages(app);
    const folder = join(app.home.dir, "rec");
    const invoke = (cmd, args = {}) =>
      app.control.eval(
        "main",
        `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
      );
    await invoke("start_recording", { target: "screen", videoOutputDir: folder });
    await waitFor("frames going out", async () => (await app.control.request("recorder")).sent > 5);
    for (const label of LABELS) await app.control.eval(label, "window.__old = true; return true");

    const [before] = webProcesses(app.child.pid);
    process.kill(before.pid, "SIGKILL");
    const atKill = (await app.control.request("recorder")).sent;
    await waitForPages(app, "!window.__old");
    // Frames went on being recorded while the pages were down and loading.
    await waitFor("frames after the pages came back", async () => {
      const recorder = await app.control.request("recorder");
      return recorder.sent > atKill + 10;
    });
    await app.control.request("inject_input", {
      event: { type: "click", button: "Left", pressed: true },
    });
    await invoke("stop_recording");
    await waitFor(
      "the recorder idle",
      async () => (await app.control.request("recorder")).phase === "idle",
    );

    const names = readdirSync(folder);
    const video = names.find((n) => /^recording_.*\.mp4$/.test(n));
    const tracking = names.find((n) => /^tracking_.*\.json$/.test(n));
    assert.ok(video && tracking, names.join(", "));
    assert.ok(!names.some((n) => n.endsWith(".part")), names.join(", "));
    const counted = JSON.parse(readFileSync(join(folder, video), "utf8"));
    assert.ok(counted.frames > atKill + 10, JSON.stringify(counted));
    assert.equal(counted.wrongSize, 0);
    const events = JSON.parse(readFileSync(join(folder, tracking), "utf8")).events;
    assert.deepEqual(
      events.map((e) => e.type),
      ["click"],
    );
    assert.match(logText(app), /web process ended \(crashed\); loading the pages of/);
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("a web process that keeps ending is started again three times, then the pages stay down and the core runs on", async () => {
  const app = await startApp();
  try {
    await waitForPages(app);
    const killed = new Set();
    for (let round = 1; round <= 4; round++) {
      // The new process is there once main's page answers from it.
      const fresh = await waitFor(`the web process of round ${round}`, async () => {
        await app.control.eval("main", "return true");
        const list = webProcesses(app.child.pid).filter((p) => !killed.has(p.pid));
        return list.length ? list : null;
      });
      for (const { pid } of fresh) {
        killed.add(pid);
        process.kill(pid, "SIGKILL");
      }
    }
    await waitFor("the core to give up", () => /are not loaded again/.test(logText(app)));
    const log = logText(app);
    assert.equal(log.match(/web process ended \(crashed\); loading the pages of/g)?.length, 3, log);
    assert.match(
      log,
      /\[ERROR\] web process ended \(crashed\), 4 times within 60 s; the pages of capture_toolbar, main, overlay are not loaded again/,
    );
    assert.deepEqual(webProcesses(app.child.pid), []);
    await assert.rejects(app.control.eval("main", "return true"), /web process has ended/);
    assert.equal(Object.keys(await app.control.windows()).length, 3, "the core still answers");
  } finally {
    await app.stop();
    app.home.remove();
  }
});
