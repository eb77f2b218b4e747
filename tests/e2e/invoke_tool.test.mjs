import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appVersion } from "./harness.mjs";
import { invokeTool as tool, runInvokeScript } from "./invoke_script.mjs";

test("lumaquill-invoke runs one command and reports its answer or error", () => {
  const cases = [
    [["set_close_to_tray", '{"enabled":true}'], 0, "null\n", ""],
    [["plugin:app|version"], 0, `"${appVersion}"\n`, ""],
    [
      ["capture_fullscreen", '{"monitorId":4294967296}'],
      1,
      "",
      "invalid args `monitorId` for command `capture_fullscreen`: invalid value: integer `4294967296`, expected u32\n",
    ],
    [["no_such_command"], 1, "", "Command no_such_command not found\n"],
  ];
  for (const [args, status, stdout, stderr] of cases) {
    const run = spawnSync(tool, args, { encoding: "utf8" });
    assert.equal(run.status, status, args.join(" "));
    assert.equal(run.stdout, stdout, args.join(" "));
    assert.equal(run.stderr, stderr, args.join(" "));
  }
});

test("without a display a command that records nothing logs nothing", () => {
  // Input tracking opens the display only for a recording.
  const run = spawnSync(tool, ["plugin:app|version"], {
    env: { ...process.env, DISPLAY: "" },
    encoding: "utf8",
  });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, "");
});

test("lumaquill-invoke reads large arguments from a file or standard input", () => {
  const dir = mkdtempSync(join(tmpdir(), "lq-invoke-"));
  try {
    // 3 MB of byte values: more than one command-line argument may hold.
    const bytes = Array.from({ length: 3_000_000 }, (_, i) => i % 251);
    const args = JSON.stringify({ bytes });
    const file = join(dir, "args.json");
    writeFileSync(file, args);
    const expected =
      "invalid args `bytes` for command `copy_to_clipboard`: invalid value: integer `256`, expected u8\n";
    const bad = JSON.stringify({ bytes: [...bytes.slice(0, 100), 256] });
    const cases = [
      [["copy_to_clipboard", "-"], bad, expected],
      [["copy_to_clipboard", `@${file}`], "", null],
      [["copy_to_clipboard", `@${join(dir, "missing.json")}`], "", "cannot read"],
    ];
    for (const [argv, input, stderr] of cases) {
      const run = spawnSync(tool, argv, { input, encoding: "utf8", maxBuffer: 1 << 26 });
      if (stderr === null) {
        // The arguments decoded: whatever the clipboard says, it is not a decoding error.
        assert.doesNotMatch(run.stderr, /invalid args|invalid JSON|cannot read/, argv.join(" "));
      } else {
        assert.match(run.stderr, new RegExp(stderr.replace(/[`.*+?^${}()|[\]\\]/g, "\\$&")));
        assert.notEqual(run.status, 0);
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a script runs its commands in order in one process and prints each reply", async () => {
  const run = await runInvokeScript([
    { invoke: "set_close_to_tray", args: { enabled: true }, expect: "ok" },
    "",
    "# comments and blank lines are skipped",
    { invoke: "no_such_command", expect: "error" },
    { invoke: "plugin:app|version" },
  ]);
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [
    { reply: "set_close_to_tray", ok: true, value: null },
    { reply: "no_such_command", ok: false, error: "Command no_such_command not found" },
    { reply: "plugin:app|version", ok: true, value: appVersion },
  ]);
});

test("a script's wait_event finds events by payload, each once, earlier ones too", async () => {
  const emits = [
    { emit: "lq-test", payload: { n: 1, tag: "a", extra: [1, 2] } },
    { emit: "lq-other", payload: { n: 2, tag: "b" } },
    { emit: "lq-test", payload: { n: 3, tag: "b" } },
  ];
  const passing = await runInvokeScript([
    ...emits,
    { wait_event: "lq-test", payload: { tag: "b" }, timeout_ms: 10000 },
    // Sent before the step above, passed over by its filter: still there to be found.
    { wait_event: "lq-test", payload: { tag: "a", extra: [1, 2] }, timeout_ms: 10000 },
    { invoke: "plugin:app|version" },
  ]);
  assert.equal(passing.code, 0, passing.stderr);
  assert.deepEqual(passing.lines, [
    { event: "lq-test", payload: { n: 1, tag: "a", extra: [1, 2] } },
    { event: "lq-other", payload: { n: 2, tag: "b" } },
    { event: "lq-test", payload: { n: 3, tag: "b" } },
    { reply: "plugin:app|version", ok: true, value: appVersion },
  ]);

  // The one lq-test event tagged b was taken by the first wait: a second one times out.
  const failing = await runInvokeScript([
    ...emits,
    { wait_event: "lq-test", payload: { tag: "b" }, timeout_ms: 10000 },
    { wait_event: "lq-test", payload: { tag: "b" }, timeout_ms: 300 },
    { invoke: "plugin:app|version" },
  ]);
  assert.equal(failing.code, 3, failing.stderr);
  assert.equal(failing.events.length, 3);
  assert.deepEqual(failing.replies, [], "no step runs after the failed one");
  assert.deepEqual(failing.lines.at(-1), {
    error: "timed out after 300 ms waiting for event lq-test",
  });
});

test("nowait invokes are answered through wait_reply or at the script's end", async () => {
  const run = await runInvokeScript([
    { invoke: "no_such_command", nowait: true, expect: "error" },
    { invoke: "plugin:app|version", nowait: true },
    { invoke: "set_close_to_tray", args: { enabled: false } },
    { wait_reply: "no_such_command", timeout_ms: 10000 },
  ]);
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(
    run.replies.map((r) => r.reply),
    ["no_such_command", "plugin:app|version", "set_close_to_tray"],
  );
  assert.deepEqual(run.replies[1], { reply: "plugin:app|version", ok: true, value: appVersion });
});

test("a script fails with status 3 and the reason as its last line", async () => {
  const cases = [
    [
      [{ invoke: "no_such_command", expect: "ok" }],
      "line 1: expected ok from no_such_command, got error: Command no_such_command not found",
    ],
    [
      [{ invoke: "no_such_command", nowait: true, expect: "ok" }],
      "line 1: expected ok from no_such_command, got error: Command no_such_command not found",
    ],
    [
      [{ invoke: "plugin:app|version", expect: "error" }],
      `line 1: expected an error from plugin:app|version, got ok: "${appVersion}"`,
    ],
    // A broken script starts nothing: the error is its only line.
    [[{ invoke: "plugin:app|version" }, "", '{"invoke": '], /^line 3: invalid JSON: /],
    [
      [{ invoke: "plugin:app|version" }, { wait_for: "x" }],
      'line 2: unknown step {"wait_for":"x"}',
    ],
    [[{ invoke: "plugin:app|version", arg: {} }], "line 1: invoke step has an unknown key `arg`"],
    [
      [{ invoke: "plugin:app|version" }, { wait_reply: "plugin:app|version" }],
      "line 2: no nowait invoke of plugin:app|version to wait for",
    ],
    [
      [{ wait_event: "never", timeout_ms: -1 }],
      "line 1: timeout_ms must be a whole number of milliseconds",
    ],
  ];
  for (const [steps, error] of cases) {
    const run = await runInvokeScript(steps);
    const what = JSON.stringify(steps);
    assert.equal(run.code, 3, what);
    const last = run.lines.at(-1);
    assert.deepEqual(Object.keys(last), ["error"], what);
    if (error instanceof RegExp) {
      assert.match(last.error, error, what);
      assert.equal(run.lines.length, 1, what);
    } else {
      assert.equal(last.error, error, what);
    }
  }
});

test("a script past its time limit ends with status 3", async () => {
  const started = Date.now();
  const run = await runInvokeScript([{ emit: "lq-test" }, { wait_event: "never" }], {
    timeoutMs: 500,
  });
  assert.equal(run.code, 3, run.stderr);
  assert.deepEqual(run.lines, [{ event: "lq-test", payload: null }, { error: "script timed out" }]);
  assert.ok(Date.now() - started < 15000, "ended by its own limit");
});
