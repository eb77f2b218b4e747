import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { executable } from "./harness.mjs";
import { runInvokeScript } from "./invoke_script.mjs";

// Recordings of the synthetic picture with the real X input hooks watching the display, driven
// by XTEST clients the way a user's mouse and keyboard would.
const env = {
  LQ_FRAME_SOURCE: "synthetic:640x480",
  LQ_ENCODER: "counting",
  LQ_AUDIO_CAPTURE: "fake",
};
const floodTool = join(dirname(executable), "x-pointer-flood");
const run = promisify(execFile);
const xdotool = (args) => run("xdotool", args);

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), "lq-input-"));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// Runs `steps`; each {wait_file} among them is answered by `cues[path]()`, then the file is made.
async function runWithCues(steps, cues, timeoutMs) {
  const failures = [];
  const result = await runInvokeScript(steps, {
    env,
    timeoutMs,
    onLine: (line) => {
      if (!("waiting_for" in line)) return;
      const path = line.waiting_for;
      Promise.resolve()
        .then(() => cues[path]())
        .catch((error) => failures.push(error))
        .finally(() => writeFileSync(path, ""));
    },
  });
  if (failures.length) throw failures[0];
  return result;
}

const click = (button, pressed) => ({ type: "click", button, pressed });
const key = (name, pressed, modifiers) => ({ type: "key", key: name, pressed, modifiers });
const scroll = (dx, dy) => ({ type: "scroll", dx, dy });
const both = (button) => [click(button, true), click(button, false)];

// What each action of the user gives in the tracking file. xdotool lets go of a chord's
// modifiers first, the last pressed first, and then of its key.
const actions = [
  { xdotool: ["mousemove", "100", "200"], events: [{ type: "move", x: 100, y: 200 }] },
  { xdotool: ["click", "1"], events: both("Left") },
  { xdotool: ["click", "3"], events: both("Right") },
  { xdotool: ["click", "9"], events: both("Unknown(2)") },
  {
    xdotool: ["key", "shift+a"],
    events: [
      key("Shift", true, []),
      key("A", true, ["Shift"]),
      key("Shift", false, []),
      key("A", false, []),
    ],
  },
  {
    xdotool: ["key", "ctrl+shift+s"],
    events: [
      key("Ctrl", true, []),
      key("Shift", true, ["Control"]),
      key("S", true, ["Control", "Shift"]),
      key("Shift", false, ["Control"]),
      key("Ctrl", false, []),
      key("S", false, []),
    ],
  },
  // Wheel notches are presses alone.
  { xdotool: ["click", "4"], events: [scroll(0, 1)], reported: 1 },
  { xdotool: ["click", "5"], events: [scroll(0, -1)], reported: 1 },
  { xdotool: ["click", "6"], events: [scroll(-1, 0)], reported: 1 },
  { xdotool: ["click", "7"], events: [scroll(1, 0)], reported: 1 },
];
const reportedBy = (list) => list.reduce((n, a) => n + (a.reported ?? a.events.length), 0);

function trackingOf(events) {
  const session = events.find((e) => e.event === "video-session-ready");
  assert.ok(session, "no video-session-ready");
  const text = readFileSync(session.payload.trackingPath, "utf8");
  assert.ok(text.endsWith("}"), text.slice(-200));
  return JSON.parse(text);
}

test(
  "the user's input while armed is tracked; none in the warm-up or while paused, and the pause is not counted",
  withFolder(async (folder) => {
    const cue = (name) => join(folder, name);
    const pausedMs = 1000;
    const wall = {};
    // Reported by the hooks at each cue, counted from the program's start.
    const warmup = 2;
    const armed = warmup + reportedBy(actions);
    const paused = armed + 2;
    const resumed = paused + 2;
    const { code, lines, events, stderr } = await runWithCues(
      [
        {
          invoke: "start_recording",
          args: { target: "screen", fps: 30, warmup: true, videoOutputDir: folder },
          expect: "ok",
        },
        { wait_recorder: { phase: "recording" }, timeout_ms: 10000 },
        { wait_file: cue("warmup"), timeout_ms: 10000 },
        { wait_recorder: { input_events: warmup }, timeout_ms: 10000 },
        { invoke: "confirm_recording", expect: "ok" },
        { wait_recorder: { tracking: true }, timeout_ms: 10000 },
        { wait_file: cue("armed"), timeout_ms: 30000 },
        { wait_recorder: { input_events: armed }, timeout_ms: 10000 },
        { invoke: "pause_recording", expect: "ok" },
        { wait_file: cue("paused"), timeout_ms: 10000 },
        { wait_recorder: { input_events: paused }, timeout_ms: 10000 },
        { sleep_ms: pausedMs },
        { invoke: "resume_recording", expect: "ok" },
        { wait_file: cue("resumed"), timeout_ms: 10000 },
        { wait_recorder: { input_events: resumed }, timeout_ms: 10000 },
        { invoke: "stop_recording", expect: "ok" },
      ],
      {
        [cue("warmup")]: () => xdotool(["click", "1"]),
        [cue("armed")]: async () => {
          for (const action of actions) {
            wall.lastArmed = Date.now();
            await xdotool(action.xdotool);
          }
        },
        [cue("paused")]: () => xdotool(["click", "2"]),
        [cue("resumed")]: async () => {
          await xdotool(["click", "8"]);
          wall.resumed = Date.now();
        },
      },
      60000,
    );
    assert.equal(code, 0, JSON.stringify(lines) + stderr);
    const tracking = trackingOf(events);
    const expected = [...actions.flatMap((a) => a.events), ...both("Unknown(1)")];
    const seen = tracking.events.map(({ timestamp, cursorStyle, ...rest }) => rest);
    assert.deepEqual(seen, expected, JSON.stringify(seen));
    assert.equal(typeof tracking.events[0].cursorStyle, "string");

    const stamps = tracking.events.map((e) => e.timestamp);
    assert.deepEqual(
      stamps,
      [...stamps].sort((a, b) => a - b),
    );
    // From the last action before the pause to the one after it: the wall time less the pause
    // (and some room for the events' way to the hooks on a busy machine).
    const lastArmed = stamps[stamps.length - 3];
    const afterResume = stamps[stamps.length - 1];
    const wallGap = wall.resumed - wall.lastArmed;
    assert.ok(
      afterResume - lastArmed <= wallGap - pausedMs + 300,
      `${afterResume} - ${lastArmed} over ${wallGap} ms of wall time`,
    );
  }),
);

test(
  "a flood of pointer moves leaves memory flat and the tracking file whole",
  { timeout: 120000 },
  withFolder(async (folder) => {
    const cue = (name) => join(folder, name);
    const rate = 1000;
    const [warmSeconds, endSeconds] = [10, 50];
    const total = rate * (warmSeconds + endSeconds);
    const { code, lines, events, stderr } = await runWithCues(
      [
        { invoke: "start_recording", args: { target: "screen", fps: 30, videoOutputDir: folder } },
        { wait_recorder: { tracking: true }, timeout_ms: 10000 },
        { memory: "armed" },
        { wait_file: cue("warm"), timeout_ms: 30000 },
        { memory: "warm" },
        { wait_file: cue("end"), timeout_ms: 80000 },
        { wait_recorder: { input_events: total }, timeout_ms: 10000 },
        { memory: "end" },
        { invoke: "stop_recording", expect: "ok" },
      ],
      {
        [cue("warm")]: async () => {
          await run(floodTool, [String(rate), String(warmSeconds)]);
        },
        [cue("end")]: async () => {
          await run(floodTool, [String(rate), String(endSeconds)]);
        },
      },
      110000,
    );
    assert.equal(code, 0, JSON.stringify(lines.slice(-5)) + stderr);
    const rss = Object.fromEntries(
      lines.filter((l) => "memory" in l).map((l) => [l.memory, l.rss_kb]),
    );
    const tracking = trackingOf(events);
    const moves = tracking.events.filter((e) => e.type === "move").length;
    assert.ok(moves >= total * 0.95 && moves <= total, `${moves} of ${total} moves`);
    // 50,000 events held in memory would be several megabytes.
    assert.ok(rss.end - rss.warm < 2000, JSON.stringify(rss));
  }),
);
