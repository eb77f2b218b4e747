// Projects and the video history in the real program: a saved project holds every file it uses
// and reopens to the same edit, also after a restart; a pruning consolidation keeps a take
// recorded into the folder; the history keeps five recordings across a restart and deletes a
// recording's files only when its video is gone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { makeTestPicture, makeTestTone as tone, makeTestVideo } from "./media.mjs";

const home = makeHome();
// The save dialogs' answers, taken in order by the program.
const answers = join(home.dir, "dialog-answers.json");
writeFileSync(answers, "[]");
const shots = process.env.LQ_SNAPSHOT_DIR;
let app;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const history = T.videoHistory();
const $ = (s) => document.querySelector(s);
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

async function start() {
  app = await startApp({
    home,
    env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake", LQ_TEST_DIALOG_ANSWERS: answers },
  });
  await waitForView(app, "main");
  await waitFor("the test hooks", () => page("return !!T;"));
  await page(`
    $("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await waitFor("the welcome card gone", () => page(`return !$("[data-lq-welcome-card]");`));
  await waitFor("the stored history", () => page("return history.initialized;"));
}

before(start);

after(async () => {
  await app?.stop();
  home.remove();
});

// What must come back whole from a save and an open: the files and the edit, as text.
const EDIT_TEXT = `JSON.stringify({
  files: [editor.session.videoPath, editor.session.audioSystemPath, editor.session.trackingPath],
  music: editor.musicTrackPath,
  musicOffset: editor.musicOffset,
  editList: editor.editList,
  cards: editor.cards,
  voClips: editor.voClips,
  micVolume: editor.micVolume,
})`;

/** Every file path the open edit uses. */
const PATHS = `[
  editor.session.videoPath, editor.session.audioSystemPath, editor.session.trackingPath,
  editor.musicTrackPath, ...editor.cards.map((c) => c.bgImagePath), ...editor.voClips.map((c) => c.path),
].filter(Boolean)`;

test("a saved project holds every file it uses, reopens to the same edit and comes back after a restart", async () => {
  const rec = join(home.dir, "home", "rec");
  const media = join(home.dir, "home", "media");
  mkdirSync(rec, { recursive: true });
  mkdirSync(media, { recursive: true });
  const video = join(rec, "recording_2026-01-01_09-00-00.mp4");
  makeTestVideo(video, { seconds: 4 });
  tone(join(rec, "audio_system_2026-01-01_09-00-00.wav"), 4);
  writeFileSync(join(rec, "tracking_2026-01-01_09-00-00.json"), '{"events":[]}');
  tone(join(media, "Song.FLAC"), 8);
  makeTestPicture(join(media, "bg.png"));
  const folder = join(home.dir, "home", "projects", "Demo");

  await page(`
    await editor.loadSession({
      videoPath: ${JSON.stringify(video)},
      audioSystemPath: ${JSON.stringify(join(rec, "audio_system_2026-01-01_09-00-00.wav"))},
      audioMicPath: "",
      trackingPath: ${JSON.stringify(join(rec, "tracking_2026-01-01_09-00-00.json"))},
      webcamPath: "",
      fps: 30,
    });
    editor.setMusicTrack(${JSON.stringify(join(media, "Song.FLAC"))});
    editor.setMusicDuration(8);
    editor.setMusicOffset(1.5);
    editor.setMicVolume(0.5);
    editor.addIntro(1);
    editor.cards = editor.cards.map((c) => ({ ...c, bgType: "image", bgImagePath: ${JSON.stringify(join(media, "bg.png"))} }));
    await editor.saveProject(${JSON.stringify(folder)}, "Demo.lqp", "Demo");
    return true;`);

  const names = readdirSync(folder).sort();
  const cardImage = names.find((n) => /^card_.*_bg\.png$/.test(n));
  assert.ok(cardImage, names.join(", "));
  assert.deepEqual(
    names,
    ["Demo.lqp", "audio_sys.wav", cardImage, "music.flac", "tracking.json", "video.mp4"].sort(),
  );
  const paths = await page(`return ${PATHS};`);
  assert.equal(paths.length, 5);
  for (const p of paths) assert.equal(join(p, ".."), folder, `${p} lies in the project`);
  assert.equal(await page("return editor.hasUnsavedChanges();"), false);

  // A second save copies nothing: the files keep their inode and time.
  const before = statSync(join(folder, "video.mp4"));
  await page(
    `await editor.saveProject(${JSON.stringify(folder)}, "Demo.lqp", "Demo"); return true;`,
  );
  const again = statSync(join(folder, "video.mp4"));
  assert.equal(again.ino, before.ino);
  assert.equal(again.mtimeMs, before.mtimeMs);

  const saved = await page(`return ${EDIT_TEXT};`);
  await page(`
    editor.closeSession();
    await editor.openProject(${JSON.stringify(join(folder, "Demo.lqp"))});
    return true;`);
  assert.equal(await page(`return ${EDIT_TEXT};`), saved);
  assert.equal(await page("return editor.hasUnsavedChanges();"), false);

  // A take recorded into the folder, and a microphone file left from an earlier recording.
  const take = join(folder, "vo_1700000000000.wav");
  tone(take, 1);
  copyFileSync(join(rec, "audio_system_2026-01-01_09-00-00.wav"), join(folder, "audio_mic.wav"));
  const result = await page(`
    editor.addVoClip({ path: ${JSON.stringify(take)}, start: 0.5, duration: 1, inPoint: 0 });
    return await editor.consolidateAssets({ prune: true });`);
  assert.deepEqual(result, { copied: 0, removed: ["audio_mic.wav"] });
  assert.ok(existsSync(take), "the take is kept");
  for (const p of await page(`return ${PATHS};`)) assert.ok(existsSync(p), `${p} is kept`);
  const withTake = await page(`return ${EDIT_TEXT};`);

  await app.stop();
  await start();
  await waitFor(
    "the project reopened",
    () => page(`return editor.projectDir === ${JSON.stringify(folder)} && !!editor.videoInfo;`),
    { timeout: 30000 },
  );
  assert.equal(await page(`return ${EDIT_TEXT};`), withTake);
  assert.equal(await page("return editor.hasUnsavedChanges();"), false);
  assert.deepEqual(await page("return editor.recentProjects.map((p) => p.name);"), ["Demo"]);

  // The File menu in video mode: the project's name, Save and the menu with its recent entry.
  await page(`
    const video = T.video();
    if (!video.isVideoMode) video.toggleMode();
    return true;`);
  await waitFor("the File menu", () => page(`return !!$("[data-lq-file-menu-button]");`));
  await page(`$("[data-lq-file-menu-button]").click(); return true;`);
  const rows = await waitFor("the menu open", () =>
    page(`const rows = [...document.querySelectorAll("[data-lq-menu] button")];
      return rows.length ? rows.map((b) => [b.textContent.trim(), b.disabled]) : null;`),
  );
  assert.deepEqual(rows, [
    ["Save as…Ctrl+Shift+S", false],
    ["Open projectCtrl+O", false],
    ["Reveal project folder", false],
    ["Consolidate assets", false],
    ["Demo", false],
  ]);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await app.control.request("snapshot", { label: "main", path: join(shots, "file-menu.png") });
  }
  // Back to screenshots: the recordings of the next test then open without a preview to draw.
  await page(`$("[data-lq-file-menu-button]").click(); T.video().toggleMode(); return true;`);
});

test("save as into a folder of the user's own files refuses it and leaves them byte for byte", async () => {
  const rec = join(home.dir, "home", "rec2");
  const mine = join(home.dir, "home", "mine");
  mkdirSync(rec, { recursive: true });
  mkdirSync(mine, { recursive: true });
  const video = join(rec, "recording_2026-03-01_09-00-00.mp4");
  makeTestVideo(video, { seconds: 2 });
  const song = join(rec, "song.mp3");
  writeFileSync(song, "not the user's music");
  // The user's own files under the names a project gives its video and music.
  makeTestVideo(join(mine, "video.mp4"), { seconds: 1 });
  writeFileSync(join(mine, "music.mp3"), "the user's music");
  const kept = ["video.mp4", "music.mp3"].map((n) => readFileSync(join(mine, n)));

  // "mine/mine.lqp" names the folder itself; the refusal's message, then a cancelled dialog.
  writeFileSync(answers, JSON.stringify([join(mine, "mine.lqp"), "Ok", null]));
  rmSync(`${answers}.log`, { force: true });
  const saved = await page(`
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, audioSystemPath: "",
      audioMicPath: "", trackingPath: "", webcamPath: "", fps: 30 });
    editor.setMusicTrack(${JSON.stringify(song)});
    return await editor.saveAsFlow();`);
  assert.equal(saved, false);
  const asked = readFileSync(`${answers}.log`, "utf8")
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line).kind);
  assert.deepEqual(asked, ["save", "message", "save"]);
  assert.deepEqual(readdirSync(mine).sort(), ["music.mp3", "video.mp4"]);
  ["video.mp4", "music.mp3"].forEach((n, i) =>
    assert.ok(readFileSync(join(mine, n)).equals(kept[i]), `${n} is as it was`),
  );
  await page("editor.closeSession(); return true;");
});

const stampOf = (n) => `2026-02-0${n}_10-00-00`;
function recordingFiles(folder, n) {
  return {
    videoPath: join(folder, `recording_${stampOf(n)}.mp4`),
    audioSystemPath: "",
    audioMicPath: "",
    trackingPath: join(folder, `tracking_${stampOf(n)}.json`),
  };
}

test("the history keeps five recordings across a restart and deletes files only of a video that is gone", async () => {
  const folder = join(home.dir, "home", "history");
  mkdirSync(folder, { recursive: true });
  const files = [1, 2, 3, 4, 5, 6].map((n) => recordingFiles(folder, n));
  for (const f of files) {
    makeTestVideo(f.videoPath, { seconds: 1 });
    writeFileSync(f.trackingPath, '{"events":[]}');
  }
  let oldestUrl = null;
  for (const [i, f] of files.entries()) {
    await app.control.request("emit", {
      event: "video-session-ready",
      payload: { ...f, webcamPath: "", fps: 30, droppedFrames: 0 },
    });
    await waitFor(
      `recording ${i + 1} in the history`,
      () => page(`return history.videoHistory[0]?.videoPath === ${JSON.stringify(f.videoPath)};`),
      { timeout: 60000 },
    );
    if (i === 4) oldestUrl = await page("return history.blobUrls[history.videoHistory[4].id];");
  }
  const newestFirst = files
    .map((f) => f.videoPath)
    .reverse()
    .slice(0, 5);
  assert.deepEqual(await page("return history.videoHistory.map((e) => e.videoPath);"), newestFirst);
  assert.equal(
    await page(
      `try { await fetch(${JSON.stringify(oldestUrl)}); return "read"; } catch { return "revoked"; }`,
    ),
    "revoked",
  );
  assert.ok(existsSync(files[0].videoPath), "a pushed-out recording keeps its files");

  await app.stop();
  await start();
  assert.deepEqual(await page("return history.videoHistory.map((e) => e.videoPath);"), newestFirst);
  const pictures = await page(`
    const out = [];
    for (const e of history.videoHistory) out.push([e.thumbnail.type, (await createImageBitmap(e.thumbnail)).width]);
    return out;`);
  assert.deepEqual(
    pictures,
    newestFirst.map(() => ["image/jpeg", 120]),
  );

  // A video that cannot be probed keeps its entry and files; one that is gone takes its files.
  writeFileSync(files[2].videoPath, "not a video");
  const broken = await page(`
    const entry = history.videoHistory.find((e) => e.videoPath === ${JSON.stringify(files[2].videoPath)});
    await history.loadIntoEditor(entry.id);
    return history.videoHistory.some((e) => e.id === entry.id);`);
  assert.equal(broken, true);
  assert.ok(existsSync(files[2].videoPath) && existsSync(files[2].trackingPath));

  rmSync(files[1].videoPath);
  const gone = await page(`
    const entry = history.videoHistory.find((e) => e.videoPath === ${JSON.stringify(files[1].videoPath)});
    await history.loadIntoEditor(entry.id);
    return history.videoHistory.some((e) => e.id === entry.id);`);
  assert.equal(gone, false);
  assert.equal(existsSync(files[1].trackingPath), false, "its tracking file is deleted");
});
