// The project's own scripts as a user runs them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const withDisplay = fileURLToPath(new URL("../../scripts/with-display.sh", import.meta.url));

test("with-display.sh turns the accessibility bridge off on its private display only", () => {
  const { NO_AT_BRIDGE, ...outside } = process.env;
  const cases = [
    // The user's own display and session: screen readers need the bridge.
    [
      "the user's display",
      { DISPLAY: ":4242", DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent" },
      "unset",
    ],
    ["a private display", { DISPLAY: "" }, "1"],
  ];
  for (const [name, env, expected] of cases) {
    const run = spawnSync("bash", [withDisplay, "sh", "-c", 'printf %s "${NO_AT_BRIDGE-unset}"'], {
      env: { ...outside, ...env },
      encoding: "utf8",
      timeout: 30000,
    });
    assert.equal(run.status, 0, `${name}: ${run.stderr}`);
    assert.equal(run.stdout, expected, name);
  }
});
