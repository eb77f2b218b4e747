// The audio rows of the video editor on a one-hour 48 kHz stereo 16-bit WAV (about 660 MiB) as
// the system sound: the time from handing the track to the session until its row has drawn its
// bars, and the main window's web process memory before and at most meanwhile, beside
// `ffmpeg -i track.wav -f null -` decoding the same file in the same run, as a ratio.
// Run under a display:
//   bash scripts/with-display.sh node bench/audio_rows.mjs
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";
import { makeSineWav, makeTestVideo } from "../tests/e2e/media.mjs";
import { webProcessMemory } from "../tests/e2e/processes.mjs";

const app = await startApp();
const page = (body) =>
  app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor();
     const $ = (s) => document.querySelector(s);
     ${body}`,
  );

try {
  const video = join(app.home.dir, "clip.mp4");
  makeTestVideo(video, { seconds: 10 });
  const track = join(app.home.dir, "hour.wav");
  makeSineWav(track, 3600);
  let at = Date.now();
  execFileSync("ffmpeg", ["-v", "error", "-i", track, "-f", "null", "-"]);
  const ffmpegMs = Date.now() - at;
  console.log(`ffmpeg decode of the hour: ${(ffmpegMs / 1000).toFixed(1)} s`);

  await waitForView(app, "main");
  await waitFor("the test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(
    `$("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`,
  );
  await waitFor("the welcome card gone", () => page(`return !$("[data-lq-welcome-card]");`));
  await page(`if (!T.video().isVideoMode) $("[data-lq-mode='screenshot']").click();
    if (!editor.videoElement) editor.setVideoElement(document.createElement("video"));
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, fps: 30 }); return true;`);
  await waitFor("the timeline panel", () => page(`return !!$("[data-lq-controls-row]");`));

  const before = webProcessMemory(app.child.pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, webProcessMemory(app.child.pid))), 100);
  at = Date.now();
  await page(
    `editor.session = { ...editor.session, audioSystemPath: ${JSON.stringify(track)} }; return true;`,
  );
  // Drawn: the row's canvas holds a lit pixel.
  await waitFor(
    "the row's bars",
    () =>
      page(`const c = $('[data-lq-audio-row="system"] [data-lq-warped-canvas]');
        if (!c || c.width === 0) return false;
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < d.length; i += 4) if (d[i] > 0) return true;
        return false;`),
    { timeout: 1800000, interval: 100 },
  );
  const rowMs = Date.now() - at;
  clearInterval(sampler);
  console.log(
    `first drawn row: ${(rowMs / 1000).toFixed(1)} s (${(rowMs / ffmpegMs).toFixed(2)}x ffmpeg)`,
  );
  console.log(
    `web process: ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} MiB at most (+${(peak - before).toFixed(0)} MiB)`,
  );
} finally {
  await app.stop();
  app.home.remove();
}
