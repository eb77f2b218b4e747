import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";

// FFmpeg jobs that wait for ever (a FIFO nobody writes) are stopped at the stall limit, and
// while ten of them wait, a recording's stop is still answered at once: the jobs run on
// workers of their own.
test("ten FFmpeg jobs stuck on a FIFO neither outlive their limit nor hold up a recording's stop", async () => {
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
    const order = replies.map((r) => r.reply);
    const stop = order.indexOf("stop_recording");
    assert.ok(stop >= 0 && stop < order.indexOf("export_video_as_gif"), JSON.stringify(order));
    const failed = replies.filter((r) => r.reply === "export_video_as_gif");
    assert.equal(failed.length, 10);
    for (const reply of failed) {
      assert.deepEqual(
        [reply.ok, reply.error],
        [false, "FFmpeg palette pass failed: FFmpeg made no progress for 2 s and was stopped"],
      );
    }
    // Two at a time, each stopped two seconds after it last said something.
    assert.ok(took < 60000, `took ${took} ms`);
    assert.deepEqual(
      readdirSync(folder).filter((name) => name.endsWith(".gif")),
      [],
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
