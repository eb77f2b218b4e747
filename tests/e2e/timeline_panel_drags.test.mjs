// The timeline panel's drags and the auto-zoom question under real pointer input (xdotool on the
// private display): an overlay clip dragged in time snaps to the playhead within 7 px and not
// beyond, its keyframes moving with it; the music row's drag stops at offset 0 and at its largest
// offset; the auto-zoom button asks only when keyframes would be replaced.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor } from "./harness.mjs";
import { makeSineAudio, makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { clickElement, movePointer, windowOrigin, xdo } from "./pointer.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";

const LENGTH = 10;
const MUSIC = 12;
let app;
let answers;
let origin = { x: 0, y: 0 };
const files = {};

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const engine = T.motion();
const $ = (s) => document.querySelector(s);
const box = (s) => { const r = $(s)?.getBoundingClientRect();
  return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null; };
const scale = () => Number($("[data-lq-timeline-strip]").dataset.lqPxPerSec);
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const shoot = snapshotter(() => app, "timeline-panel-drags-");

const moveTo = (x, y) => movePointer(origin, x, y);
const control = (name) => `[data-lq-control="${name}"]`;

const click = (selector) => clickElement(app, origin, selector);

const setAnswers = (list) => writeFileSync(answers, JSON.stringify(list));
const questions = () =>
  existsSync(`${answers}.log`)
    ? readFileSync(`${answers}.log`, "utf8").trim().split("\n").filter(Boolean).map(JSON.parse)
    : [];

const near = (a, b, tolerance, what) =>
  assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not within ${tolerance} of ${b}`);

before(async () => {
  const home = makeHome();
  answers = join(home.dir, "dialog-answers.json");
  setAnswers([]);
  files.video = join(home.dir, "clip.mp4");
  makeTestVideo(files.video, { seconds: LENGTH });
  files.music = join(home.dir, "music.mp3");
  makeSineAudio(files.music, MUSIC, { frequency: 330, rate: 44100, codec: "libmp3lame" });
  // Clicks at 2 s and 7 s, each after a move to where it lands: auto zoom plans a keyframe at each.
  files.tracking = join(home.dir, "tracking.json");
  const events = [];
  for (const [s, x] of [
    [2, 100],
    [7, 500],
  ]) {
    events.push({ type: "move", timestamp: s * 1000 - 100, x, y: 200 });
    events.push({ type: "click", timestamp: s * 1000, pressed: true, button: "Left" });
    events.push({ type: "click", timestamp: s * 1000 + 80, pressed: false, button: "Left" });
  }
  writeFileSync(files.tracking, JSON.stringify({ events }));
  app = await startApp({ home, env: { LQ_TEST_DIALOG_ANSWERS: answers } });
  await openVideoEditor(app);
  await openVideoSession(app, { videoPath: files.video, fps: 30, trackingPath: files.tracking });
  await waitFor("the tracking events", () => page(`return editor.trackingEvents.length > 0;`));
  origin = await windowOrigin(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("an overlay clip dragged in time snaps to the playhead within 7 px, not beyond", async () => {
  // A rectangle from 1 s to 3 s with a keyframe at 2.5 s; the playhead at 6 s.
  const id = await page(`
    editor.addOverlay("rect");
    const o = editor.overlays.at(-1);
    editor.updateOverlay(o.id, { start: 1, end: 3,
      keyframes: [{ id: "k1", time: 2.5, x: 0.1, y: 0.1, w: 0.2, h: 0.2, opacity: 1 }] });
    editor.seek(6);
    return o.id;`);
  const clip = `[data-lq-overlay-clip="${id}"]`;
  const state = () =>
    page(`const o = editor.overlays.find((v) => v.id === ${JSON.stringify(id)});
      return { start: o.start, end: o.end, key: o.keyframes[0].time };`);
  const at = await waitFor("the clip in its row", () =>
    page(`return box(${JSON.stringify(clip)});`),
  );
  const s = await page(`return scale();`);
  // Pressed a quarter in (the diamond sits at three quarters, the handles at the ends).
  const x0 = at.left + at.width / 4;
  const y = at.top + at.height / 2;
  moveTo(x0, y);
  xdo("mousedown", 1);
  try {
    // [pointer travel in px, the start or end it lands near, whether it snaps, what is checked]
    const steps = [
      [Math.round(5 * s - 5), "start", true, "the start 5 px before the playhead"],
      [Math.round(5 * s - 11), "start", false, "the start 11 px before the playhead"],
      // Floored: at most 7 px, which still snaps.
      [Math.floor(5 * s + 7), "start", true, "the start 7 px past the playhead"],
      [Math.round(3 * s + 4), "end", true, "the end 4 px past the playhead"],
      [Math.round(3 * s - 12), "end", false, "the end 12 px before the playhead"],
    ];
    for (const [dx, edge, snaps, what] of steps) {
      moveTo(x0 + dx, y);
      const unsnapped = (edge === "start" ? 1 : 3) + dx / s;
      const got = await waitFor(what, async () => {
        const v = await state();
        const value = edge === "start" ? v.start : v.end;
        return Math.abs(value - (snaps ? 6 : unsnapped)) < 1e-6 ? v : null;
      });
      near(got.end - got.start, 2, 1e-9, `${what}: the length`);
      near(got.key - got.start, 1.5, 1e-9, `${what}: the keyframe moves along`);
    }
    // Far to the right: the clip stops at the output's end.
    moveTo(x0 + Math.round(8 * s), y);
    await waitFor("the clip at the end", async () => (await state()).end === LENGTH);
  } finally {
    xdo("mouseup", 1);
  }
  await shoot("main", "overlay-at-end");
  await page(
    `editor.removeOverlay(${JSON.stringify(id)}); editor.selectOverlay(null); return true;`,
  );
});

test("the music row's drag stops at offset 0 and at its largest offset", async () => {
  await page(
    `editor.setMusicTrack(${JSON.stringify(files.music)}); editor.setMusicOffset(0); return true;`,
  );
  await waitFor("the music row loaded", () =>
    page(`return $('[data-lq-audio-row="music"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true"
      && editor.musicDuration > 0;`),
  );
  const { largest, s } = await page(
    `return { largest: editor.musicDuration - editor.duration, s: scale() };`,
  );
  near(largest, MUSIC - LENGTH, 0.1, "the music's spare length");
  const row = await page(`return box('[data-lq-audio-row="music"]');`);
  // The middle of the row, left of its controls.
  const x0 = row.left + row.width * 0.45;
  const y = row.top + row.height / 2;
  const offset = () => page(`return editor.musicOffset;`);
  const badge = () => page(`return $("[data-lq-music-offset]")?.textContent.trim() ?? null;`);

  // Dragged left the waveform follows, bringing later music to the start, up to the largest offset.
  moveTo(x0, y);
  xdo("mousedown", 1);
  try {
    const half = Math.round(0.5 * s);
    moveTo(x0 - half, y);
    // The pointer passes a pixel off on its way: the offset waited for is the last one's.
    await waitFor(
      "the offset following the pointer",
      async () => Math.abs((await offset()) - half / s) < 1e-6,
    );
    moveTo(x0 - Math.round((largest + 1) * s), y);
    await waitFor("the largest offset", async () => (await offset()) === largest);
  } finally {
    xdo("mouseup", 1);
  }
  assert.equal(await badge(), `+${largest.toFixed(1)}s`);
  await shoot("main", "music-at-largest-offset");

  // Dragged right it stops at 0, and the badge goes.
  moveTo(x0, y);
  xdo("mousedown", 1);
  try {
    moveTo(x0 + Math.round((largest + 1) * s), y);
    await waitFor("offset 0", async () => (await offset()) === 0);
  } finally {
    xdo("mouseup", 1);
  }
  assert.equal(await badge(), null);
  await page(`editor.setMusicTrack(null); return true;`);
});

test("auto zoom asks only when keyframes would be replaced", async () => {
  const keyframeTimes = () =>
    page(`return engine.zoomKeyframes.value.map((k) => k.time).sort((a, b) => a - b);`);
  // [what, keyframes before, selection, answer or null when nothing is asked, keyframes after]
  const cases = [
    ["no keyframes: nothing asked, both clicks planned", [], null, null, [2, 7]],
    ["a keyframe, no selection, answered no: kept", [4.5], null, false, [4.5]],
    ["a keyframe outside the selection: nothing asked", [4.5], [6, 8], null, [4.5, 7]],
    ["a keyframe at the selection's start, answered no", [4.5], [4.5, 5], false, [4.5]],
    ["a keyframe inside the selection, answered yes: replaced", [4.5, 7.5], [6, 8], true, [4.5, 7]],
  ];
  for (const [what, before, selection, answer, after] of cases) {
    await page(`
      engine.clearKeyframes();
      for (const t of ${JSON.stringify(before)}) engine.addKeyframe(t, 0.5, 0.5);
      engine.zoomEnabled.value = false;
      ${selection ? `editor.setSelectionRange(${selection[0]}, ${selection[1]});` : "editor.clearSelectionRange();"}
      return true;`);
    const asked = questions().length;
    setAnswers(answer === null ? [] : [answer]);
    await click(control("auto-zoom"));
    if (answer === null) {
      // Zoom is switched on as the generation runs.
      await waitFor(`${what}: generated`, () => page(`return engine.zoomEnabled.value;`));
      assert.equal(questions().length, asked, `${what}: a question was asked`);
    } else {
      await waitFor(`${what}: the question`, () => questions().length === asked + 1);
      const question = questions().at(-1);
      assert.equal(question.kind, "ask", what);
      assert.equal(question.options.title, "Regenerate zoom keyframes", what);
      await waitFor(`${what}: answered`, async () =>
        answer ? page(`return engine.zoomEnabled.value;`) : true,
      );
    }
    const times = await keyframeTimes();
    assert.equal(times.length, after.length, `${what}: keyframes at ${times}`);
    times.forEach((t, i) => near(t, after[i], 0.05, `${what}: keyframe ${i}`));
  }
  await page(`editor.clearSelectionRange(); return true;`);
});
