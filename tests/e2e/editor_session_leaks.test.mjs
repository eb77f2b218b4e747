// A closed editor session gives back what it made, in the real page: every media element it
// played (the preview, the webcam box, a card's background, the strip's frame of it, the sound
// rows' players) is emptied and every canvas it drew on (its own and the waveform player's) is
// left without pixels by the time the session is gone, and once the page has collected its
// garbage nothing the sessions made is still held: no element, canvas, audio context, worker,
// object URL, bitmap, video frame, observer, interval or listener on the window or document
// (elements off the page are left out: the page keeps a few of its last views).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startApp } from "./harness.mjs";
import { makeSineWav, makeTestVideo } from "./media.mjs";
import { heldAfterCollect, installLeakProbe } from "./page_leaks.mjs";
import { openAndCloseSession, openVideoEditor } from "./video_editor_page.mjs";

let app;
let files;
const page = (body) =>
  app.control.eval(
    "main",
    `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
  );

before(async () => {
  app = await startApp();
  const at = (name) => join(app.home.dir, name);
  files = {
    video: at("rec.mp4"),
    webcam: at("rec_webcam.mp4"),
    system: at("rec_system.wav"),
    mic: at("rec_mic.wav"),
    seconds: 4,
  };
  makeTestVideo(files.video, { size: "640x360", seconds: 4 });
  makeTestVideo(files.webcam, { size: "320x180", seconds: 4 });
  makeSineWav(files.system, 4);
  makeSineWav(files.mic, 4);
  await openVideoEditor(app);
  await app.control.eval("main", installLeakProbe);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

/** Opens and closes a session with every kind of media: what it dropped still loaded or drawn. */
async function openAndClose() {
  await openAndCloseSession(app, files, { beforeClose: "window.__LQ_LEAKS__.atWork()" });
  return page("return window.__LQ_LEAKS__.dropped();");
}

test("closed sessions leave no media element loaded, no canvas drawn and nothing held", async () => {
  // The first session also makes what the page keeps for good (its lazily loaded code's
  // listeners, say): only what the later ones made counts as held.
  assert.deepEqual(await openAndClose(), [], "dropped with a source or pixels at the first close");
  await heldAfterCollect(app);
  await page("return window.__LQ_LEAKS__.mark();");
  for (let round = 2; round <= 3; ++round) {
    assert.deepEqual(await openAndClose(), [], `dropped with a source or pixels at close ${round}`);
  }
  const held = (await heldAfterCollect(app)).filter((h) => !h.kind.startsWith("detached"));
  assert.deepEqual(held, [], "held after a collection");
});
