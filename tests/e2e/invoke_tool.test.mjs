import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const tool = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "build", "lumaquill-invoke");

test("lumaquill-invoke runs one command and reports its answer or error", () => {
  const cases = [
    [["set_close_to_tray", '{"enabled":true}'], 0, "null\n", ""],
    [["plugin:app|version"], 0, '"1.7.8"\n', ""],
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
