import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, symlinkSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor, waitForView, x11 } from "./harness.mjs";

let app;

before(async () => {
  app = await startApp();
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

const expected = {
  main: {
    title: "Lumaquill",
    width: 1280,
    height: 800,
    mapped: true,
    keepAbove: false,
    skipTaskbar: false,
    resizable: true,
  },
  overlay: {
    title: "Lumaquill Overlay",
    width: 200,
    height: 200,
    mapped: false,
    keepAbove: true,
    skipTaskbar: true,
    resizable: false,
  },
  capture_toolbar: {
    title: "Lumaquill Capture",
    width: 800,
    height: 80,
    mapped: false,
    keepAbove: true,
    skipTaskbar: true,
    resizable: false,
  },
};

test("the three configured windows exist with their settings and only main is mapped", async () => {
  const windows = await app.control.windows();
  assert.deepEqual(Object.keys(windows).sort(), ["capture_toolbar", "main", "overlay"]);
  for (const [label, want] of Object.entries(expected)) {
    const w = windows[label];
    for (const [key, value] of Object.entries(want)) assert.equal(w[key], value, `${label}.${key}`);
    assert.equal(w.decorated, false, `${label} is frameless`);
    assert.equal(w.transparent, true, `${label} has an alpha visual`);

    // The same facts as the X server sees them, from outside the process.
    const id = String(w.xid);
    const info = x11("xwininfo", ["-id", id]);
    assert.match(info, want.mapped ? /Map State: IsViewable/ : /Map State: IsUnMapped/, label);
    assert.match(info, /Depth: 32/, `${label} depth`);
    const props = x11("xprop", ["-id", id, "WM_NAME", "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS"]);
    assert.match(props, new RegExp(`WM_NAME\\(\\w+\\) = "${want.title}"`), `${label} title`);
    assert.match(
      props,
      /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/,
      `${label} undecorated`,
    );
  }
  const mainHints = x11("xprop", ["-id", String(windows.main.xid), "WM_NORMAL_HINTS"]);
  assert.match(mainHints, /program specified minimum size: 1280 by 750/);
  const toolbarHints = x11("xprop", [
    "-id",
    String(windows.capture_toolbar.xid),
    "WM_NORMAL_HINTS",
  ]);
  // GTK writes the fixed-size hints of a window that cannot be resized when it is first shown.
  assert.match(toolbarHints, /program specified size: 800 by 80/);
});

test("every window loads the UI from the app protocol and picks its view", async () => {
  const mounted = await app.control.eval(
    "main",
    `const root = document.querySelector('#app [data-lq-view="main"]');
     return { view: root?.dataset.lqView, logo: !!root?.querySelector('svg'),
              font: getComputedStyle(document.body).fontFamily, secure: isSecureContext,
              origin: location.origin, title: document.title };`,
  );
  assert.deepEqual(
    { ...mounted, font: mounted.font.includes("Geist Mono") },
    {
      view: "main",
      logo: true,
      font: true,
      secure: true,
      origin: "lumaquill://localhost",
      title: "Lumaquill",
    },
  );
  // "/" answers with index.html too.
  await waitForView(app, "capture_toolbar");
  const windows = await app.control.windows();
  assert.equal(windows.capture_toolbar.uri, "lumaquill://localhost/");
});

test("the page is served with the policy and inline scripts do not run", async () => {
  const result = await app.control.eval(
    "main",
    `window.__inline = 0;
     const s = document.createElement("script");
     s.textContent = "window.__inline = 1";
     document.head.appendChild(s);
     const page = await fetch("/index.html");
     const css = [...document.querySelectorAll('link[rel=stylesheet]')][0].href;
     const style = await fetch(css);
     const route = await (await fetch("/some/route/of/the/ui")).text();
     return { inline: window.__inline, policy: page.headers.get("content-security-policy"),
              pageType: page.headers.get("content-type"), cssType: style.headers.get("content-type"),
              cssPolicy: style.headers.get("content-security-policy"),
              fallback: route.includes('<div id="app">') };`,
  );
  assert.equal(result.inline, 0);
  assert.equal(result.pageType, "text/html");
  assert.equal(result.cssType, "text/css");
  assert.equal(result.cssPolicy, null);
  assert.equal(result.fallback, true);
  assert.match(
    result.policy,
    /^default-src 'self'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='; style-src 'self' 'unsafe-inline'; /,
  );
  // The media server's own origin, port and all: media elements play from it and the page reads
  // large files in ranges from it.
  const media = await app.control.eval(
    "main",
    `return new URL(window.__LQ_BRIDGE__.mediaUrl("/x")).origin;`,
  );
  assert.match(media, /^http:\/\/127\.0\.0\.1:\d+$/);
  for (const directive of [
    `media-src 'self' asset: asset://localhost blob: ${media}; `,
    `connect-src 'self' blob: data: ipc: ipc://localhost asset: asset://localhost ${media}; `,
  ]) {
    assert.ok(result.policy.includes(directive), result.policy);
  }
  // Another loopback port is not the media server's: the policy refuses it.
  const refused = await app.control.eval(
    "main",
    `const port = Number(new URL(window.__LQ_BRIDGE__.mediaUrl("/x")).port);
     const seen = new Promise((resolve) => document.addEventListener("securitypolicyviolation",
       (e) => resolve(e.violatedDirective), { once: true }));
     await fetch("http://127.0.0.1:" + (port === 65535 ? 1 : port + 1) + "/").catch(() => {});
     return await Promise.race([seen, new Promise((r) => setTimeout(r, 5000, "no violation"))]);`,
  );
  assert.match(refused, /^connect-src/);
  assert.match(result.policy, /frame-ancestors 'none'$/);
});

test("the asset protocol serves local files by range and refuses protected folders", async () => {
  const home = app.home.env.HOME;
  const media = join(app.home.dir, "media");
  mkdirSync(media);
  writeFileSync(join(media, "clip.mp4"), Buffer.from("0123456789abcdef"));
  mkdirSync(join(home, ".ssh"));
  writeFileSync(join(home, ".ssh", "id_ed25519"), "secret");
  symlinkSync(join(home, ".ssh", "id_ed25519"), join(media, "innocent.txt"));

  const url = (p) => `asset://localhost/${encodeURIComponent(p)}`;
  const result = await app.control.eval(
    "main",
    `const get = async (u, init) => { try { const r = await fetch(u, init);
       return { status: r.status, type: r.headers.get("content-type"), range: r.headers.get("content-range"),
                body: init?.method === "HEAD" ? "" : await r.text() }; } catch (e) { return { error: String(e) }; } };
     return {
       whole: await get(${JSON.stringify(url(join(media, "clip.mp4")))}),
       part: await get(${JSON.stringify(url(join(media, "clip.mp4")))}, { headers: { Range: "bytes=2-5" } }),
       head: await get(${JSON.stringify(url(join(media, "clip.mp4")))}, { method: "HEAD" }),
       ssh: await get(${JSON.stringify(url(join(home, ".ssh", "id_ed25519")))}),
       dotdot: await get(${JSON.stringify(url(join(media, "..", "home", ".ssh", "id_ed25519")))}),
       link: await get(${JSON.stringify(url(join(media, "innocent.txt")))}),
       missing: await get(${JSON.stringify(url(join(media, "nope.mp4")))}),
     };`,
  );
  assert.deepEqual(result.whole, {
    status: 200,
    type: "video/mp4",
    range: null,
    body: "0123456789abcdef",
  });
  assert.deepEqual(result.part, {
    status: 206,
    type: "video/mp4",
    range: "bytes 2-5/16",
    body: "2345",
  });
  assert.equal(result.head.status, 200);
  for (const refused of ["ssh", "dotdot", "link"]) {
    assert.equal(result[refused].status, 403, refused);
    assert.doesNotMatch(result[refused].body, /secret/, refused);
  }
  assert.equal(result.missing.status, 404);
});

test("a local file rewritten under the same URL is read again by the next page to load it", async () => {
  // The engine's memory cache keeps the UI's files between pages; a local file's answer is
  // never kept, so a picture saved again over the old one shows as it is now.
  const folder = join(app.home.dir, "pictures");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "shot.svg");
  const picture = (width) =>
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="1"></svg>`;
  const url = JSON.stringify(`asset://localhost/${encodeURIComponent(file)}`);
  // Each read is made by a document of its own (a blank frame's), as another page's would be.
  const widthInNewPage = () =>
    app.control.eval(
      "main",
      `const frame = document.createElement("iframe");
       frame.style.display = "none";
       document.body.append(frame);
       try {
         const img = frame.contentDocument.createElement("img");
         await new Promise((resolve, reject) => {
           img.onload = resolve;
           img.onerror = () => reject(new Error("the picture did not load"));
           img.src = ${url};
         });
         return img.naturalWidth;
       } finally {
         frame.remove();
       }`,
    );
  writeFileSync(file, picture(3));
  assert.equal(await widthInNewPage(), 3);
  writeFileSync(file, picture(5));
  assert.equal(await widthInNewPage(), 5);
});

test("start-up is logged to the log folder", async () => {
  const log = join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "logs", "Lumaquill.log");
  await waitFor("the log file", () => existsSync(log));
  const text = readFileSync(log, "utf8");
  assert.match(
    text,
    /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[lumaquill::lib::run\]\[INFO\] Lumaquill 1\.7\.8 starting$/m,
  );
  assert.doesNotMatch(text, /\[(DEBUG|TRACE)\]/);
});
