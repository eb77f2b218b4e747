// The harness itself: a wait, a request or a whole file that cannot end fails instead of
// hanging the suite.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { startApp, waitFor, waitForView } from "./harness.mjs";

test("a probe that never settles fails at the deadline", async () => {
  const started = Date.now();
  await assert.rejects(
    waitFor("the stuck probe", () => new Promise(() => {}), { timeout: 300 }),
    { message: "timed out waiting for the stuck probe (last: a probe still unanswered)" },
  );
  assert.ok(Date.now() - started < 2000, `${Date.now() - started} ms`);
});

test("a probe a running program leaves unanswered says what its web process is doing", async () => {
  const app = await startApp();
  try {
    await waitForView(app, "main");
    // The page's thread busy for a few seconds: the probe cannot be answered in time.
    const busy = app.control.eval(
      "main",
      "const end = Date.now() + 4000; while (Date.now() < end) {} return true;",
    );
    await assert.rejects(
      waitFor("the busy page", () => app.control.eval("main", "return true;"), { timeout: 500 }),
      (error) => {
        assert.match(
          error.message,
          /\(last: a probe still unanswered; web process \d+: main thread [RSD]/,
        );
        assert.match(error.message, /ticks of CPU/);
        assert.match(error.message, /last output of program \d+:\n[^]*Lumaquill \S+ starting/);
        return true;
      },
    );
    assert.equal(await busy, true);
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("pending requests fail at once when the program exits, with its last output", async () => {
  const app = await startApp();
  try {
    await waitForView(app, "main");
    const stuck = app.control.eval("main", "await new Promise(() => {})");
    const probed = waitFor(
      "an answer",
      () => app.control.eval("main", "await new Promise(() => {})"),
      {
        timeout: 60000,
      },
    );
    await app.control.request("exit", { code: 3 });
    const started = Date.now();
    for (const pending of [stuck, probed]) {
      await assert.rejects(pending, (error) => {
        assert.match(error.message, /^eval: the (program exited|control channel closed)/);
        assert.match(error.message, /its last output:\n[^]*Lumaquill \S+ starting/);
        return true;
      });
    }
    assert.ok(Date.now() - started < 5000, `${Date.now() - started} ms`);
    assert.deepEqual(await app.waitForExit(), { code: 3, signal: null });
    await assert.rejects(app.control.request("windows"), {
      message: /^windows: the program exited \{"code":3,"signal":null\}; its last output:/,
    });
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("a file past its time limit fails and takes its programs down with it", async () => {
  // A file whose only test waits for ever on a running program.
  const script = `
    import { startApp } from ${JSON.stringify(new URL("./harness.mjs", import.meta.url).href)};
    const app = await startApp();
    console.log("pid", app.child.pid);
    await new Promise(() => setInterval(() => {}, 1000));`;
  const child = spawn(process.execPath, ["--input-type=module", "-e", script], {
    env: { ...process.env, LQ_E2E_FILE_TIMEOUT_MS: "8000" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  const code = await new Promise((resolve) => child.once("exit", resolve));
  assert.equal(code, 1, err);
  assert.match(err, /still running after 8000 ms\nprogram \d+ still running; its last output:\n/);
  const pid = Number(out.match(/^pid (\d+)$/m)?.[1]);
  assert.ok(pid > 0, out);
  // Gone, or a zombie left for its new parent to reap.
  await waitFor("the program to be gone", () => {
    try {
      return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
    } catch {
      return true;
    }
  });
});
