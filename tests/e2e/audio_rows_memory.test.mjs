// A one-hour 48 kHz stereo 16-bit WAV (about 660 MiB) as a session's system sound: its row
// loads and draws while the main window's web process stays far below the file's size, so the
// track is never held whole in the page. A file of its own: the hour takes minutes to read.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { makeSineWav, makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { webProcessMemory } from "./processes.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";

let app;
let video;
const page = (body) =>
  app.control.eval(
    "main",
    `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
  );
const shoot = snapshotter(() => app, "audio-rows-memory-");

before(async () => {
  app = await startApp();
  video = join(app.home.dir, "clip.mp4");
  makeTestVideo(video, { seconds: 10 });
  await openVideoEditor(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("a one-hour 48 kHz stereo WAV loads with the page's memory flat", async (t) => {
  const hour = join(app.home.dir, "hour_system.wav");
  makeSineWav(hour, 3600);
  try {
    await openVideoSession(app, { videoPath: video, fps: 30 });
    const before = webProcessMemory(app.child.pid);
    const started = Date.now();
    let peak = before;
    const sampler = setInterval(
      () => (peak = Math.max(peak, webProcessMemory(app.child.pid))),
      100,
    );
    try {
      await page(
        `editor.session = { ...editor.session, audioSystemPath: ${JSON.stringify(hour)} }; return true;`,
      );
      await waitFor(
        "the hour's row loaded",
        () =>
          page(
            `return $('[data-lq-audio-row="system"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true";`,
          ),
        { timeout: 240000, interval: 250 },
      );
    } finally {
      clearInterval(sampler);
    }
    t.diagnostic(`the hour's row loaded in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    const duration = await page(
      `return Number($('[data-lq-audio-row="system"] [data-lq-audio-waveform]').dataset.lqDuration);`,
    );
    assert.ok(Math.abs(duration - 3600) < 0.01, `the row reads ${duration} s`);
    // The file is 659 MiB; read whole it would lift the page by at least that much.
    const growth = peak - before;
    t.diagnostic(`web process ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} MiB at most`);
    assert.ok(
      growth < 200,
      `the web process grew by ${growth.toFixed(0)} MiB while the hour loaded`,
    );
    await shoot("main", "one-hour-row");
  } finally {
    rmSync(hour, { force: true });
  }
});
