import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { waitFor } from "./harness.mjs";
import { probe } from "./media.mjs";

// Recordings with the synthetic camera beside the synthetic screen, encoded by the real FFmpeg.
const env = (extra = {}) => ({
  LQ_FRAME_SOURCE: "synthetic:1281x721",
  LQ_INPUT_HOOKS: "fake",
  LQ_AUDIO_CAPTURE: "fake",
  LQ_CAMERA: "synthetic",
  ...extra,
});

function withFolder(run) {
  return async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "lq-cam-"));
    try {
      await run(folder, t);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

const start = (folder, device) => ({
  invoke: "start_recording",
  args: {
    target: "screen",
    fps: 30,
    videoOutputDir: folder,
    enableMic: false,
    enableSys: false,
    enableWebcam: true,
    webcamDevice: device,
  },
  expect: "ok",
});
const session = (events) => events.find((e) => e.event === "video-session-ready")?.payload;
const webcamErrors = (events) =>
  events.filter((e) => e.event === "webcam-error").map((e) => e.payload.error);
const videoStream = (path) => probe(path).streams.find((s) => s.codec_type === "video");

// The numbers the synthetic camera drew into each frame: 16 squares of width/16 pixels at the
// top, white for 1.
function counters(path, width, height) {
  const raw = execFileSync(
    "ffmpeg",
    ["-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
    { maxBuffer: 1 << 30 },
  );
  const size = width * height * 3;
  const side = width / 16;
  const out = [];
  for (let f = 0; f + size <= raw.length; f += size) {
    let n = 0;
    for (let bit = 0; bit < 16; bit++) {
      const p = f + ((side / 2) * width + bit * side + side / 2) * 3;
      n = n * 2 + (raw[p] + raw[p + 1] + raw[p + 2] > 384 ? 1 : 0);
    }
    out.push(n);
  }
  return out;
}

// The webcam's FFmpeg writing into `folder`, once it runs.
function webcamFfmpeg(folder) {
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (
        cmdline[0].endsWith("ffmpeg") &&
        cmdline.some((a) => a.includes(join(folder, "webcam_")))
      ) {
        return Number(pid);
      }
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

test(
  "a webcam MP4 at the measured rate, as long as the recording's active time, pauses left out",
  withFolder(async (folder) => {
    const { code, events, lines, stderr } = await runInvokeScript(
      [
        start(folder, "Synthetic Camera"),
        { wait_recorder: { sent: 75 }, timeout_ms: 20000 },
        { invoke: "pause_recording", expect: "ok" },
        { sleep_ms: 1000 },
        { invoke: "resume_recording", expect: "ok" },
        { wait_recorder: { sent: 150 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.deepEqual(webcamErrors(events), []);
    assert.match(stderr, /\[Webcam\] started: 1280x720 \(driver-reported 25 fps, format MJPEG\)\n/);
    // 30 frames of a 25 fps camera over about 1.2 s; a busy machine shifts it by a frame.
    const measured = /\[Webcam\] measured ~(\d+) fps over 1\.\d\ds \(\d+ frames\)\n/.exec(stderr);
    assert.ok(measured, stderr);
    const rate = Number(measured[1]);
    assert.ok(rate >= 24 && rate <= 26, `measured ${rate} fps`);
    assert.match(stderr, /\[Webcam\] pipe connected, capturing\n/);
    assert.match(stderr, /\[Webcam\] recorder stopped\n/);
    const s = session(events);
    assert.ok(s, JSON.stringify(events));
    const screen = videoStream(s.videoPath);
    assert.deepEqual([screen.codec_name, screen.width, screen.height], ["h264", 1280, 720]);
    // A dropped tick repeats the last picture: the screen's file has a frame for every tick.
    const active = Number(screen.nb_read_frames) / 30;

    const cam = videoStream(s.webcamPath);
    assert.deepEqual(
      [cam.codec_name, cam.width, cam.height, cam.r_frame_rate],
      ["h264", 1280, 720, `${rate}/1`],
    );
    const frames = Number(cam.nb_read_frames);
    assert.ok(Math.abs(frames - rate * active) <= 3, `${frames} frames for ${active} s`);
    // The camera's own numbers never go back; a frame repeated or dropped keeps the schedule.
    const numbers = counters(s.webcamPath, 1280, 720);
    assert.equal(numbers.length, frames);
    for (let i = 1; i < numbers.length; i++) {
      assert.ok(numbers[i] >= numbers[i - 1], `frame ${i}: ${numbers[i - 1]} then ${numbers[i]}`);
    }
    // The pause: the camera went on for a second the file does not hold.
    const jumps = numbers.slice(1).map((n, i) => n - numbers[i]);
    assert.ok(Math.max(...jumps) >= 20, `largest jump ${Math.max(...jumps)}`);
  }),
);

test("webcam failures: each reported, the screen recording completes", async () => {
  const cases = [
    {
      name: "a name matching nothing",
      device: "Front Camera",
      error: 'no camera named "Front Camera"',
    },
    {
      name: "an index with no camera",
      device: "5",
      error: "could not open webcam #5: no camera at index 5",
    },
    {
      name: "a camera that stops delivering",
      camera: "synthetic:stall-after=60",
      error: "the camera stopped delivering frames",
    },
    {
      name: "frames of the wrong size",
      camera: "synthetic:wrong-size-after=60",
      error: "webcam frames of 640x720 are dropped; the file is 1280x720",
      kept: true,
    },
    { name: "the webcam FFmpeg killed", kill: true, error: "webcam pipe write failed" },
  ];
  for (const c of cases) {
    const folder = mkdtempSync(join(tmpdir(), "lq-cam-"));
    try {
      let killed = null;
      const script = runInvokeScript(
        [
          start(folder, c.device ?? "Synthetic Camera"),
          { wait_recorder: { sent: 30 }, timeout_ms: 20000 },
          ...(c.error.startsWith("no camera") || c.error.startsWith("could not open")
            ? []
            : [{ wait_event: "webcam-error", timeout_ms: 20000 }]),
          { invoke: "stop_recording" },
        ],
        { env: env(c.camera ? { LQ_CAMERA: c.camera } : {}) },
      );
      if (c.kill) {
        killed = await waitFor("the webcam FFmpeg", () => webcamFfmpeg(folder), { timeout: 20000 });
        process.kill(killed, "SIGKILL");
      }
      const { code, events, lines } = await script;
      assert.equal(code, 0, `${c.name}: ${JSON.stringify(lines)}`);
      const errors = webcamErrors(events);
      assert.equal(errors.length, 1, `${c.name}: ${JSON.stringify(errors)}`);
      assert.ok(errors[0].startsWith("Webcam error: " + c.error), `${c.name}: ${errors[0]}`);
      const s = session(events);
      assert.ok(s, `${c.name}: ${JSON.stringify(events)}`);
      assert.equal(videoStream(s.videoPath).codec_name, "h264", c.name);
      // Only a webcam that records on says so, for the UI to tell it from one that stopped.
      const payload = events.find((e) => e.event === "webcam-error").payload;
      assert.equal(payload.continues ?? false, c.kept ?? false, c.name);
      if (c.kept) {
        assert.notEqual(s.webcamPath, "", c.name);
      } else {
        assert.equal(s.webcamPath, "", c.name);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
});
