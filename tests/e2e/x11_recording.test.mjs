// Screen recordings of the real X display through the real encoder: monitors, areas and
// windows of known pixels drawn by the X test client, read back frame by frame with FFmpeg.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { TestWindows } from "./test_windows.mjs";

// Two monitors over the one Xvfb screen, small enough for a small machine at 30 fps.
const env = (extra = {}) => ({
  LQ_VIRTUAL_MONITORS: "A:1280x720+0+0*,B:640x360+1280+0",
  LQ_INPUT_HOOKS: "fake",
  LQ_AUDIO_CAPTURE: "fake",
  ...extra,
});

const RED = [200, 30, 30];
const BLUE = [30, 60, 200];
const GREEN = [30, 190, 60];
const GRAY = [128, 128, 128];

let windows;
let folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "lq-x11rec-"));
  windows = new TestWindows();
  const solid = (name, x, y, w, h, color, title) =>
    windows.request({ cmd: "create", name, x, y, w, h, pattern: "solid", color, title });
  await solid("red", 100, 100, 320, 240, RED, "Lumaquill test red window");
  await solid("blue", 1300, 50, 200, 150, BLUE, "blue");
  await solid("flat", 600, 300, 200, 200, GRAY, "flat patch");
  // Over part of the red window: a window target still records it whole.
  await solid("cover", 150, 150, 200, 200, GREEN, "cover");
  await windows.request({ cmd: "sync" });
});

after(async () => {
  await windows?.stop();
  rmSync(folder, { recursive: true, force: true });
});

// One frame of a recording as RGB bytes.
function frameOf(path, n = 10) {
  const info = JSON.parse(
    execFileSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", path]).toString(),
  ).streams.find((s) => s.codec_type === "video");
  const rgb = execFileSync(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      path,
      "-vf",
      `select=gte(n\\,${n})`,
      "-frames:v",
      "1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  return { width: info.width, height: info.height, rgb };
}

function pixel(frame, x, y) {
  const at = (y * frame.width + x) * 3;
  return [frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]];
}

const near = (got, want, tolerance = 10) => got.every((v, i) => Math.abs(v - want[i]) <= tolerance);

async function record(target, id, extra = {}, steps = []) {
  const { code, events, replies, lines, stderr } = await runInvokeScript(
    [
      {
        invoke: "start_recording",
        args: {
          target,
          id,
          fps: 30,
          enableSys: false,
          enableMic: false,
          videoOutputDir: folder,
          ...extra,
        },
        expect: "ok",
      },
      { wait_recorder: { sent: 20 }, timeout_ms: 20000 },
      ...steps,
      { invoke: "stop_recording" },
    ],
    { env: env() },
  );
  assert.equal(code, 0, JSON.stringify(lines) + stderr);
  const session = events.find((e) => e.event === "video-session-ready")?.payload;
  assert.ok(session, JSON.stringify(events));
  return { session, events, replies, stderr };
}

test("each kind of target records the pixels it names, and the tracking file says where they are", async () => {
  const cases = [
    {
      target: "screen",
      id: "0",
      size: [1280, 720],
      spot: [110, 110],
      color: RED,
      context: [0, 0, 1280, 720],
    },
    {
      target: "screen",
      id: "1",
      size: [640, 360],
      spot: [40, 60],
      color: BLUE,
      context: [1280, 0, 640, 360],
    },
    {
      target: "area",
      id: "0:100,100,101,61",
      size: [100, 60],
      spot: [20, 20],
      color: RED,
      context: [100, 100, 100, 60],
    },
    {
      target: "area",
      id: "1:10,10,300,200",
      size: [300, 200],
      spot: [20, 50],
      color: BLUE,
      context: [1290, 10, 300, 200],
    },
    // Partly covered by the green window: recorded whole all the same.
    {
      target: "window",
      id: "Lumaquill test red window",
      size: [320, 240],
      spot: [100, 100],
      color: RED,
      context: [100, 100, 320, 240],
    },
    {
      target: "window",
      id: "test red",
      size: [320, 240],
      spot: [300, 200],
      color: RED,
      context: [100, 100, 320, 240],
    },
  ];
  for (const c of cases) {
    const { session } = await record(c.target, c.id);
    const frame = frameOf(session.videoPath);
    assert.deepEqual([frame.width, frame.height], c.size, `${c.target} ${c.id}`);
    const got = pixel(frame, ...c.spot);
    assert.ok(near(got, c.color), `${c.target} ${c.id}: ${got} at ${c.spot}, want ${c.color}`);
    const tracking = JSON.parse(readFileSync(session.trackingPath, "utf8"));
    const [offsetX, offsetY, width, height] = c.context;
    assert.deepEqual(
      tracking.captureContext,
      { offsetX, offsetY, width, height },
      `${c.target} ${c.id}`,
    );
  }
});

test("targets that cannot be recorded are refused with their reason, and the next start works", async () => {
  const cases = [
    [
      "window",
      "no such window",
      "Window not found: Failed to find a window with the name: no such window",
    ],
    ["window", "", "Window mode requires id parameter"],
    ["area", "0:1,2,3", "Invalid region format, expected 'x,y,w,h'"],
    ["area", "5:0,0,10,10", "Monitor index 5 not found"],
    ["area", "0:10,10,1,1", "Region dimensions must be positive"],
    ["area", "0:-5,20,abc,50", "Invalid region width"],
    ["display", "0", "Unknown target mode: display"],
  ];
  const { code, events, replies, lines } = await runInvokeScript(
    [
      ...cases.map(([target, id]) => ({
        invoke: "start_recording",
        args: { target, id, fps: 30, enableSys: false, enableMic: false, videoOutputDir: folder },
        expect: "error",
      })),
      {
        invoke: "start_recording",
        args: {
          target: "screen",
          id: "1",
          fps: 30,
          enableSys: false,
          enableMic: false,
          videoOutputDir: folder,
        },
        expect: "ok",
      },
      { wait_recorder: { sent: 10 }, timeout_ms: 20000 },
      { invoke: "stop_recording" },
    ],
    { env: env() },
  );
  assert.equal(code, 0, JSON.stringify(lines));
  assert.deepEqual(
    replies.slice(0, cases.length).map((r) => r.error),
    cases.map((c) => c[2]),
  );
  assert.ok(events.some((e) => e.event === "video-session-ready"));
});

test("the cursor is in the picture only when asked for", async () => {
  execFileSync("xdotool", ["mousemove", "700", "400"]);
  const box = (frame) => {
    const off = [];
    for (let y = 395; y < 420; y++) {
      for (let x = 690; x < 715; x++) if (!near(pixel(frame, x, y), GRAY, 12)) off.push([x, y]);
    }
    return off;
  };
  const withCursor = frameOf(
    (await record("screen", "0", { captureCursor: true })).session.videoPath,
  );
  const without = frameOf(
    (await record("screen", "0", { captureCursor: false })).session.videoPath,
  );
  assert.ok(box(withCursor).length > 10, "no cursor pixels with the cursor on");
  assert.deepEqual(box(without), [], "cursor pixels with the cursor off");
});

// The client moves, grows, shrinks and then destroys the window on its own clock, while the
// recording follows it; the destroy ends the recording, which is kept.
test("a window target follows its window as it moves and resizes, and ends when it goes", async () => {
  await windows.request({
    cmd: "create",
    name: "mover",
    x: 900,
    y: 100,
    w: 160,
    h: 120,
    pattern: "solid",
    color: BLUE,
    title: "mover window",
  });
  for (const [ms, then] of [
    [1500, { cmd: "move", name: "mover", x: 950, y: 300 }],
    [2500, { cmd: "resize", name: "mover", w: 240, h: 180 }],
    [3500, { cmd: "resize", name: "mover", w: 80, h: 60 }],
    [4500, { cmd: "destroy", name: "mover" }],
  ]) {
    await windows.request({ cmd: "later", ms, then });
  }
  const { code, events, lines, stderr } = await runInvokeScript(
    [
      {
        invoke: "start_recording",
        args: {
          target: "window",
          id: "mover window",
          fps: 30,
          enableSys: false,
          enableMic: false,
          videoOutputDir: folder,
        },
        expect: "ok",
      },
      { wait_event: "video-status", payload: { status: "stopped" }, timeout_ms: 30000 },
    ],
    { env: env() },
  );
  assert.equal(code, 0, JSON.stringify(lines));
  assert.ok(stderr.includes("Capture thread finished"), stderr);
  const names = events.map((e) => (e.event === "video-status" ? e.payload.status : e.event));
  assert.deepEqual(names, ["recording", "video-session-ready", "stopped"]);
  const path = events.find((e) => e.event === "video-session-ready").payload.videoPath;
  const count = Number(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-count_frames",
      "-show_entries",
      "stream=nb_read_frames",
      "-of",
      "csv=p=0",
      path,
    ])
      .toString()
      .trim(),
  );
  assert.ok(count > 60, `${count} frames`);
  // Moved: still the window. Shrunk to 80x60: the rest of the 160x120 picture is black.
  const late = frameOf(path, count - 5);
  assert.deepEqual([late.width, late.height], [160, 120]);
  assert.ok(near(pixel(late, 20, 20), BLUE), `${pixel(late, 20, 20)}`);
  assert.ok(near(pixel(late, 140, 100), [0, 0, 0]), `${pixel(late, 140, 100)}`);
});
