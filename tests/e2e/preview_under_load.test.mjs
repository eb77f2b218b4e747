// The editor's preview on a busy machine: a busy process on every core (started and stopped
// here), the editor open on a 60 s 1280x720 recording with its sound in the file, system sound,
// microphone and music rows and a webcam file. Played through the real Play button the playhead
// keeps the wall clock, the picture moves, the webcam and every row's player play along and the
// page's sound reaches PulseAudio as a stream that plays (its buffer under 2 s: one stream, the
// engine's mix of every element). Then rounds of play, pause, seek and rate change by real keys
// (the rate through the edit list's speed region), the page answering after each step, and
// Export opens its dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { logText, sleep, startApp, waitFor, x11 } from "./harness.mjs";
import { ffmpeg, makeSineAudio } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { decodePng } from "./png.mjs";
import { clickElement, windowOrigin } from "./pointer.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";
import { sinkInputs } from "./sink_inputs.mjs";

const LENGTH = 60;
// Each row at a volume of its own.
const ROWS = { system: 0.9, mic: 0.75, music: 0.6 };

let app;
let origin = { x: 0, y: 0 };
const hogs = [];

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const loaded = (r) =>
  $('[data-lq-audio-row="' + r + '"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true";
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const key = (name) => x11("xdotool", ["key", "--clearmodifiers", name]);
const shoot = snapshotter(() => app, "preview-under-load-");

function startHogs() {
  for (let i = 0; i < availableParallelism(); i++) {
    const hog = spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" });
    hogs.push(hog);
  }
}

function stopHogs() {
  for (const hog of hogs.splice(0)) hog.kill("SIGKILL");
}
process.once("exit", stopHogs);

/** The preview's pixels in a snapshot of the main window. */
async function previewPixels(name) {
  const r = await page(`const r = $("[data-lq-preview-video]").getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };`);
  const path = join(app.home.dir, `${name}.png`);
  await app.control.request("snapshot", { label: "main", path });
  const png = decodePng(readFileSync(path));
  const out = [];
  for (let y = r.y; y < r.y + r.h; y += 4) {
    for (let x = r.x; x < r.x + r.w; x += 4) out.push(png.rgba[(y * png.width + x) * 4 + 1]);
  }
  return out;
}

before(async () => {
  app = await startApp();
  const dir = app.home.dir;
  const video = join(dir, "recording_2026-01-01_00-00-00.mp4");
  ffmpeg([
    ...["-f", "lavfi", "-i", `testsrc2=size=1280x720:rate=30:duration=${LENGTH}`],
    ...["-f", "lavfi", "-i", `sine=frequency=500:sample_rate=48000:duration=${LENGTH}`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p"],
    ...["-c:a", "aac", "-ac", "2", "-movflags", "+faststart", `file:${video}`],
  ]);
  const system = join(dir, "recording_2026-01-01_00-00-00_system.wav");
  makeSineAudio(system, LENGTH, { frequency: 440 });
  const mic = join(dir, "recording_2026-01-01_00-00-00_mic.wav");
  makeSineAudio(mic, LENGTH, { frequency: 660 });
  const music = join(dir, "music.mp3");
  makeSineAudio(music, 90, { frequency: 330, rate: 44100, codec: "libmp3lame" });
  const webcam = join(dir, "recording_2026-01-01_00-00-00_webcam.mp4");
  ffmpeg([
    ...["-f", "lavfi", "-i", `testsrc=size=320x240:rate=30:duration=${LENGTH}`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"],
    `file:${webcam}`,
  ]);
  const events = [];
  for (let t = 0; t <= LENGTH * 1000; t += 100) {
    events.push({ type: "move", x: 100 + ((t / 100) % 1000), y: 300, timestamp: t });
  }
  const tracking = join(dir, "recording_2026-01-01_00-00-00_tracking.json");
  writeFileSync(
    tracking,
    JSON.stringify({
      captureContext: { offsetX: 0, offsetY: 0, width: 1280, height: 720 },
      events,
    }),
  );

  startHogs();
  await openVideoEditor(app);
  await openVideoSession(app, {
    videoPath: video,
    fps: 30,
    audioSystemPath: system,
    audioMicPath: mic,
    webcamPath: webcam,
    trackingPath: tracking,
  });
  await page(`editor.setMusicTrack(${JSON.stringify(music)});
    editor.setSysVolume(${ROWS.system});
    editor.setMicVolume(${ROWS.mic});
    editor.setMusicVolume(${ROWS.music});
    return true;`);
  await waitFor(
    "the rows, the preview and the webcam loaded",
    () =>
      page(`return ${JSON.stringify(Object.keys(ROWS))}.every(loaded) &&
        $("[data-lq-preview-video]")?.readyState >= 2 &&
        $("[data-lq-webcam-video]")?.readyState >= 2;`),
    { timeout: 180000, interval: 250 },
  );
  origin = await windowOrigin(app);
});

after(async () => {
  stopHogs();
  await app?.stop();
  app?.home.remove();
});

test("Play keeps the wall clock, moves the picture and plays every row's sound", async () => {
  await page(`
    window.__lqSamples = [];
    const video = $("[data-lq-preview-video]");
    const row = (r) => $('[data-lq-audio-row="' + r + '"] audio[data-lq-audio-player]');
    let last = 0;
    const sample = (now) => {
      if (!window.__lqSamples) return;
      if (now - last > 200) {
        last = now;
        const times = { video: video.currentTime, webcam: $("[data-lq-webcam-video]").currentTime };
        for (const r of ${JSON.stringify(Object.keys(ROWS))}) times[r] = row(r).currentTime;
        window.__lqSamples.push({ wall: now, t: editor.currentTime, playing: editor.isPlaying, times });
      }
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
    return true;`);
  await clickElement(app, origin, '[data-lq-control="play"]');
  await waitFor("the editor playing", () => page(`return editor.isPlaying;`));
  // The streams while it plays, a few seconds in.
  await waitFor(
    "4 s of wall time since Play",
    () =>
      page(`const s = window.__lqSamples.filter((s) => s.playing);
        return s.length > 0 && s.at(-1).wall - s[0].wall > 4000;`),
    { timeout: 60000, interval: 250 },
  );
  const streams = sinkInputs();
  const early = await previewPixels("playing-early");
  const samples = await waitFor(
    "10 s of wall time since Play",
    () =>
      page(`const s = window.__lqSamples.filter((s) => s.playing);
        return s.length > 0 && s.at(-1).wall - s[0].wall > 10000 ? s : null;`),
    { timeout: 60000, interval: 250 },
  );
  const late = await previewPixels("playing-late");
  await shoot("main", "playing");
  await clickElement(app, origin, '[data-lq-control="play"]');
  await waitFor("the editor paused", () => page(`return !editor.isPlaying;`));
  await page(`window.__lqSamples = null; return true;`);
  const changed = early.filter((v, i) => Math.abs(v - late[i]) > 24).length / early.length;

  const first = samples[0];
  const lastSample = samples.at(-1);
  const wall = (lastSample.wall - first.wall) / 1000;
  const rate = (lastSample.t - first.t) / wall;
  const moved = Object.fromEntries(
    Object.keys(first.times).map((k) => [k, +(lastSample.times[k] - first.times[k]).toFixed(2)]),
  );
  const report =
    `rate ${rate.toFixed(2)} over ${wall.toFixed(1)} s, ${(changed * 100).toFixed(1)} % of the ` +
    `picture changed; ` +
    `each element moved ${JSON.stringify(moved)}; streams ${JSON.stringify(streams)}`;
  console.log(report);
  assert.ok(rate >= 0.8 && rate <= 1.2, `the playhead's rate against the wall clock: ${report}`);
  assert.ok(changed > 0.02, `the picture changes: ${report}`);
  // Every row's element and the webcam play along with the playhead.
  for (const [what, seconds] of Object.entries(moved)) {
    assert.ok(seconds >= 0.6 * wall, `${what} plays along: ${report}`);
  }
  // The sound reaches PulseAudio as streams that play, none with a buffer of seconds.
  const ours = streams.filter((s) => s.binary.startsWith("WebKitWebProc"));
  assert.ok(ours.length > 0, `a stream of the page: ${report}`);
  for (const s of ours) {
    assert.equal(s.corked, false, `stream ${s.id} plays: ${report}`);
    assert.ok(s.bufferLatency < 2, `stream ${s.id}'s buffer under 2 s: ${report}`);
  }
});

const ROUNDS = 50;
// An answer this late is a page that hangs, not a slow one: a released wait of the engine's
// video sink holds the page half a second.
const ANSWER_MS = 3000;
const LATE = Symbol("late");
// Output 0-10 s plays, then source 10-40 s at the round's speed, then the rest at 1x.
const editList = (speed) => [
  { kind: "play", start: 0, end: 10 },
  { kind: "play", start: 10, end: 40, speed, preservePitch: true },
  { kind: "play", start: 40, end: LENGTH },
];

let slowest = 0;
/** The page's answer to `body`, or a failure naming `what` once it has not come in the bound. */
async function answer(what, body) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(resolve, ANSWER_MS, LATE)));
  const asked = performance.now();
  try {
    const value = await Promise.race([page(body), late]);
    if (value !== LATE) {
      slowest = Math.max(slowest, performance.now() - asked);
      return value;
    }
  } finally {
    clearTimeout(timer);
  }
  assert.fail(`the page did not answer within ${ANSWER_MS} ms ${what}`);
}

/** Asks until the page says `body` holds, each answer within the bound, for a minute at most. */
async function until(what, body) {
  const end = performance.now() + 60000;
  while (!(await answer(what, body))) {
    assert.ok(performance.now() < end, `the page answers but never came ${what}`);
    await sleep(50);
  }
}

test("the page answers through rounds of play, pause, seek and rate change, then Export opens", async () => {
  await answer(
    "before the rounds",
    `editor.pause();
    editor.editList = ${JSON.stringify(editList(2))};
    editor.seek(8);
    editor.setActivePane("preview");
    document.activeElement?.blur?.();
    return true;`,
  );
  x11("xdotool", ["windowfocus", "--sync", String((await app.control.windows()).main.xid)]);
  const started = performance.now();
  for (let round = 0; round < ROUNDS; round++) {
    const at = `in round ${round + 1}`;
    key("space");
    await until(`to play ${at}`, `return editor.isPlaying;`);
    const speed = round % 2 ? 2 : 1.5;
    await answer(`to a rate change ${at}`, `editor.editList = ${JSON.stringify(editList(speed))};`);
    // Right on by 5 s; back to the start every fourth round (60 s back). A seek pauses.
    key(round % 4 === 3 ? "ctrl+shift+Left" : "shift+Right");
    await until(`to a seek ${at}`, `return !editor.isPlaying;`);
    key("space");
    await until(`to play after the seek ${at}`, `return editor.isPlaying;`);
    key("space");
    await until(`to pause ${at}`, `return !editor.isPlaying;`);
  }
  const perRound = (performance.now() - started) / ROUNDS / 1000;
  console.log(
    `${ROUNDS} rounds, ${perRound.toFixed(2)} s a round, the slowest answer ${Math.round(slowest)} ms`,
  );
  assert.doesNotMatch(logText(app), /has not answered/);

  await clickElement(app, origin, '[data-lq-control="export"]');
  await until("to Export", `return !!$("[data-lq-export-dialog]");`);
  await shoot("main", "export-dialog");
});
