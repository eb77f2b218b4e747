import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { appVersion } from "./harness.mjs";

const tool =
  process.env.LQ_INVOKE ??
  join(dirname(fileURLToPath(import.meta.url)), "..", "..", "build", "lumaquill-invoke");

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
