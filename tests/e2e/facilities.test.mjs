// Dialogs, HTTP and global shortcuts through the bridge, against a loopback HTTPS server that
// stands in for the maker's site and a second X client that holds a key.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import { createConnection, createServer as createTcpServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sleep, startApp, waitFor } from "./harness.mjs";
import { ALT, CONTROL, LOCK, startGrabber } from "./key_grabber.mjs";

const TOTAL_TIMEOUT_MS = 1500;

let app;
let dir;
let origin;
const servers = [];
let front;
let answers;
// The loopback site: what it was asked, and where new connections go: "pass" to the site,
// "stall" nowhere (they hang before TLS), "wrong-name" and "untrusted" to servers whose
// certificate must be refused.
const seen = [];
let frontMode = "pass";
const held = [];

const bigBody = Buffer.from(Array.from({ length: 200_000 }, (_, i) => (i * 7) % 256));

function serve(req, res) {
  seen.push({ url: req.url, accept: req.headers.accept, method: req.method });
  // Every connection is used once, so that each request opens (and times) its own.
  res.setHeader("Connection", "close");
  const path = req.url.split("?")[0];
  if (path === "/version.json") {
    res.setHeader("Content-Type", "application/json");
    res.end(JSON.stringify({ version: "9.9.9", notes: "Faster exports" }));
  } else if (path === "/echo") {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => res.end(Buffer.concat(chunks)));
  } else if (path === "/big.bin") {
    res.end(bigBody);
  } else if (path === "/to-version") {
    res.writeHead(302, { Location: "/version.json?via=redirect" }).end();
  } else if (path === "/to-foreign") {
    res.writeHead(302, { Location: "https://evil.example/version.json" }).end();
  } else if (path === "/to-plain-http") {
    res.writeHead(301, { Location: origin.replace("https:", "http:") + "/version.json" }).end();
  } else if (path === "/loop") {
    res.writeHead(307, { Location: "/loop" }).end();
  } else if (path === "/slow") {
    // Never answers; the client's time-out ends it.
  } else {
    res.writeHead(404).end("missing");
  }
}

function listen(server) {
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server.address().port)),
  );
}

function makeCertificate(name, host) {
  const key = join(dir, `${name}-key.pem`);
  const cert = join(dir, `${name}-cert.pem`);
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "rsa:2048",
      "-nodes",
      "-days",
      "2",
      "-keyout",
      key,
      "-out",
      cert,
    ].concat(["-subj", `/CN=${host}`, "-addext", `subjectAltName=DNS:${host}`]),
    { stdio: "ignore" },
  );
  return { key: readFileSync(key), cert: readFileSync(cert) };
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "lq-facilities-"));
  // The site's certificate and one for another name are trusted for the run; a third, also
  // for localhost, is not.
  const site = makeCertificate("site", "localhost");
  const otherName = makeCertificate("other-name", "elsewhere.test");
  const untrusted = makeCertificate("untrusted", "localhost");
  const trusted = join(dir, "trusted.pem");
  writeFileSync(trusted, Buffer.concat([site.cert, otherName.cert]));
  const ports = {};
  for (const [mode, pair] of [
    ["pass", site],
    ["wrong-name", otherName],
    ["untrusted", untrusted],
  ]) {
    const server = createHttpsServer(pair, serve);
    servers.push(server);
    ports[mode] = await listen(server);
  }
  // The program talks to this front, which passes each new connection on to the server of
  // the current mode, or holds it unanswered.
  front = createTcpServer((socket) => {
    if (frontMode === "stall") {
      held.push(socket);
      return;
    }
    const upstream = createConnection(ports[frontMode], "127.0.0.1");
    socket.pipe(upstream).pipe(socket);
    socket.on("error", () => upstream.destroy());
    upstream.on("error", () => socket.destroy());
  });
  origin = `https://localhost:${await listen(front)}`;

  answers = join(dir, "answers.json");
  writeFileSync(answers, JSON.stringify(["/tmp/lq-shot-folder", "Save", true, null]));
  app = await startApp({
    env: {
      LQ_TEST_DIALOG_ANSWERS: answers,
      LQ_TEST_CA_FILE: trusted,
      LQ_TEST_MAKER_ORIGIN: origin,
      LQ_TEST_HTTP_TIMEOUT_MS: String(TOTAL_TIMEOUT_MS),
    },
  });
  await waitFor("the main page", () =>
    app.control.eval("main", "return !!window.__LQ_BRIDGE__ && document.readyState === 'complete'"),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  for (const s of held) s.destroy();
  for (const server of servers) {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
  await new Promise((resolve) => (front ? front.close(resolve) : resolve()));
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Runs calls in a window: {ok, value} or {ok: false, error} for each.
const calls = (label, list) => app.control.invokeAll(label, list);

// The page side of one request, as the UI's httpFetch makes it: create, send, read the body.
const PAGE_FETCH = `
  const pageFetch = async (url, config = {}) => {
    const b = window.__LQ_BRIDGE__;
    const t0 = performance.now();
    try {
      const rid = await b.invoke("plugin:http|fetch", {
        clientConfig: { method: "GET", url, headers: [["Accept", "application/json"]], ...config },
      });
      const head = await b.invoke("plugin:http|fetch_send", { rid });
      const body = new Uint8Array(await b.invoke("plugin:http|fetch_read_body", { rid: head.rid }));
      const rest = await b.invoke("plugin:http|fetch_read_body", { rid: head.rid });
      const after = await b.invoke("plugin:http|fetch_read_body", { rid: head.rid }).catch((e) => e);
      let sum = 0;
      for (const x of body) sum = (sum * 31 + x) % 1000000007;
      return {
        ok: true, status: head.status, statusText: head.statusText, url: head.url,
        contentType: head.headers.find(([k]) => k.toLowerCase() === "content-type")?.[1] ?? null,
        text: body.length < 1000 ? new TextDecoder().decode(body) : null,
        length: body.length, sum, rest: rest.length, after, bodyRid: head.rid,
        ms: performance.now() - t0,
      };
    } catch (error) {
      return { ok: false, error, ms: performance.now() - t0 };
    }
  };`;

function fetchInPage(url, config = {}) {
  return app.control.eval(
    "main",
    `${PAGE_FETCH} return await pageFetch(${JSON.stringify(url)}, ${JSON.stringify(config)});`,
  );
}

function checksum(bytes) {
  let sum = 0;
  for (const x of bytes) sum = (sum * 31 + x) % 1000000007;
  return sum;
}

test("dialogs answer from the script in order and log each request", async () => {
  const out = await calls("main", [
    ["plugin:dialog|open", { options: { title: "Select Screenshot Folder", directory: true } }],
    [
      "plugin:dialog|message",
      {
        message: "Save changes to the project?",
        title: "Unsaved changes",
        kind: "warning",
        buttons: { yes: "Save", no: "Don't save", cancel: "Cancel" },
      },
    ],
    ["plugin:dialog|ask", { message: "Consolidate the media?", title: "Consolidate" }],
    [
      "plugin:dialog|save",
      {
        options: {
          title: "Export",
          defaultPath: "exported_video.mp4",
          filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
        },
      },
    ],
    ["plugin:dialog|confirm", { message: "One more?" }],
    ["plugin:dialog|message", { title: "no message" }],
  ]);
  assert.deepEqual(out, [
    { ok: true, value: "/tmp/lq-shot-folder" },
    { ok: true, value: "Save" },
    { ok: true, value: true },
    { ok: true, value: null },
    { ok: false, error: "no scripted dialog answer left for a confirm dialog" },
    {
      ok: false,
      error:
        "invalid args `message` for command `message`: command message missing required key message",
    },
  ]);
  const log = readFileSync(answers + ".log", "utf8")
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line));
  assert.deepEqual(
    log.map((r) => [r.kind, r.options.title ?? null]),
    [
      ["open", "Select Screenshot Folder"],
      ["message", "Unsaved changes"],
      ["ask", "Consolidate"],
      ["save", "Export"],
      ["confirm", null],
    ],
  );
  assert.equal(log[0].options.directory, true);
  assert.deepEqual(log[1].options.buttons, { yes: "Save", no: "Don't save", cancel: "Cancel" });
  assert.deepEqual(log[3].options.filters, [{ name: "MP4 Video", extensions: ["mp4"] }]);
});

test("the maker's site answers; its JSON and a large body arrive whole", async () => {
  const before = seen.length;
  const r = await fetchInPage(`${origin}/version.json?t=1718000000000`);
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal(r.status, 200);
  assert.equal(r.statusText, "OK");
  assert.equal(r.url, `${origin}/version.json?t=1718000000000`);
  assert.equal(r.contentType, "application/json");
  assert.deepEqual(JSON.parse(r.text), { version: "9.9.9", notes: "Faster exports" });
  assert.equal(r.rest, 0, "a second read of the body is empty");
  assert.equal(r.after, `resource id ${r.bodyRid} is invalid`, "and then the body is gone");
  assert.deepEqual(seen.slice(before), [
    { url: "/version.json?t=1718000000000", accept: "application/json", method: "GET" },
  ]);

  const big = await fetchInPage(`${origin}/big.bin`);
  assert.equal(big.ok, true, JSON.stringify(big));
  assert.equal(big.length, bigBody.length);
  assert.equal(big.sum, checksum(bigBody));

  // A request body, long enough to travel as raw bytes on the bridge.
  const sent = Array.from({ length: 300 }, (_, i) => (i * 13) % 256);
  const echo = await fetchInPage(`${origin}/echo`, {
    method: "post",
    headers: [["Content-Type", "application/octet-stream"]],
    data: sent,
  });
  assert.equal(echo.ok, true, JSON.stringify(echo));
  assert.deepEqual([echo.length, echo.sum], [sent.length, checksum(sent)]);
  assert.equal(seen.at(-1).method, "POST");

  const missing = await fetchInPage(`${origin}/nothing-here`);
  assert.equal(missing.status, 404);
  assert.equal(missing.text, "missing");
});

test("URLs off the maker's site are refused before anything is sent", async () => {
  const before = seen.length;
  const port = new URL(origin).port;
  for (const url of [
    "https://example.com/version.json",
    `http://localhost:${port}/version.json`,
    `https://127.0.0.1:${port}/version.json`,
    `https://localhost:${port}@example.com/version.json`,
    "https://lumaquill.app/version.json", // the built-in site is replaced in test runs
  ]) {
    const r = await fetchInPage(url);
    assert.deepEqual(
      { ok: r.ok, error: r.error },
      { ok: false, error: `url not allowed on the configured scope: ${url}` },
    );
  }
  assert.equal(seen.length, before);
});

test("redirects are followed on the site and refused off it", async () => {
  const same = await fetchInPage(`${origin}/to-version`);
  assert.equal(same.ok, true, JSON.stringify(same));
  assert.equal(same.url, `${origin}/version.json?via=redirect`);
  assert.equal(JSON.parse(same.text).version, "9.9.9");

  const foreign = await fetchInPage(`${origin}/to-foreign`);
  assert.deepEqual(
    { ok: foreign.ok, error: foreign.error },
    {
      ok: false,
      error: "url not allowed on the configured scope: https://evil.example/version.json",
    },
  );
  const plain = await fetchInPage(`${origin}/to-plain-http`);
  assert.equal(
    plain.error,
    `url not allowed on the configured scope: ${origin.replace("https:", "http:")}/version.json`,
  );

  const loop = await fetchInPage(`${origin}/loop`, { maxRedirections: 3 });
  assert.equal(loop.error, `too many redirects (more than 3) for url (${origin}/loop)`);
  const before = seen.length;
  const unfollowed = await fetchInPage(`${origin}/to-foreign`, { maxRedirections: 0 });
  assert.equal(unfollowed.status, 302);
  assert.equal(seen.length, before + 1);
});

test("only the test CA's certificates for the right name are accepted", async () => {
  const before = seen.length;
  for (const mode of ["wrong-name", "untrusted"]) {
    frontMode = mode;
    try {
      const r = await fetchInPage(`${origin}/version.json`);
      assert.equal(r.ok, false, mode);
      assert.match(
        r.error,
        /^error sending request for url \(https:\/\/localhost:\d+\/version\.json\): ./,
      );
    } finally {
      frontMode = "pass";
    }
  }
  assert.equal(seen.length, before, "no request reached a refused server");
});

test("a request that gets no answer times out while others go on", async () => {
  const r = await app.control.eval(
    "main",
    `${PAGE_FETCH}
     const t0 = performance.now();
     const slow = pageFetch(${JSON.stringify(`${origin}/slow`)});
     const fast = await pageFetch(${JSON.stringify(`${origin}/version.json`)});
     const fastAt = performance.now() - t0;
     return { fast, fastAt, slow: await slow };`,
  );
  assert.equal(r.fast.ok, true, JSON.stringify(r.fast));
  assert.ok(r.fastAt < r.slow.ms, "the quick request finished first");
  assert.equal(r.slow.ok, false);
  assert.equal(
    r.slow.error,
    `request timed out after ${TOTAL_TIMEOUT_MS} ms for url (${origin}/slow)`,
  );
  assert.ok(
    r.slow.ms >= TOTAL_TIMEOUT_MS - 100 && r.slow.ms < TOTAL_TIMEOUT_MS + 3000,
    `${r.slow.ms}`,
  );
});

test("a connection that never comes up ends at the connect time-out", async () => {
  frontMode = "stall";
  try {
    const r = await fetchInPage(`${origin}/version.json`, { connectTimeout: 300 });
    assert.equal(r.error, `connect timed out after 300 ms for url (${origin}/version.json)`);
    assert.ok(r.ms < TOTAL_TIMEOUT_MS, `${r.ms}`);
  } finally {
    frontMode = "pass";
  }
  const again = await fetchInPage(`${origin}/version.json`, { connectTimeout: 2000 });
  assert.equal(again.ok, true, JSON.stringify(again));
});

test("a pending request is cancelled, and a body can be dropped unread", async () => {
  const slowSeen = () => seen.filter((s) => s.url === "/slow").length;
  const asked = slowSeen();
  await app.control.eval(
    "main",
    `const b = window.__LQ_BRIDGE__;
     const config = { clientConfig: { method: "GET", url: ${JSON.stringify(`${origin}/slow`)}, headers: [] } };
     const rid = await b.invoke("plugin:http|fetch", config);
     const t0 = performance.now();
     const sent = b.invoke("plugin:http|fetch_send", { rid }).then(() => "answered", (e) => e);
     window.__lqSlow = { rid, t0, sent };
     return true;`,
  );
  // Cancelled once it is really under way: the site has it and will not answer.
  await waitFor("the request at the site", () => slowSeen() > asked, { interval: 10 });
  const r = await app.control.eval(
    "main",
    `const b = window.__LQ_BRIDGE__;
     const config = (url) => ({ clientConfig: { method: "GET", url, headers: [] } });
     const { rid, t0, sent } = window.__lqSlow;
     await b.invoke("plugin:http|fetch_cancel", { rid });
     const cancelled = await sent;
     const ms = performance.now() - t0;

     const big = await b.invoke("plugin:http|fetch", config(${JSON.stringify(`${origin}/big.bin`)}));
     const head = await b.invoke("plugin:http|fetch_send", { rid: big });
     await b.invoke("plugin:http|fetch_cancel_body", { rid: head.rid });
     const dropped = await b.invoke("plugin:http|fetch_read_body", { rid: head.rid }).catch((e) => e);
     const unknown = await b.invoke("plugin:http|fetch_send", { rid: 1e9 }).catch((e) => e);
     return { cancelled, ms, dropped, unknown, bodyRid: head.rid };`,
  );
  assert.deepEqual(
    { cancelled: r.cancelled, dropped: r.dropped, unknown: r.unknown },
    {
      cancelled: "request canceled",
      dropped: `resource id ${r.bodyRid} is invalid`,
      unknown: "resource id 1000000000 is invalid",
    },
  );
  assert.ok(r.ms < TOTAL_TIMEOUT_MS, `cancelled before the time-out (${r.ms} ms)`);
});

test("without scripted answers real dialogs open, modal and without blocking the program", async () => {
  const plain = await startApp();
  try {
    await waitFor("the main page", () =>
      plain.control.eval(
        "main",
        "return !!window.__LQ_BRIDGE__ && document.readyState === 'complete'",
      ),
    );
    const mainXid = (await plain.control.windows()).main.xid;
    const ask = (cmd, args) =>
      plain.control.eval(
        "main",
        `window.__answer = undefined;
         window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})
           .then((v) => (window.__answer = { ok: true, v }), (e) => (window.__answer = { ok: false, e }));
         return true;`,
      );
    const answer = () =>
      waitFor("the dialog's answer", () =>
        plain.control.eval("main", "return window.__answer ?? null"),
      );
    const closeWithEscape = (title) => {
      const id = execFileSync("xdotool", ["search", "--sync", "--name", title], {
        encoding: "utf8",
      })
        .trim()
        .split("\n")
        .pop();
      // Modal and transient for the calling window.
      const props = execFileSync("xprop", ["-id", id, "WM_TRANSIENT_FOR", "_NET_WM_STATE"], {
        encoding: "utf8",
      });
      assert.match(
        props,
        new RegExp(`WM_TRANSIENT_FOR\\(WINDOW\\): window id # 0x0*${mainXid.toString(16)}\\b`),
      );
      assert.match(props, /_NET_WM_STATE_MODAL/);
      execFileSync("xdotool", ["windowfocus", "--sync", id]);
      execFileSync("xdotool", ["key", "Escape"]);
    };

    await ask("plugin:dialog|message", {
      message: "Save changes to the project?",
      title: "Unsaved changes e2e",
      buttons: { yes: "Save", no: "Don't save", cancel: "Cancel" },
    });
    // The dialog is up and the program still answers.
    assert.equal(
      await plain.control.eval(
        "main",
        `return await window.__LQ_BRIDGE__.invoke("plugin:app|name")`,
      ),
      "Lumaquill",
    );
    closeWithEscape("Unsaved changes e2e");
    assert.deepEqual(await answer(), { ok: true, v: "Cancel" });

    await ask("plugin:dialog|ask", { message: "Consolidate?", title: "Ask e2e" });
    closeWithEscape("Ask e2e");
    assert.deepEqual(await answer(), { ok: true, v: false });

    await ask("plugin:dialog|open", { options: { title: "Open e2e", multiple: true } });
    closeWithEscape("Open e2e");
    assert.deepEqual(await answer(), { ok: true, v: null });
  } finally {
    await plain.stop();
    plain.home.remove();
  }
});

// Alt+F12 marks the end of a key sequence: the page holds it with the same handler while the
// keys are pressed, and X delivers the presses in order, so once the mark's release is in,
// every event the keys set off is in too.
const MARK = "Alt+F12";
const shortcutEvents = () =>
  app.control.eval("main", `return window.__shortcuts.filter((e) => e.shortcut !== "${MARK}")`);

let shortcutHandler;
const xdotool = (...args) => execFileSync("xdotool", args);

async function pressThenMark(press) {
  const marks = () =>
    app.control.eval(
      "main",
      `return window.__shortcuts.filter((e) => e.shortcut === "${MARK}" && e.state === "Released").length`,
    );
  const before = await marks();
  assert.deepEqual(
    await calls("main", [
      ["plugin:global-shortcut|register", { shortcuts: [MARK], handler: shortcutHandler }],
    ]),
    [{ ok: true, value: null }],
  );
  await press();
  xdotool("key", "alt+F12");
  await waitFor("the mark", async () => (await marks()) > before);
  await calls("main", [["plugin:global-shortcut|unregister", { shortcuts: [MARK] }]]);
}

test("a global shortcut gives one press and one release, and is held once", async () => {
  // The settings store registers the default shortcuts (Shift+F9 among them) at start-up;
  // wait for that before taking the combination over, so the two cannot interleave.
  await waitFor("the default shortcuts", () =>
    app.control.eval(
      "main",
      `return await window.__LQ_BRIDGE__.invoke("plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" });`,
    ),
  );
  shortcutHandler = await app.control.eval(
    "main",
    `window.__shortcuts = [];
     const b = window.__LQ_BRIDGE__;
     await b.invoke("plugin:global-shortcut|unregister_all", {});
     const handler = b.callback((e) => window.__shortcuts.push(e));
     await b.invoke("plugin:global-shortcut|register", { shortcuts: ["Shift+F9"], handler });
     return handler;`,
  );
  await pressThenMark(() => xdotool("key", "shift+F9"));
  const events = await shortcutEvents();
  assert.equal(events.length, 2, JSON.stringify(events));
  assert.equal(typeof events[0].id, "number");
  assert.deepEqual(events, [
    { shortcut: "Shift+F9", id: events[0].id, state: "Pressed" },
    { shortcut: "Shift+F9", id: events[0].id, state: "Released" },
  ]);

  // A long press: repeats of the key give no further presses.
  await pressThenMark(async () => {
    xdotool("keydown", "shift+F9");
    await sleep(900); // held as long as a user might
    xdotool("keyup", "shift+F9");
  });
  assert.deepEqual(
    (await shortcutEvents()).slice(2).map((e) => e.state),
    ["Pressed", "Released"],
  );

  const out = await calls("main", [
    ["plugin:global-shortcut|register", { shortcuts: ["Shift+F9"], handler: 999 }],
    ["plugin:global-shortcut|register", { shortcuts: ["shift+f9"], handler: 999 }],
    ["plugin:global-shortcut|register", { shortcuts: ["Shift+Nope"], handler: 999 }],
    ["plugin:global-shortcut|register", { shortcuts: ["Shift+"], handler: 999 }],
    ["plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" }],
    ["plugin:global-shortcut|is_registered", { shortcut: "SHIFT+F9" }],
    ["plugin:global-shortcut|is_registered", { shortcut: "Shift+F10" }],
    ["plugin:global-shortcut|is_registered", { shortcut: "Shift+Nope" }],
    ["plugin:global-shortcut|unregister_all", {}],
    ["plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" }],
  ]);
  assert.deepEqual(out, [
    { ok: false, error: "shortcut Shift+F9 is already registered" },
    { ok: false, error: "shortcut shift+f9 is already registered" },
    { ok: false, error: "invalid accelerator Shift+Nope" },
    { ok: false, error: "invalid accelerator Shift+" },
    { ok: true, value: true },
    { ok: true, value: true },
    { ok: true, value: false },
    { ok: false, error: "invalid accelerator Shift+Nope" },
    { ok: true, value: null },
    { ok: true, value: false },
  ]);
  await pressThenMark(() => xdotool("key", "shift+F9"));
  assert.equal((await shortcutEvents()).length, 4, "nothing after unregistering");
});

test("a combination another client holds is refused, and nothing of the request stays", async () => {
  const grabber = startGrabber();
  try {
    assert.equal(await grabber.ready, "ready");
    // The other client holds Ctrl+Alt+F10 only with Caps Lock on: our first grab of the four
    // lock variants succeeds, the second fails and the first must be undone.
    assert.equal(await grabber.ask(`grab F10 ${CONTROL | ALT | LOCK}`), "ok");
    const out = await calls("main", [
      [
        "plugin:global-shortcut|register",
        { shortcuts: ["Alt+F11", "Control+Alt+F10"], handler: 1 },
      ],
      ["plugin:global-shortcut|is_registered", { shortcut: "Alt+F11" }],
      ["plugin:global-shortcut|is_registered", { shortcut: "Control+Alt+F10" }],
    ]);
    assert.deepEqual(out, [
      { ok: false, error: "Control+Alt+F10: grabbed by another client" },
      { ok: true, value: false },
      { ok: true, value: false },
    ]);
    // Free again: the other client can take what the refused request had grabbed on the way.
    assert.equal(await grabber.ask(`grab F10 ${CONTROL | ALT}`), "ok");
    assert.equal(await grabber.ask(`grab F11 ${ALT}`), "ok");
    assert.equal(await grabber.ask(`ungrab F11 ${ALT}`), "ok");
    // ... and we can take a combination once it is let go.
    const later = await calls("main", [
      ["plugin:global-shortcut|register", { shortcuts: ["Alt+F11"], handler: 1 }],
      ["plugin:global-shortcut|is_registered", { shortcut: "Alt+F11" }],
      ["plugin:global-shortcut|unregister", { shortcuts: ["Alt+F11"] }],
      ["plugin:global-shortcut|is_registered", { shortcut: "Alt+F11" }],
    ]);
    assert.deepEqual(later, [
      { ok: true, value: null },
      { ok: true, value: true },
      { ok: true, value: null },
      { ok: true, value: false },
    ]);
  } finally {
    grabber.stop();
  }
});
