// The audio rows' players while the editor plays through an edit (a freeze, then a 2x speed
// region without pitch preservation), started and stopped by the real play button: the system
// sound's and microphone's players pause inside the freeze and play again after it, run at the
// region's rate there and at 1 elsewhere; the music plays on at rate 1 throughout; the pause
// stops every player. The players' states are sampled in the page once per animation frame.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { makeSineAudio, makeSineWav, makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { clickElement, windowOrigin } from "./pointer.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";

const LENGTH = 20;
let app;
let origin = { x: 0, y: 0 };

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const ROWS = ["system", "mic", "music"];
const player = (row) => $('[data-lq-audio-row="' + row + '"] audio[data-lq-audio-player]');
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const shoot = snapshotter(() => app, "audio-rows-sync-");

const click = (selector) => clickElement(app, origin, selector);

before(async () => {
  app = await startApp();
  const dir = app.home.dir;
  const video = join(dir, "clip.mp4");
  makeTestVideo(video, { seconds: LENGTH });
  const system = join(dir, "clip_system.wav");
  makeSineWav(system, LENGTH);
  const mic = join(dir, "clip_mic.wav");
  makeSineWav(mic, LENGTH);
  const music = join(dir, "music.mp3");
  makeSineAudio(music, 40, { frequency: 330, rate: 44100, codec: "libmp3lame" });
  await openVideoEditor(app);
  await openVideoSession(app, {
    videoPath: video,
    fps: 30,
    audioSystemPath: system,
    audioMicPath: mic,
  });
  await page(`editor.setMusicTrack(${JSON.stringify(music)}); return true;`);
  await waitFor(
    "three loaded rows",
    () =>
      page(`return ROWS.every((r) =>
        $('[data-lq-audio-row="' + r + '"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true");`),
    { timeout: 120000 },
  );
  origin = await windowOrigin(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("the rows' players pause in a freeze, take a region's speed and stop with the editor", async () => {
  // Output: 0-4 s plays, 4-8 s holds source 4 s, 8-14 s plays source 4-10 s at 2x without
  // pitch preservation (in half the time), 14-24 s plays source 10-20 s.
  await page(`
    editor.editList = [
      { kind: "play", start: 0, end: 4 },
      { kind: "hold", source: 4, duration: 4 },
      { kind: "play", start: 4, end: 10, speed: 2, preservePitch: false },
      { kind: "play", start: 10, end: ${LENGTH} },
    ];
    editor.seek(2.5);
    window.__lqSamples = [];
    window.__lqSampling = true;
    const sample = () => {
      if (!window.__lqSampling) return;
      const rows = {};
      for (const r of ROWS) {
        const p = player(r);
        rows[r] = { paused: p.paused, rate: p.playbackRate, pitch: p.preservesPitch };
      }
      window.__lqSamples.push({ t: editor.currentTime, playing: editor.isPlaying, rows });
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
    return true;`);
  await click('[data-lq-control="play"]');
  await waitFor("the editor playing", () => page(`return editor.isPlaying;`));
  await waitFor("the playhead past 15.5 s", () => page(`return editor.currentTime > 15.5;`), {
    timeout: 120000,
    interval: 250,
  });
  await shoot("main", "playing-after-the-region");
  await click('[data-lq-control="play"]');
  await waitFor("every player paused with the editor", () =>
    page(`return !editor.isPlaying && ROWS.every((r) => player(r).paused);`),
  );
  const samples = await page(`window.__lqSampling = false;
    return window.__lqSamples.filter((s) => s.playing);`);

  const within = (from, to) => samples.filter((s) => s.t >= from && s.t < to);
  // [what, output times, rows, what each sample of them shows]
  const cases = [
    ["before the freeze", [3, 3.9], ["system", "mic"], { paused: false, rate: 1 }],
    ["inside the freeze", [4.3, 7.9], ["system", "mic"], { paused: true }],
    ["in the 2x region", [8.3, 13.9], ["system", "mic"], { paused: false, rate: 2, pitch: false }],
    ["after the region", [14.3, 15.4], ["system", "mic"], { paused: false, rate: 1 }],
    ["the music, all along", [3, 15.4], ["music"], { paused: false, rate: 1 }],
  ];
  for (const [what, [from, to], rows, expected] of cases) {
    const seen = within(from, to);
    assert.ok(seen.length >= 3, `${what}: only ${seen.length} frames sampled`);
    for (const s of seen) {
      for (const row of rows) {
        for (const [key, value] of Object.entries(expected)) {
          assert.equal(s.rows[row][key], value, `${what}: ${row}'s ${key} at ${s.t.toFixed(2)} s`);
        }
      }
    }
  }
});
