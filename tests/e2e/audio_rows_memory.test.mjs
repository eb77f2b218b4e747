// A one-hour 48 kHz stereo 16-bit WAV (about 660 MiB) as a session's system sound, and 200 MB of
// compressed music: each row loads and draws while the main window's web process stays far below
// the file's size, so a track is never held whole in the page. A file of its own: the files are
// large.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, statSync } from "node:fs";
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

// Past what the page ever decoded whole (10 MiB): FLAC of noise, about 210 MB in 23 minutes.
test("a 200 MB music file loads its row without the page holding it", async (t) => {
  const music = join(app.home.dir, "long.flac");
  execFileSync("ffmpeg", [
    ...["-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=1400:c=white:r=48000:a=1"],
    ...["-ac", "2", "-c:a", "flac", "-compression_level", "0", music],
  ]);
  try {
    const bytes = statSync(music).size;
    assert.ok(bytes > 200e6, `the music is ${bytes} bytes`);
    await openVideoSession(app, { videoPath: video, fps: 30 });
    const before = webProcessMemory(app.child.pid);
    let peak = before;
    const sampler = setInterval(
      () => (peak = Math.max(peak, webProcessMemory(app.child.pid))),
      100,
    );
    const started = Date.now();
    try {
      await page(`editor.setMusicTrack(${JSON.stringify(music)}); return true;`);
      await waitFor(
        "the music's row loaded",
        () =>
          page(
            `return $('[data-lq-audio-row="music"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true";`,
          ),
        { timeout: 240000, interval: 250 },
      );
    } finally {
      clearInterval(sampler);
    }
    t.diagnostic(`the music's row loaded in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    const duration = await page(
      `return Number($('[data-lq-audio-row="music"] [data-lq-audio-waveform]').dataset.lqDuration);`,
    );
    assert.ok(Math.abs(duration - 1400) < 0.05, `the row reads ${duration} s`);
    const growth = peak - before;
    t.diagnostic(`web process ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} MiB at most`);
    // Held whole, the file alone would lift it by its 200 MiB.
    assert.ok(growth < 160, `the web process grew by ${growth.toFixed(0)} MiB while it loaded`);
    await shoot("main", "long-music-row");
  } finally {
    rmSync(music, { force: true });
  }
});
