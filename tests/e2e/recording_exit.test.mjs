import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor, waitForView } from "./harness.mjs";

// A recording made of the synthetic picture, counted by an encoder that takes 20 ms a frame:
// the files take a while to finish once the recording stops.
const env = {
  LQ_FRAME_SOURCE: "synthetic:1281x721",
  LQ_ENCODER: "counting:frame-cost-us=20000",
  LQ_AUDIO_CAPTURE: "fake",
  LQ_INPUT_HOOKS: "fake",
};

const invoke = (app, cmd, args = {}) =>
  app.control.eval(
    "main",
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );

function gdbus(args) {
  return execFileSync("gdbus", ["call", "--session", ...args], { encoding: "utf8" });
}

async function trayQuit(app) {
  const { busName } = await app.control.request("tray");
  gdbus([
    "--dest",
    busName,
    "--object-path",
    "/MenuBar",
    "--method",
    "com.canonical.dbusmenu.Event",
    "--",
    "2",
    "clicked",
    "<''>",
    "0",
  ]);
}

const ways = [
  ["SIGTERM", (app) => app.child.kill("SIGTERM")],
  ["the tray's Quit", trayQuit],
  ["closing main", (app) => app.control.request("close", { label: "main" })],
];

for (const [way, quit] of ways) {
  test(`quitting by ${way} during a recording finishes its files first`, async () => {
    const app = await startApp({ env });
    try {
      await waitForView(app, "main");
      const folder = join(app.home.dir, "rec");
      await invoke(app, "start_recording", { target: "screen", videoOutputDir: folder });
      await waitFor("tracking armed and frames going out", async () => {
        const recorder = await app.control.request("recorder");
        return recorder.tracking && recorder.sent > 5;
      });
      await app.control.request("inject_input", {
        event: { type: "click", button: "Left", pressed: true },
      });
      await quit(app);
      assert.deepEqual(await app.waitForExit(), { code: 0, signal: null });

      const names = readdirSync(folder);
      const video = names.find((n) => /^recording_.*\.mp4$/.test(n));
      const tracking = names.find((n) => /^tracking_.*\.json$/.test(n));
      assert.ok(video && tracking, names.join(", "));
      const counted = JSON.parse(readFileSync(join(folder, video), "utf8"));
      assert.ok(counted.frames > 0, JSON.stringify(counted));
      assert.deepEqual([counted.width, counted.height, counted.wrongSize], [1280, 720, 0]);
      const events = JSON.parse(readFileSync(join(folder, tracking), "utf8")).events;
      assert.equal(events.length, 1);
      assert.equal(events[0].type, "click");
      assert.ok(!names.some((n) => n.endsWith(".part")), names.join(", "));
      assert.match(app.output(), /Stopping video record/);
    } finally {
      await app.stop();
      app.home.remove();
    }
  });
}
