// Files, folders, the opener and autostart from the main window's page of the real program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  mkdirSync,
  writeFileSync,
  readFileSync,
  existsSync,
  symlinkSync,
  realpathSync,
} from "node:fs";
import { join } from "node:path";
import { startApp, makeHome, waitForView, executable } from "./harness.mjs";

let app;
let work, sshKey, openerLog;

before(async () => {
  const home = makeHome();
  work = join(home.dir, "work");
  mkdirSync(work);
  mkdirSync(join(home.env.HOME, ".ssh"));
  sshKey = join(home.env.HOME, ".ssh", "id_ed25519");
  writeFileSync(sshKey, "PRIVATE KEY");
  symlinkSync(sshKey, join(work, "key-link"));
  openerLog = join(home.dir, "opener.log");
  app = await startApp({ home, env: { LQ_TEST_OPENER_LOG: openerLog } });
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

// Runs [cmd, args] calls in the main page; each gives {ok, value} or {ok: false, error}.
const calls = (list) => app.control.invokeAll("main", list);

// A raw-body write from the page, as the UI's writeFile sends it.
const rawWrite = (path, bytesExpr, options = { append: false, create: true }) =>
  `window.__LQ_BRIDGE__.invoke("plugin:fs|write_file", ${bytesExpr}, {
     headers: { "Lq-Path": encodeURIComponent(${JSON.stringify(path)}),
                "Lq-Options": ${JSON.stringify(JSON.stringify(options))} } })`;

test("files are written, read, copied and found in a folder of the user's", async () => {
  const big = join(work, "export #1.bin");
  const copy = join(work, "copy.bin");
  const result = await app.control.eval(
    "main",
    `const b = window.__LQ_BRIDGE__;
     const n = 2 * 1024 * 1024;
     const bytes = new Uint8Array(n);
     for (let i = 0; i < n; i++) bytes[i] = (i * 2654435761) >>> 24;
     await ${rawWrite(big, "bytes")};
     const back = await b.invoke("plugin:fs|read_file", { path: ${JSON.stringify(big)} });
     let same = back instanceof Uint8Array && back.length === n;
     for (let i = 0; same && i < n; i++) same = back[i] === bytes[i];
     await b.invoke("plugin:fs|copy_file", { fromPath: ${JSON.stringify(big)}, toPath: ${JSON.stringify(copy)} });
     const text = ${JSON.stringify(join(work, "note.txt"))};
     await ${rawWrite(join(work, "note.txt"), 'new TextEncoder().encode("Grüße, ")')};
     await ${rawWrite(join(work, "note.txt"), 'new TextEncoder().encode("Welt")', { append: true, create: true })};
     await b.invoke("plugin:fs|write_file", { path: ${JSON.stringify(join(work, "small.json"))}, data: [123, 125] });
     return {
       same,
       exists: await b.invoke("plugin:fs|exists", { path: ${JSON.stringify(copy)} }),
       missing: await b.invoke("plugin:fs|exists", { path: ${JSON.stringify(join(work, "none"))} }),
       text: await b.invoke("plugin:fs|read_text_file", { path: text }),
     };`,
  );
  assert.deepEqual(result, { same: true, exists: true, missing: false, text: "Grüße, Welt" });
  assert.ok(readFileSync(copy).equals(readFileSync(big)));
  assert.equal(readFileSync(big).length, 2 * 1024 * 1024);
  assert.equal(readFileSync(join(work, "small.json"), "utf8"), "{}");

  const [dataDir, made, again, found, noCreate] = await calls([
    ["plugin:path|resolve_directory", { directory: "AppData" }],
    [
      "plugin:fs|mkdir",
      {
        path: join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "backgrounds", "custom"),
        options: { recursive: true },
      },
    ],
    [
      "plugin:fs|mkdir",
      {
        path: join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "backgrounds"),
        options: { recursive: true },
      },
    ],
    [
      "plugin:fs|exists",
      { path: join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "backgrounds", "custom") },
    ],
    ["plugin:fs|read_text_file", { path: join(work, "none.txt") }],
  ]);
  // A folder of the user's is listed: read_dir is held to the file scope like the others.
  const [listed] = await calls([
    [
      "plugin:fs|read_dir",
      { path: join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "backgrounds") },
    ],
  ]);
  assert.deepEqual(listed, {
    ok: true,
    value: [{ name: "custom", isDirectory: true, isFile: false, isSymlink: false }],
  });
  assert.deepEqual(dataDir, {
    ok: true,
    value: join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app"),
  });
  assert.deepEqual(
    [made, again, found],
    [
      { ok: true, value: null },
      { ok: true, value: null },
      { ok: true, value: true },
    ],
  );
  assert.deepEqual(noCreate, {
    ok: false,
    error: `${join(work, "none.txt")}: No such file or directory`,
  });
});

test("key folders, escapes and the autostart folder are refused", async () => {
  const escape = `${work}/../home/.ssh/id_ed25519`;
  const link = join(work, "key-link");
  const autostartEntry = join(app.home.env.XDG_CONFIG_HOME, "autostart", "evil.desktop");
  mkdirSync(join(app.home.env.XDG_CONFIG_HOME, "autostart"), { recursive: true });
  const list = [
    ["plugin:fs|read_file", { path: sshKey }],
    ["plugin:fs|read_text_file", { path: escape }],
    ["plugin:fs|read_file", { path: link }],
    ["plugin:fs|exists", { path: join(app.home.env.HOME, ".ssh", "id_rsa") }],
    ["plugin:fs|copy_file", { fromPath: link, toPath: join(work, "stolen") }],
    [
      "plugin:fs|mkdir",
      { path: join(app.home.env.HOME, ".ssh", "x"), options: { recursive: true } },
    ],
    ["plugin:fs|write_file", { path: autostartEntry, data: [65] }],
    ["plugin:fs|read_dir", { path: join(app.home.env.HOME, ".ssh") }],
    ["plugin:fs|read_dir", { path: join(work, "key-link") }],
  ];
  const refused = await calls(list);
  assert.deepEqual(
    refused.map((r) => r.error),
    list.map(([, args]) => `forbidden path: ${args.path ?? args.fromPath}`),
  );
  const [relative] = await calls([["plugin:fs|read_file", { path: "work/x" }]]);
  assert.deepEqual(relative, { ok: false, error: "path must be absolute: work/x" });

  const rawRefused = await app.control.eval(
    "main",
    `try { await ${rawWrite(join(app.home.env.HOME, ".ssh", "authorized_keys"), "new Uint8Array(100)")}; return "written"; }
     catch (e) { return e; }`,
  );
  assert.equal(rawRefused, `forbidden path: ${join(app.home.env.HOME, ".ssh", "authorized_keys")}`);
  assert.equal(existsSync(join(app.home.env.HOME, ".ssh", "authorized_keys")), false);
  assert.equal(existsSync(autostartEntry), false);
  assert.equal(existsSync(join(work, "stolen")), false);
});

test("the opener starts only web, mail and phone links", async () => {
  const url = "https://lumaquill.app/download?from=e2e";
  const revealed = join(work, "copy.bin");
  const result = await calls([
    ["plugin:opener|open_url", { url: "file:///etc/passwd" }],
    ["plugin:opener|open_url", { url: "javascript:alert(1)" }],
    ["plugin:shell|open", { path: "file:///etc/passwd" }],
    ["plugin:opener|open_url", { url }],
    ["plugin:opener|reveal_item_in_dir", { paths: [revealed] }],
  ]);
  assert.deepEqual(result, [
    { ok: false, error: "Not allowed to open url file:///etc/passwd" },
    { ok: false, error: "Not allowed to open url javascript:alert(1)" },
    { ok: false, error: "Not allowed to open url file:///etc/passwd" },
    { ok: true, value: null },
    { ok: true, value: null },
  ]);
  const lines = readFileSync(openerLog, "utf8").trim().split("\n").map(JSON.parse);
  assert.deepEqual(lines, [
    { kind: "url", target: url },
    { kind: "reveal", target: [revealed] },
  ]);
});

test("autostart writes and removes the session entry", async () => {
  const entry = join(app.home.env.XDG_CONFIG_HOME, "autostart", "Lumaquill.desktop");
  const state = async (cmd) => (await calls([[`plugin:autostart|${cmd}`, {}]]))[0];

  assert.deepEqual(await state("is_enabled"), { ok: true, value: false });
  assert.deepEqual(await state("enable"), { ok: true, value: null });
  const text = readFileSync(entry, "utf8");
  assert.match(text, /^\[Desktop Entry\]\n/);
  assert.ok(text.includes(`\nExec="${realpathSync(executable)}"\n`), text);
  assert.ok(text.includes("\nType=Application\n") && text.includes("\nName=Lumaquill\n"));
  assert.deepEqual(await state("is_enabled"), { ok: true, value: true });

  assert.deepEqual(await state("disable"), { ok: true, value: null });
  assert.equal(existsSync(entry), false);
  assert.deepEqual(await state("is_enabled"), { ok: true, value: false });
  assert.deepEqual(await state("disable"), { ok: true, value: null });
});
