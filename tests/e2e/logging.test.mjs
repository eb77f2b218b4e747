import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";

let app;

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("a file where the log folder goes: the program starts, logs to standard output and the pages, and says once why", async () => {
  const home = makeHome();
  const appData = join(home.env.XDG_DATA_HOME, "com.lumaquill.app");
  mkdirSync(appData);
  const logs = join(appData, "logs");
  writeFileSync(logs, "in the way");

  app = await startApp({ home });
  await waitForView(app, "main");

  const stdout = app.output();
  const why = stdout.match(
    /^\[[^\]]+\]\[[^\]]+\]\[lumaquill::shell::logging\]\[WARN\] logging without a log file: (.*)$/gm,
  );
  assert.equal(why?.length, 1, stdout);
  assert.match(why[0], new RegExp(`cannot create the log folder ${logs}: \\S`));
  assert.match(stdout, /\[lumaquill::lib::run\]\[INFO\] Lumaquill \S+ starting$/m);
  assert.ok(statSync(logs).isFile(), "the file in the way is left as it was");

  // Records still reach the pages as log events.
  await app.control.eval(
    "main",
    `window.__logEvents = [];
     const b = window.__LQ_BRIDGE__;
     const id = b.callback((e) => window.__logEvents.push(e.payload));
     await b.invoke("plugin:event|listen", { event: "log://log", target: { kind: "Any" }, handler: id });
     await b.invoke("plugin:log|log", { level: 4, message: "a line from the page" });
     return true;`,
  );
  const heard = await waitFor("the page's line as a log event", () =>
    app.control.eval(
      "main",
      `return window.__logEvents.find((p) => p.message.endsWith("a line from the page")) ?? null`,
    ),
  );
  assert.equal(heard.level, 4);
  assert.match(heard.message, /\[webview:main\]\[WARN\] a line from the page$/);
  await waitFor("the page's line on standard output", () =>
    /\[webview:main\]\[WARN\] a line from the page$/m.test(app.output()),
  );
});
