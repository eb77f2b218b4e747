import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";

// A FIFO nobody writes would hold FFmpeg for ever: the path policy refuses it before any
// FFmpeg run starts, and ten such exports during a recording neither hang nor hold up its stop.
// (A run that stalls once started is stopped at its limit: the child-process and GIF tests.)
test("ten GIF exports from a FIFO are refused at once and the recording's stop still answers", async () => {
  const folder = mkdtempSync(join(tmpdir(), "lq-jobs-"));
  try {
    const fifo = join(folder, "input.mp4");
    execFileSync("mkfifo", [fifo]);
    const gifs = Array.from({ length: 10 }, (_, i) => ({
      invoke: "export_video_as_gif",
      args: { videoPath: fifo, outputPath: join(folder, `out${i}.gif`), fps: 10, width: 320 },
      nowait: true,
    }));
    const started = Date.now();
    const { code, lines, replies } = await runInvokeScript(
      [
        {
          invoke: "start_recording",
          args: { target: "screen", fps: 30, videoOutputDir: folder },
          expect: "ok",
        },
        { wait_recorder: { phase: "recording", sent: 5 }, timeout_ms: 10000 },
        ...gifs,
        { invoke: "stop_recording", expect: "ok" },
      ],
      {
        env: {
          LQ_FRAME_SOURCE: "synthetic:640x360",
          LQ_ENCODER: "counting",
          LQ_AUDIO_CAPTURE: "fake",
          LQ_INPUT_HOOKS: "fake",
          LQ_TEST_FFMPEG_STALL_MS: "2000",
        },
        timeoutMs: 90000,
      },
    );
    const took = Date.now() - started;
    assert.equal(code, 0, JSON.stringify(lines));
    const failed = replies.filter((r) => r.reply === "export_video_as_gif");
    assert.equal(failed.length, 10);
    for (const reply of failed) {
      assert.equal(reply.ok, false, JSON.stringify(reply));
      assert.match(reply.error, /named pipe/, JSON.stringify(reply));
    }
    assert.ok(
      replies.some((r) => r.reply === "stop_recording" && r.ok),
      JSON.stringify(replies),
    );
    assert.ok(took < 60000, `took ${took} ms`);
    assert.deepEqual(
      readdirSync(folder).filter((name) => name.endsWith(".gif")),
      [],
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// The palette pass prints nothing until it ends, and on a machine busy on every core it lasts
// far longer than the stall limit (3 s here): FFmpeg works all along, so it is not stopped, and
// the progress moves through both passes.
test("a 40 s 1080p GIF is made on a machine busy on every core, its progress moving throughout", async () => {
  const folder = mkdtempSync(join(tmpdir(), "lq-gif-load-"));
  const hogs = [];
  try {
    const video = join(folder, "clip_temp_gif.mp4");
    execFileSync("ffmpeg", [
      ...["-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=40"],
      ...["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video],
    ]);
    for (let i = 0; i < availableParallelism(); i++) {
      hogs.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
    }
    const gif = join(folder, "clip.gif");
    const { code, lines, events } = await runInvokeScript(
      [
        {
          invoke: "export_video_as_gif",
          args: { videoPath: video, outputPath: gif, fps: 10, width: 480 },
          expect: "ok",
        },
      ],
      { env: { LQ_TEST_FFMPEG_STALL_MS: "3000" }, timeoutMs: 480000 },
    );
    for (const hog of hogs.splice(0)) hog.kill("SIGKILL");
    assert.equal(code, 0, JSON.stringify(lines.at(-1)));
    const [stream] = JSON.parse(
      execFileSync("ffprobe", [
        ...["-v", "error", "-count_frames", "-select_streams", "v:0"],
        ...["-show_entries", "stream=nb_read_frames,width", "-of", "json", gif],
      ]),
    ).streams;
    assert.equal(stream.width, 480);
    assert.ok(Math.abs(Number(stream.nb_read_frames) - 400) <= 1, stream.nb_read_frames);
    const progress = events
      .filter((e) => e.event === "export-progress" && e.payload.phase === "compositing")
      .map((e) => e.payload.progress);
    assert.deepEqual(
      progress,
      [...progress].sort((a, b) => a - b),
      "the progress never goes back",
    );
    const palette = progress.filter((p) => p > 0 && p < 50);
    const encoding = progress.filter((p) => p > 50 && p < 100);
    assert.ok(new Set(palette).size >= 3, `the palette pass told ${JSON.stringify(palette)}`);
    assert.ok(new Set(encoding).size >= 3, `the GIF pass told ${JSON.stringify(encoding)}`);
  } finally {
    for (const hog of hogs) hog.kill("SIGKILL");
    rmSync(folder, { recursive: true, force: true });
  }
});
