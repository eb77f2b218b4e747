// The editor's page and the engine's video sink: without the compositing renderer the sink's
// streaming thread waits for the page's thread to draw each frame, and a seek or a pause made
// just before that wait began lost its wake-up, so that both threads waited on each other for
// good. Here every frame is held a while before the engine's wait (a test-only setting of the
// web process), which makes that loss likely at each seek, and the preview is played, paused
// and sought by real keys: the page answers after every key, the web process is never ended
// for silence, and the picture still follows the playhead.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { logText, startApp, waitFor, x11 } from "./harness.mjs";
import {
  openRecording,
  openVideoEditor,
  frameShownScript,
  makeBarRecording,
} from "./video_editor_page.mjs";
import { snapshotter } from "./pages.mjs";

const W = 640;
const H = 360;
const FPS = 30;
const SECONDS = 20;
const ROUNDS = 30;
// Each key's answer: far below the page watch's 30 s, above a released wait's half second.
const ANSWER_MS = 5000;

let app;
let work;
const snapshot = snapshotter(() => app, "video-sink-wakeup-");

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
${frameShownScript(W, H)}`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const key = (...keys) => x11("xdotool", ["key", "--clearmodifiers", ...keys]);

/** The page's answer to a trivial script, or a failure once `ms` have passed without one. */
async function answersWithin(what, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`the page gave no answer ${ms} ms after ${what}`)),
      ms,
    );
  });
  try {
    return await Promise.race([
      page("return { t: editor.currentTime, mark: window.__lqMark };"),
      late,
    ]);
  } finally {
    clearTimeout(timer);
  }
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "lq-sink-"));
  const video = join(work, "recording_2026-01-01_00-00-00.mp4");
  makeBarRecording(video, { W, H, FPS, seconds: SECONDS });
  app = await startApp({ env: { LQ_TEST_VIDEO_SINK_DELAY_MS: "60" } });
  await openVideoEditor(app);
  await openRecording(app, { videoPath: video, fps: FPS });
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("play, pause and seeks by keys never freeze the page while frames reach the sink late", async () => {
  await page(`
    window.__lqMark = "this page";
    editor.setActivePane("preview");
    document.activeElement?.blur?.();
    return true;`);
  const xid = (await app.control.windows()).main.xid;
  x11("xdotool", ["windowfocus", "--sync", String(xid)]);
  key("space");
  await waitFor("playing", () => page("return editor.isPlaying;"));
  // Seeks back and forth while it plays, a pause and a play now and then.
  const keys = ["shift+Right", "shift+Left", "Right", "shift+Right", "Left", "space"];
  for (let round = 0; round < ROUNDS; round++) {
    const pressed = keys[round % keys.length];
    key(pressed);
    const answer = await answersWithin(`round ${round}'s ${pressed}`, ANSWER_MS);
    // The same page answers: its web process was not ended and loaded again meanwhile.
    assert.equal(answer.mark, "this page", `round ${round}`);
  }
  assert.doesNotMatch(logText(app), /has not answered/);

  // The picture still follows: paused and sought, it shows the frame at the playhead.
  await page("editor.pause(); return true;");
  for (const second of [4, 9]) {
    await page(`editor.seek(${second}); return true;`);
    await waitFor(
      `the frame at ${second} s`,
      () => page(`return frameShown() === ${second * FPS};`),
      {
        timeout: 15000,
      },
    );
  }
  // And it plays on: the playhead moves with the picture.
  await page("editor.seek(2); editor.play(); return true;");
  await waitFor("the picture moving past 3 s", () => page(`return frameShown() > ${3 * FPS};`), {
    timeout: 15000,
  });
  await snapshot("main", "played");
  await page("editor.pause(); return true;");
});
