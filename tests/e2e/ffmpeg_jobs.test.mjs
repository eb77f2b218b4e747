import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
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
