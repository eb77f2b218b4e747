// The desktop launcher as the program really runs it: no opener hook, and a stand-in
// `xdg-open` first on PATH that records how it was called.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";

let app;
let calls;

before(async () => {
  const home = makeHome();
  const bin = join(home.dir, "bin");
  calls = join(home.dir, "xdg-open.calls");
  mkdirSync(bin);
  writeFileSync(
    join(bin, "xdg-open"),
    `#!${process.execPath}\n` +
      `require("fs").appendFileSync(${JSON.stringify(calls)}, ` +
      `JSON.stringify(process.argv.slice(2)) + "\\n");\n`,
  );
  chmodSync(join(bin, "xdg-open"), 0o755);
  app = await startApp({
    home,
    env: { PATH: `${bin}:${process.env.PATH}`, LQ_TEST_OPENER_LOG: "" },
  });
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

const recorded = () =>
  existsSync(calls)
    ? readFileSync(calls, "utf8").trim().split("\n").filter(Boolean).map(JSON.parse)
    : [];

test("links, mail and the log folder go to xdg-open, one argument each", async () => {
  const url = "https://lumaquill.app/download?from=e2e&x=a%20b";
  const mail = "mailto:support@lumaquill.app?subject=Lumaquill%20diagnostics";
  const logs = join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "logs");
  const answers = await app.control.invokeAll("main", [
    ["plugin:opener|open_url", { url }],
    ["plugin:opener|open_url", { url: mail }],
    ["open_log_folder", {}],
  ]);
  assert.deepEqual(answers, [
    { ok: true, value: null },
    { ok: true, value: null },
    { ok: true, value: null },
  ]);
  const seen = await waitFor("the launches", () => recorded().length === 3 && recorded());
  // The launches are detached, so they may finish in any order.
  assert.deepEqual(seen.map(String).sort(), [url, mail, logs].sort());
  assert.ok(
    seen.every((argv) => argv.length === 1),
    JSON.stringify(seen),
  );
});
