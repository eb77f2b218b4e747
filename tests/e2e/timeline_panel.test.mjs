// The video editor's timeline panel under real pointer input (xdotool on the private display):
// the controls row's buttons and their enabled states, the audio rows of a session with system
// sound, microphone, voice-over and music (bars where the fixture's tones are, mute and volume
// reaching the mix), the collapse states surviving a reload, and the close question.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { ffmpeg, makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";
import { movePointer, windowOrigin, xdo } from "./pointer.mjs";

const LENGTH = 10;
let app;
let answers;
let origin = { x: 0, y: 0 };
const files = {};

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const plain = (v) => JSON.parse(JSON.stringify(v));
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const shoot = snapshotter(() => app, "timeline-panel-");
const snapshot = (name) => shoot("main", name);

/** A stereo file of `seconds` carrying `freq` Hz between `from` and `to` s only. */
function makeTone(path, { seconds, freq, from, to, codec = "pcm_s16le" }) {
  // Commas inside a filter's argument are escaped.
  const expr = `if(between(t\\,${from}\\,${to})\\,0.5*sin(2*PI*${freq}*t)\\,0)`;
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `aevalsrc=${expr}|${expr}:s=48000:d=${seconds}`,
    "-c:a",
    codec,
    path,
  ]);
}

const moveTo = (x, y) => movePointer(origin, x, y);

/** The centre of the first element matching `selector`, or null. */
const centreOf = (selector) =>
  page(`const e = $(${JSON.stringify(selector)}); if (!e) return null;
    const r = e.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);

/** A real click on the element's centre. */
async function click(selector) {
  const at = await waitFor(`${selector} on the page`, () => centreOf(selector));
  moveTo(at.x, at.y);
  xdo("click", 1);
}

const control = (name) => `[data-lq-control="${name}"]`;
const isDisabled = (name) => page(`return $(${JSON.stringify(control(name))})?.disabled ?? null;`);

function setAnswers(list) {
  writeFileSync(answers, JSON.stringify(list));
}

const dialogLog = () =>
  existsSync(`${answers}.log`)
    ? readFileSync(`${answers}.log`, "utf8").trim().split("\n").filter(Boolean).map(JSON.parse)
    : [];

const openSession = (extra = {}) =>
  openVideoSession(app, { videoPath: files.video, fps: 30, ...extra });

before(async () => {
  const { makeHome } = await import("./harness.mjs");
  const home = makeHome();
  answers = join(home.dir, "dialog-answers.json");
  setAnswers([]);
  files.video = join(home.dir, "clip.mp4");
  makeTestVideo(files.video, { seconds: LENGTH });
  files.system = join(home.dir, "clip_system.wav");
  makeTone(files.system, { seconds: LENGTH, freq: 440, from: 2, to: 4 });
  files.mic = join(home.dir, "clip_mic.wav");
  makeTone(files.mic, { seconds: LENGTH, freq: 1000, from: 5, to: 7 });
  files.vo = join(home.dir, "vo_take.wav");
  makeTone(files.vo, { seconds: 4, freq: 660, from: 1, to: 3, codec: "pcm_f32le" });
  files.music = join(home.dir, "music.mp3");
  makeTone(files.music, { seconds: 20, freq: 330, from: 0, to: 20, codec: "libmp3lame" });
  app = await startApp({ home, env: { LQ_TEST_DIALOG_ANSWERS: answers } });
  await openVideoEditor(app);
  origin = await windowOrigin(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

/** Full-extent times of the bars a warped row's canvas shows. */
const barTimes = (row) =>
  page(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = $('[data-lq-audio-row="${row}"] [data-lq-warped-canvas]');
    const d = $("[data-lq-timeline-strip]").dataset;
    const scale = Number(d.lqPxPerSec), scroll = Number(d.lqScrollSec);
    const ratio = devicePixelRatio || 1;
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const times = [];
    for (let x = 1.5; x * ratio < c.width; x += 6) {
      const px = Math.round(x * ratio);
      let lit = false;
      for (let y = 0; y < c.height && !lit; y++) lit = data[(y * c.width + px) * 4 + 3] > 0;
      if (lit) times.push(scroll + x / scale);
    }
    return times;`);

test("four audio rows with bars where the tones are; mute and volume reach the mix", async () => {
  await openSession({ audioSystemPath: files.system, audioMicPath: files.mic });
  // A take, mixed by the core as a recorded one is: a mix path set by hand was put back to none
  // by the mix the opening asks for, when that came late on a loaded machine.
  await page(`editor.addVoClip({ path: ${JSON.stringify(files.vo)}, start: 0, duration: 4, inPoint: 0 });
    return true;`);
  setAnswers([files.music]);
  await click("[data-lq-add-music]");
  let rows;
  await waitFor("four loaded rows", async () => {
    rows = await page(`return [...document.querySelectorAll("[data-lq-audio-row]")].map((r) =>
      r.dataset.lqAudioRow + ":" + (r.querySelector("[data-lq-audio-waveform]")?.dataset.lqLoaded ?? "none"));`);
    return rows.length === 4 && rows.every((r) => r.endsWith(":true"));
  }).catch((error) => {
    throw new Error(`${error.message}; rows ${rows}`);
  });
  assert.equal(
    await page(`return editor.musicTrackPath;`),
    files.music,
    "the chosen music is the session's",
  );
  assert.equal(dialogLog().at(-1).kind, "open");
  assert.ok(Math.abs((await page(`return editor.musicDuration;`)) - 20) < 0.2, "music length");

  const system = await barTimes("system");
  const mic = await barTimes("mic");
  assert.ok(system.length > 10 && mic.length > 10, "both rows have bars");
  assert.ok(
    system.every((t) => t > 1.95 && t < 4.05),
    `system bars at ${system}`,
  );
  assert.ok(
    mic.every((t) => t > 4.95 && t < 7.05),
    `microphone bars at ${mic}`,
  );

  // A microphone sync of 0.2 s shifts its bars 0.2 s to the left.
  await page(`editor.setMicOffset(0.2); return true;`);
  const synced = await waitFor("the shifted microphone bars", async () => {
    const times = await barTimes("mic");
    return times.length > 0 && times[0] < mic[0] - 0.1 ? times : null;
  });
  assert.ok(Math.abs(synced[0] - (mic[0] - 0.2)) < 0.07, `first bar ${synced[0]} vs ${mic[0]}`);
  await page(`editor.setMicOffset(0); return true;`);

  // Mute by the row's button; the volume slider by its keys after a press on it.
  const mutedBefore = await page(`return editor.sysMuted;`);
  await click('[data-lq-audio-row="system"] [data-lq-audio-mute]');
  await waitFor("the system row muted", () => page(`return editor.sysMuted === ${!mutedBefore};`));
  assert.equal(
    await page(`return $('[data-lq-audio-row="system"]').dataset.lqMuted;`),
    String(!mutedBefore),
  );
  await click('[data-lq-audio-row="system"] [data-lq-audio-mute]');
  await waitFor("the system row back", () => page(`return editor.sysMuted === ${mutedBefore};`));

  // The volume slider by its keys once a press has focused it: 0 %, then five steps of 1 %.
  await page(`editor.setMicVolume(1); return true;`);
  await click('[data-lq-audio-row="mic"] [data-lq-audio-volume]');
  await waitFor("the slider focused", () =>
    page(
      `return document.activeElement === $('[data-lq-audio-row="mic"] [data-lq-audio-volume]');`,
    ),
  );
  xdo("key", "Home");
  for (let i = 0; i < 5; i++) xdo("key", "Right");
  await waitFor("the microphone at 5 %", () =>
    page(`return Math.abs(editor.micVolume - 0.05) < 1e-6;`),
  );
  await snapshot("audio-rows");
  await page(`editor.setMicVolume(1); return true;`);
});

test("the controls row's buttons, enabled as the selection and the session allow", async () => {
  await openSession({ audioSystemPath: files.system });
  await page(`editor.clearSelectionRange(); editor.seek(2); return true;`);
  assert.equal(await isDisabled("cut"), true, "cut without a selection");
  assert.equal(await isDisabled("speed"), true, "speed without a selection");
  assert.equal(await isDisabled("voiceover"), false, "voice-over with a session");
  assert.equal(
    await page(`return $("[data-lq-time-display]").textContent.trim();`),
    "00:02 / 00:10",
  );

  // Freeze at the playhead, then an overlay: the overlay row shows it.
  await click(control("freeze"));
  await waitFor("a freeze", () => page(`return editor.editList.some((s) => s.kind === "hold");`));
  await click(control("add-text"));
  await waitFor("a text overlay in its row", () =>
    page(`return editor.overlays.some((o) => o.type === "text") &&
      !!$('[data-lq-overlay-row="text"] [data-lq-overlay-clip]');`),
  );

  // With a selection, speed and cut are enabled; a preset sets the region's speed.
  await page(`editor.setSelectionRange(6, 8); return true;`);
  await waitFor(
    "cut and speed enabled",
    async () => !(await isDisabled("cut")) && !(await isDisabled("speed")),
  );
  await click(control("speed"));
  await click('[data-lq-speed-preset="2"]');
  await waitFor("a 2x region", () =>
    page(`return editor.editList.some((s) => s.kind === "play" && s.speed === 2);`),
  );
  await snapshot("speed-popover");
  await click("[data-lq-speed-close]");
  // The cut takes the selection's length out of the output.
  const before = await page(
    `const r = editor.selectionRange; return { d: editor.duration, len: r.end - r.start };`,
  );
  await click(control("cut"));
  await waitFor("the selection cut", () =>
    page(`return Math.abs(editor.duration - ${before.d - before.len}) < 0.05;`),
  );

  // The card menu adds an intro and closes.
  await click(control("card"));
  await click('[data-lq-card-add="intro"]');
  await waitFor("an intro card", () =>
    page(`return editor.cards.length === 1 && !$("[data-lq-card-menu]");`),
  );

  // Export raises the store's flag for the export dialog. The new card's panel, which floats
  // over the page's right side, is closed first.
  await page(`editor.selectCard(null); editor.exportDialogOpen = false; return true;`);
  await click(control("export"));
  await waitFor("the export flag", () => page(`return editor.exportDialogOpen === true;`));
  await page(`editor.exportDialogOpen = false; return true;`);

  // The editor settings open and close by their button.
  await click(control("settings"));
  await waitFor("the settings", () => page(`return !!$("[data-lq-editor-settings]");`));
  await snapshot("editor-settings");
  await click(control("settings"));
  await waitFor("the settings closed", () => page(`return !$("[data-lq-editor-settings]");`));

  // Play and pause by the big button.
  await click(control("play"));
  await waitFor("playing", () => page(`return editor.isPlaying;`));
  await click(control("play"));
  await waitFor("paused", () => page(`return !editor.isPlaying;`));
});

test("the collapse states survive a reload", async () => {
  await openSession({ audioSystemPath: files.system });
  // Unselected: the overlay panel floats over the controls row's left end.
  await page(
    `if (!editor.overlays.length) editor.addOverlay("rect"); editor.selectOverlay(null); return true;`,
  );
  await waitFor("the two section headers", () =>
    page(
      `return !!$('[data-lq-section-toggle="overlays"]') && !!$('[data-lq-section-toggle="audio"]');`,
    ),
  );
  await click('[data-lq-section-toggle="overlays"]');
  await click('[data-lq-section-toggle="audio"]');
  await waitFor("both sections collapsed", () =>
    page(`return !$("[data-lq-overlay-rows]") && !$("[data-lq-audio-rows]");`),
  );
  await click(control("tray"));
  await waitFor("only the controls row", () =>
    page(`return !$("[data-lq-timeline-strip]") && !$("[data-lq-audio-section]") &&
      !$("[data-lq-overlay-section]") && !!$("[data-lq-controls-row]");`),
  );
  await snapshot("tray-collapsed");

  await page(`window.__lqOldPage = true; setTimeout(() => location.reload(), 0); return true;`);
  await waitFor("the reload", () => app.control.eval("main", "return !window.__lqOldPage"));
  await openVideoEditor(app);
  assert.deepEqual(
    await page(
      `return ["tray", "overlays", "audio"].map((k) => localStorage.getItem("lumaquill-" + k + "-collapsed"));`,
    ),
    ["true", "true", "true"],
  );
  await openSession({ audioSystemPath: files.system });
  // Unselected: the overlay panel floats over the controls row's left end.
  await page(
    `if (!editor.overlays.length) editor.addOverlay("rect"); editor.selectOverlay(null); return true;`,
  );
  assert.equal(
    await page(`return !!$("[data-lq-timeline-strip]");`),
    false,
    "tray still collapsed",
  );
  await click(control("tray"));
  await waitFor("the strip and both headers, sections still collapsed", () =>
    page(`return !!$("[data-lq-timeline-strip]") && !!$('[data-lq-section-toggle="audio"]') &&
      !!$('[data-lq-section-toggle="overlays"]') && !$("[data-lq-audio-rows]") && !$("[data-lq-overlay-rows]");`),
  );
  // Left open for the next tests.
  await click('[data-lq-section-toggle="overlays"]');
  await click('[data-lq-section-toggle="audio"]');
  await waitFor("both sections open", () =>
    page(`return !!$("[data-lq-overlay-rows]") && !!$("[data-lq-audio-rows]");`),
  );
});

test("close asks only about a change since the save: Cancel keeps the editor, none closes it", async () => {
  await openSession({});
  await page(`editor.markSaved(); editor.setMicVolume(0.5); return true;`);
  const asked = dialogLog().length;
  setAnswers(["Cancel"]);
  await click(control("close"));
  await waitFor("the unsaved-changes question", () => dialogLog().length === asked + 1);
  const question = dialogLog().at(-1);
  assert.equal(question.kind, "message");
  assert.equal(question.options.title, "Unsaved changes");
  assert.equal(await page(`return editor.session !== null;`), true, "Cancel keeps the session");
  // Nothing changed since the save: it closes without a question.
  await page(`editor.markSaved(); return true;`);
  await click(control("close"));
  await waitFor("the editor closed", () =>
    page(`return editor.session === null && !$("[data-lq-controls-row]");`),
  );
  assert.equal(dialogLog().length, asked + 1, "no second question");
  assert.equal(await page(`return localStorage.getItem("lumaquill-last-session");`), null);
});
