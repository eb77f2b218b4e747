import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript as runScript } from "./invoke_script.mjs";

// Recordings through the real command bodies in one process, made of the synthetic picture and
// counted by the counting encoder.
const env = (extra = {}) => ({
  LQ_FRAME_SOURCE: "synthetic:1281x721",
  LQ_ENCODER: "counting",
  LQ_AUDIO_CAPTURE: "fake",
  LQ_INPUT_HOOKS: "fake",
  ...extra,
});

function withFolder(run) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), "lq-rec-"));
    try {
      await run(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// The session's events: the fake microphone's level reports are left out.
async function runInvokeScript(steps, options) {
  const run = await runScript(steps, options);
  return { ...run, events: run.events.filter((e) => e.event !== "mic-level") };
}

const statusOf = (e) => (e.event === "video-status" ? `status:${e.payload.status}` : e.event);

test(
  "warm-up, confirm, pause, resume, stop: frames only while recording, events in order",
  withFolder(async (folder) => {
    const start = { target: "screen", fps: 30, warmup: true, videoOutputDir: folder };
    const { code, events, replies, lines } = await runInvokeScript(
      [
        { invoke: "start_recording", args: start, expect: "ok" },
        { wait_recorder: { phase: "recording" }, timeout_ms: 10000 },
        { sleep_ms: 300 },
        { inject_input: { type: "click", button: "Left", pressed: true } }, // warm-up: not kept
        { invoke: "confirm_recording", expect: "ok" },
        { wait_recorder: { tracking: true, sent: 30 }, timeout_ms: 10000 },
        { inject_input: { type: "move", x: -1280, y: 5 } },
        { invoke: "pause_recording", expect: "ok" },
        { inject_input: { type: "key", key: "A", pressed: true, modifiers: ["Shift"] } },
        { sleep_ms: 500 },
        { invoke: "resume_recording", expect: "ok" },
        { wait_recorder: { sent: 60 }, timeout_ms: 10000 },
        { inject_input: { type: "scroll", dx: 0, dy: -1 } },
        { invoke: "stop_recording", expect: "ok" },
        { invoke: "pause_recording", expect: "error" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.deepEqual(events.map(statusOf), [
      "status:recording",
      "video-session-ready",
      "status:stopped",
    ]);
    assert.equal(replies.at(-1).error, "Not recording");
    const session = events[1].payload;
    assert.equal(session.fps, 30);
    assert.equal(session.droppedFrames, 0);
    assert.equal(session.audioSystemPath, "");
    assert.equal(session.webcamPath, "");
    const counted = JSON.parse(readFileSync(session.videoPath, "utf8"));
    assert.deepEqual([counted.width, counted.height, counted.wrongSize], [1280, 720, 0]);
    // 60 frames or more before the stop, and no burst for the paused half second.
    assert.ok(counted.frames >= 60 && counted.frames < 75, JSON.stringify(counted));

    const tracking = JSON.parse(readFileSync(session.trackingPath, "utf8"));
    // The context is the recorded rectangle: the picture made even.
    assert.deepEqual(tracking.captureContext, { offsetX: 0, offsetY: 0, width: 1280, height: 720 });
    assert.deepEqual(
      tracking.events.map((e) => e.type),
      ["move", "scroll"],
    );
    assert.equal(tracking.events[0].x, -1280);
    // Time stamps are active time: the pause does not count.
    const [move, scroll] = tracking.events;
    assert.ok(scroll.timestamp - move.timestamp < 1500, JSON.stringify(tracking.events));
    assert.ok(scroll.timestamp >= 1000, JSON.stringify(tracking.events));
  }),
);

test(
  "a start that fails leaves nothing running, and the next one works",
  withFolder(async (folder) => {
    const { code, events, replies, lines } = await runInvokeScript(
      [
        {
          invoke: "start_recording",
          args: { target: "screen", videoOutputDir: "relative/folder" },
          expect: "error",
        },
        { invoke: "start_recording", args: { target: "screen", videoOutputDir: folder } },
        { invoke: "start_recording", args: { target: "screen", videoOutputDir: folder } },
        { wait_recorder: { sent: 5 }, timeout_ms: 10000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.equal(replies[0].error, "The output folder must be an absolute path: relative/folder");
    assert.equal(replies[1].ok, true);
    assert.equal(replies[2].error, "Already recording");
    assert.deepEqual(events.map(statusOf), [
      "status:recording",
      "video-session-ready",
      "status:stopped",
    ]);
  }),
);

test(
  "a capture that fails ends its recording by itself; a stop in the warm-up keeps nothing",
  withFolder(async (folder) => {
    const failing = await runInvokeScript(
      [
        { invoke: "start_recording", args: { target: "screen", videoOutputDir: folder } },
        { wait_event: "video-status", payload: { status: "stopped" }, timeout_ms: 20000 },
        { wait_recorder: { phase: "idle" }, timeout_ms: 10000 },
        { invoke: "stop_recording" },
      ],
      { env: env({ LQ_FRAME_SOURCE: "synthetic:1281x721:fail-after=20" }) },
    );
    assert.equal(failing.code, 0, JSON.stringify(failing.lines));
    assert.deepEqual(failing.events.map(statusOf), [
      "status:recording",
      "video-error",
      "status:stopped",
      "status:stopped",
    ]);
    assert.equal(
      failing.events[1].payload.error,
      "Capture error: the synthetic capture failed after 20 frames",
    );

    const warm = await runInvokeScript(
      [
        {
          invoke: "start_recording",
          args: { target: "screen", warmup: true, videoOutputDir: join(folder, "warm") },
        },
        { wait_recorder: { phase: "recording" }, timeout_ms: 10000 },
        { sleep_ms: 200 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(warm.code, 0, JSON.stringify(warm.lines));
    assert.deepEqual(warm.events.map(statusOf), ["status:recording", "status:stopped"]);
    assert.deepEqual(readdirSync(join(folder, "warm")), []);
  }),
);

// 1080p at 30 fps into an encoder that takes 100 ms a frame: without a bound the queue would
// grow by about 250 MB a second; with it, by no more than its two seconds of frames (186 MB).
test(
  "an encoder too slow for the rate costs frames, not memory",
  withFolder(async (folder) => {
    const { code, events, lines } = await runInvokeScript(
      [
        { invoke: "start_recording", args: { target: "screen", videoOutputDir: folder } },
        { wait_recorder: { sent: 20 }, timeout_ms: 10000 },
        { sleep_ms: 1000 },
        { memory: "early" },
        { sleep_ms: 3000 },
        { memory: "late" },
        { invoke: "stop_recording" },
      ],
      {
        env: env({
          LQ_FRAME_SOURCE: "synthetic:1920x1080",
          LQ_ENCODER: "counting:frame-cost-us=100000",
        }),
      },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    const [early, late] = lines.filter((l) => "memory" in l).map((l) => l.rss_kb);
    assert.ok(late - early < 200 * 1024, `resident memory grew from ${early} to ${late} kB`);
    const session = events.find((e) => e.event === "video-session-ready").payload;
    // About 150 ticks into an encoder taking ten pictures a second.
    const counted = JSON.parse(readFileSync(session.videoPath, "utf8"));
    // A tick the encoder had no room for repeats the last picture, which costs the counting
    // encoder nothing, so the file keeps a frame for about every tick.
    assert.ok(counted.frames > 100, JSON.stringify({ session, counted }));
  }),
);
