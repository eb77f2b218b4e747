import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { waitFor } from "./harness.mjs";
import { durationOf, probe } from "./media.mjs";
import { ffmpegFor } from "./processes.mjs";

// Recordings of the synthetic 1080p picture and the test tones through the real FFmpeg, with a
// busy process on every core: the encoder cannot keep up, and what it drops must cost the video
// none of its length, so that picture and sound stay together.
const FPS = 30;
const env = {
  LQ_FRAME_SOURCE: "synthetic:1920x1080",
  LQ_INPUT_HOOKS: "fake",
  LQ_AUDIO_CAPTURE: "fake",
};

const hogs = [];
function startHogs() {
  for (let i = 0; i < availableParallelism(); i++) {
    hogs.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
  }
}
function stopHogs() {
  for (const hog of hogs.splice(0)) hog.kill("SIGKILL");
}
process.once("exit", stopHogs);

function withFolder(run) {
  return async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "lq-load-"));
    startHogs();
    try {
      await run(folder, t);
    } finally {
      stopHogs();
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

const start = (folder) => ({
  invoke: "start_recording",
  args: { target: "screen", fps: FPS, videoOutputDir: folder },
  expect: "ok",
});
const sessions = (events) =>
  events.filter((e) => e.event === "video-session-ready").map((e) => e.payload);

// The video's length by its frames, the MP4's sound and each WAV: all within a frame (the MP4's
// AAC track also within the 1024 samples its last packet may be padded to).
function assertLengthsAgree(s) {
  const info = probe(s.videoPath);
  const video = info.streams.find((x) => x.codec_type === "video");
  const sound = info.streams.find((x) => x.codec_type === "audio");
  const lengths = {
    video: Number(video.nb_read_frames) / FPS,
    mp4Sound: Number(sound.duration),
    system: durationOf(s.audioSystemPath),
    mic: durationOf(s.audioMicPath),
  };
  for (const [name, seconds] of Object.entries(lengths)) {
    const slack = 1 / FPS + (name === "mp4Sound" ? 1024 / Number(sound.sample_rate) : 0);
    assert.ok(
      Math.abs(seconds - lengths.video) <= slack,
      `${name} ${seconds} s against the video's ${lengths.video} s ` +
        `(${s.droppedFrames} frames dropped): ${JSON.stringify(lengths)}`,
    );
  }
  assert.equal(video.r_frame_rate, `${FPS}/1`);
  return lengths;
}

test(
  "with a busy process on every core, a 1080p recording's picture lasts as long as its sound, to a frame",
  { timeout: 240000 },
  withFolder(async (folder, t) => {
    const { code, events, lines } = await runInvokeScript(
      [
        start(folder),
        { wait_recorder: { ticks: 8 * FPS }, timeout_ms: 60000 },
        { invoke: "stop_recording" },
      ],
      { env, timeoutMs: 180000 },
    );
    assert.equal(code, 0, JSON.stringify(lines.at(-1)));
    const [s] = sessions(events);
    assert.ok(s, JSON.stringify(events.map((e) => e.event)));
    const lengths = assertLengthsAgree(s);
    t.diagnostic(`${JSON.stringify(lengths)}, ${s.droppedFrames} frames dropped`);
    assert.ok(lengths.video >= 8, JSON.stringify(lengths));
  }),
);

test(
  "with a busy process on every core, the recording after FFmpeg was killed has as much picture as sound",
  { timeout: 240000 },
  withFolder(async (folder, t) => {
    const first = join(folder, "first");
    const second = join(folder, "second");
    mkdirSync(first);
    mkdirSync(second);
    const script = runInvokeScript(
      [
        start(first),
        { wait_event: "video-error", timeout_ms: 60000 },
        { wait_event: "video-status", payload: { status: "stopped" }, timeout_ms: 60000 },
        start(second),
        { wait_recorder: { ticks: 8 * FPS }, timeout_ms: 60000 },
        { invoke: "stop_recording" },
      ],
      { env, timeoutMs: 180000 },
    );
    const pid = await waitFor("FFmpeg of the first recording", () => ffmpegFor(first), {
      timeout: 60000,
    });
    await waitFor(
      "the first fragment of the first recording",
      () =>
        readdirSync(first).some(
          (f) => f.endsWith(".mp4") && readFileSync(join(first, f)).length > 20000,
        ),
      { timeout: 60000 },
    );
    process.kill(pid, "SIGKILL");
    const { code, events, lines } = await script;
    assert.equal(code, 0, JSON.stringify(lines.at(-1)));
    const all = sessions(events);
    assert.equal(all.length, 2, JSON.stringify(events.map((e) => e.event)));
    const lengths = assertLengthsAgree(all[1]);
    t.diagnostic(`${JSON.stringify(lengths)}, ${all[1].droppedFrames} frames dropped`);
    assert.ok(lengths.video >= 8, JSON.stringify(lengths));
  }),
);
