// Exports of a generated recording by the real program: the page draws and encodes the frames,
// the core mixes the sound or makes the GIF. A white stripe moves 4 px a frame, so a decoded
// frame tells which source frame it shows; the two sound files hold tones of their own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { ffmpeg, probe, windowLevels } from "./media.mjs";
import { webProcesses } from "./processes.mjs";
import { runExport } from "./video_editor_page.mjs";

let app;
let folder;
let recording;
let answers;
let failMix;

const main = (body) => app.control.eval("main", body);
const store = (body) => main(`const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); ${body}`);
// A 10 s 30 fps video whose white stripe, `stripe` px wide, moves its width a frame.
function makeStripeVideo(path, width, height, stripe) {
  ffmpeg([
    ...["-f", "lavfi", "-i", `color=c=0x101010:s=${width}x${height}:r=30:d=10`],
    ...["-f", "lavfi", "-i", `color=c=white:s=${stripe}x${height}:r=30:d=10`],
    ...["-filter_complex", `[0][1]overlay=x='n*${stripe}':y=0:eval=frame,format=yuv420p`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "30", path],
  ]);
}

function tone(name, frequency, seconds) {
  const path = join(folder, name);
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=${frequency}:duration=${seconds}:sample_rate=48000`,
    path,
  ]);
  return path;
}

// The export draws the recording inside the default frame style: 64 px of padding around a
// box of the recording's aspect, centred. Where each frame of a video has its stripe, in the
// recording's pixels; `framed` for an export, whose background is left out of the search.
const PADDING = 64;
const BOX_H = 720 - 2 * PADDING;
const BOX_W = (BOX_H * 1280) / 720;
const BOX_X = PADDING + (1280 - 2 * PADDING - BOX_W) / 2;

// A video's middle row (y 360 at 1280x720) of every frame, as RGB.
function middleRows(path) {
  const rows = execFileSync(
    "ffmpeg",
    [
      ...["-v", "error", "-i", path],
      ...["-vf", "scale=1280:720,format=rgb24,crop=1280:1:0:360", "-f", "rawvideo", "-"],
    ],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  const out = [];
  for (let at = 0; at + 3840 <= rows.length; at += 3840) out.push(rows.subarray(at, at + 3840));
  return out;
}

/** The mean x of the light pixels of a row between `from` and `to`; NaN when there are none. */
function whiteMean(row, from, to) {
  const lit = [];
  for (let x = Math.ceil(from); x < Math.floor(to); x++) {
    if (row[3 * x] + row[3 * x + 1] + row[3 * x + 2] > 3 * 128) lit.push(x);
  }
  return lit.length ? lit.reduce((a, b) => a + b, 0) / lit.length : NaN;
}

function stripesOf(path, framed) {
  const [from, to] = framed ? [BOX_X + 2, BOX_X + BOX_W - 2] : [0, 1280];
  return middleRows(path).map((row) => {
    const mean = whiteMean(row, from, to);
    return framed ? ((mean - BOX_X) * 1280) / BOX_W : mean;
  });
}

let origin;
/** The source frame each frame of the export shows, by its stripe. */
function sourceFrames(path) {
  origin ??= stripesOf(recording, false)[0];
  return stripesOf(path, true).map((x) => Math.round((x - origin) / 4));
}

/** The source frame each frame of an edit should show at 30 fps. */
function plannedFrames(list) {
  const out = [];
  for (const s of list) {
    if (s.kind === "hold") {
      for (let i = 0; i < Math.round(s.duration * 30); i++) out.push(Math.round(s.source * 30));
      continue;
    }
    const speed = s.speed ?? 1;
    const count = Math.round(((s.end - s.start) * 30) / speed);
    for (let i = 0; i < count; i++) out.push(Math.round(s.start * 30 + i * speed));
  }
  return out;
}

// FFmpeg as the program finds it on its search path: the real one, except that the export's
// final mix fails while the fail file exists.
function failableFfmpeg(dir) {
  const bin = join(dir, "bin");
  mkdirSync(bin, { recursive: true });
  const real = execFileSync("sh", ["-c", "command -v ffmpeg"]).toString().trim();
  const flag = join(dir, "fail-mix");
  writeFileSync(
    join(bin, "ffmpeg"),
    `#!/bin/sh\ncase "$*" in *"-c:v copy"*) if [ -e '${flag}' ]; then echo 'mix refused' >&2; exit 1; fi;; esac\nexec '${real}' "$@"\n`,
  );
  chmodSync(join(bin, "ffmpeg"), 0o755);
  return { bin, flag };
}

const exported = (name) => join(folder, "out", name);
/** The program's log lines of this run so far. */
const exportLog = () =>
  readdirSync(folder, { recursive: true })
    .filter((f) => String(f).endsWith(".log"))
    .map((f) => readFileSync(join(folder, String(f)), "utf8"))
    .join("\n");
const outFiles = () => readdirSync(join(folder, "out")).sort();

const toasts = () =>
  main(
    `return [...document.querySelectorAll("[data-lq-toast], .alert")].map((n) => n.textContent.trim());`,
  );

async function openSession(list, video = recording) {
  await store(`editor.closeSession();
    await editor.loadSession({ videoPath: ${JSON.stringify(video)},
      audioSystemPath: ${JSON.stringify(join(folder, "rec_system.wav"))},
      audioMicPath: ${JSON.stringify(join(folder, "rec_mic.wav"))}, fps: 30 });
    ${list ? `editor.editList = ${JSON.stringify(list)};` : ""}
    return null;`);
}

const mp4 = (outputPath, extra = {}) => ({
  outputPath,
  outputFormat: "mp4",
  videoCodec: "avc",
  quality: "QUALITY_MEDIUM",
  ...extra,
});

// Every frame shows its planned source frame: a frame the engine made of the canvas and read
// only after later drawings showed an older or a blank picture, and a constant-rate grid once
// put a frame stored a hair under its slot's time one slot early.
function assertFramesAsPlanned(shown, planned) {
  assert.equal(shown.length, planned.length, "frame count");
  const wrong = shown.flatMap((source, n) =>
    source === planned[n] ? [] : [[n, source, planned[n]]],
  );
  assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} frames show another source frame`);
}

before(async () => {
  const home = makeHome();
  folder = home.dir;
  mkdirSync(join(folder, "out"));
  const fake = failableFfmpeg(folder);
  failMix = fake.flag;
  answers = join(folder, "answers.json");
  writeFileSync(answers, "[]");
  recording = join(folder, "rec.mp4");
  makeStripeVideo(recording, 1280, 720, 4);
  tone("rec_system.wav", 440, 10);
  tone("rec_mic.wav", 1000, 10);
  app = await startApp({
    home,
    env: {
      LQ_INPUT_HOOKS: "fake",
      LQ_AUDIO_CAPTURE: "fake",
      LQ_TEST_DIALOG_ANSWERS: answers,
      PATH: `${fake.bin}:${process.env.PATH}`,
    },
  });
  await waitForView(app, "main");
  await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

// The frames pass through picture-sized buffers the engine allocates and frees every frame;
// glibc's defaults gave each back to the kernel and faulted it in again. This glibc shows only
// the first of the settings in a process's environment once it has read them all (ld.so
// --list-tunables with the same value lists the three).
test("the web processes keep the blocks they free", () => {
  const pages = webProcesses(app.child.pid);
  assert.ok(pages.length > 0, "a web process");
  for (const { pid } of pages) {
    const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    const tunables = environment.find((e) => e.startsWith("GLIBC_TUNABLES="));
    assert.match(tunables ?? "", /^GLIBC_TUNABLES=glibc\.malloc\.mmap_threshold=33554432/);
  }
});

// The unedited recording takes the edit's road: its frames planned and made in parts. A copy of
// it with 15 frames left out at their times is read at its average rate (the probe's 28.5 fps):
// each frame shows the source frame at or before its time, the one before a gap through it.
test("an untouched recording exports whole as MP4 with its sound, in parts", async (t) => {
  const gaps = join(folder, "gaps.mp4");
  const left = "between(n,40,49)+between(n,200,204)";
  ffmpeg([
    ...["-i", `file:${recording}`, "-vf", `select='not(${left})'`, "-fps_mode", "passthrough"],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "30", `file:${gaps}`],
  ]);
  const missing = (n) => (n >= 40 && n <= 49) || (n >= 200 && n <= 204);
  // The source frames (30 fps, those left out aside) shown by a file of `fps` that lasts 10 s.
  const shownAt = (fps, gone) =>
    Array.from({ length: Math.round(10 * fps) }, (_, i) => {
      let n = Math.floor((i * 30) / fps + 1e-6);
      while (gone(n)) n--;
      return n;
    });
  const made = [];
  for (const c of [
    { name: "whole.mp4", video: recording, gone: () => false },
    { name: "whole_parts.mp4", video: recording, parts: 3, gone: () => false },
    { name: "whole_gaps.mp4", video: gaps, parts: 3, gone: missing },
  ]) {
    await t.test(c.name, async () => {
      await openSession(undefined, c.video);
      const { full, fps } = await store(
        "return { full: editor.isFullRecording, fps: editor.videoInfo.fps };",
      );
      assert.equal(full, true, "the editor holds the recording unedited");
      const path = exported(c.name);
      const options = c.parts ? { ...mp4(path), parts: c.parts } : mp4(path);
      const partsLines = () => exportLog().split(`[Export] ${c.parts} parts: `).length - 1;
      const logged = partsLines();
      assert.equal(await runExport(app, options), "ok");
      const info = probe(path);
      const video = info.streams.find((s) => s.codec_type === "video");
      assert.equal(video.codec_name, "h264");
      const planned = shownAt(fps, c.gone);
      assert.equal(Number(video.nb_read_frames), planned.length);
      assert.ok(
        info.streams.some((s) => s.codec_type === "audio"),
        "an audio stream",
      );
      assert.ok(Math.abs(Number(info.format.duration) - 10) < 0.1, info.format.duration);
      assertFramesAsPlanned(sourceFrames(path), planned);
      if (c.parts) assert.equal(partsLines(), logged + 1, `one more "${c.parts} parts" line`);
      made.push(c.name);
      assert.deepEqual(
        outFiles().filter((f) => f.startsWith("whole")),
        made.toSorted(),
      );
    });
  }
});

test("the edited road: a 2x stretch, a hold and WebM", async (t) => {
  const cases = [
    {
      name: "speed.mp4",
      list: [
        { kind: "play", start: 0, end: 2 },
        { kind: "play", start: 2, end: 6, speed: 2 },
        { kind: "play", start: 6, end: 10 },
      ],
      frames: 240,
      seconds: 8,
      shows: [
        [90, 120],
        [30, 30],
        [239, 299],
      ],
      codec: "h264",
    },
    {
      name: "hold.webm",
      list: [
        { kind: "play", start: 0, end: 4 },
        { kind: "hold", source: 3, duration: 2 },
        { kind: "play", start: 4, end: 10 },
      ],
      frames: 360,
      seconds: 12,
      shows: [
        [119, 119],
        [120, 90],
        [150, 90],
        [179, 90],
        [180, 120],
      ],
      codec: "vp9",
      audio: "opus",
      silent: [4.1, 5.9],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await openSession(c.list);
      const path = exported(c.name);
      const webm = c.name.endsWith(".webm");
      const options = webm ? { ...mp4(path), outputFormat: "webm", videoCodec: "vp9" } : mp4(path);
      assert.equal(await runExport(app, options), "ok");
      const info = probe(path);
      const video = info.streams.find((s) => s.codec_type === "video");
      const audio = info.streams.find((s) => s.codec_type === "audio");
      assert.equal(video.codec_name, c.codec);
      assert.equal(Number(video.nb_read_frames), c.frames);
      assert.ok(audio, "an audio stream");
      if (c.audio) assert.equal(audio.codec_name, c.audio);
      assert.ok(Math.abs(Number(info.format.duration) - c.seconds) < 0.1, info.format.duration);
      assertFramesAsPlanned(sourceFrames(path), plannedFrames(c.list));
      if (c.silent) {
        const levels = windowLevels(path, 100);
        const [from, to] = c.silent;
        const held = levels.slice(Math.ceil(from * 10), Math.floor(to * 10));
        assert.ok(
          held.every((l) => l < 0.003),
          `sound under the hold: ${held}`,
        );
        assert.ok(
          levels.slice(5, 35).every((l) => l > 0.05),
          "sound before the hold",
        );
      }
    });
  }
});

test("the edited road in parts: every frame its planned source frame across the joins, the sound unbroken", async (t) => {
  const list = [
    { kind: "play", start: 0, end: 3 },
    { kind: "play", start: 3, end: 7, speed: 2 },
    { kind: "play", start: 7, end: 10 },
  ];
  for (const c of [
    { name: "parts.mp4", parts: 3, codec: "h264" },
    { name: "parts.webm", parts: 4, codec: "vp9" },
  ]) {
    await t.test(c.name, async () => {
      await openSession(list);
      const path = exported(c.name);
      const webm = c.name.endsWith(".webm");
      const options = { ...mp4(path), parts: c.parts };
      if (webm) Object.assign(options, { outputFormat: "webm", videoCodec: "vp9" });
      assert.equal(await runExport(app, options), "ok");
      const video = probe(path).streams.find((s) => s.codec_type === "video");
      assert.equal(video.codec_name, c.codec);
      assert.equal(Number(video.nb_read_frames), 240);
      assertFramesAsPlanned(sourceFrames(path), plannedFrames(list));
      // Both tones all along: the sound is mixed whole, whatever the picture was made in.
      const levels = windowLevels(path, 100);
      const quiet = levels.flatMap((l, i) => (i >= 2 && i < 77 && l < 0.05 ? [[i / 10, l]] : []));
      assert.deepEqual(quiet, [], "windows without sound");
      assert.match(exportLog(), new RegExp(`\\[Export\\] ${c.parts} parts: `));
      assert.deepEqual(
        outFiles().filter((f) => f.startsWith("parts")),
        webm ? ["parts.mp4", "parts.webm"] : ["parts.mp4"],
      );
    });
  }
});

test("a cancel in the middle of an export in parts leaves no part behind", async () => {
  await openSession([
    { kind: "play", start: 0, end: 4 },
    { kind: "play", start: 5, end: 10 },
  ]);
  const path = exported("cancelled_parts.mp4");
  await main(`const x = window.__LQ_CAPTURE_TEST__.exporter();
    window.__lqExport = x.exportVideo(${JSON.stringify({ ...mp4(path), parts: 3 })}).then(() => "ok", (e) => String(e));
    return null;`);
  await waitFor("every part under way", () =>
    main(`return window.__LQ_CAPTURE_TEST__.exporter().exportProgress.value.progress > 20`),
  );
  // A part is the temporary video's name with "p" and its number; the video's own mark (the
  // time in base 36) may end in "p" and a digit as well.
  const temps = outFiles().filter((f) => f.startsWith("cancelled_parts_temp_video_"));
  const parts = temps.filter(
    (f) => /p\d\.mp4$/.test(f) && temps.includes(f.replace(/p\d\.mp4$/, ".mp4")),
  );
  const seen = outFiles();
  // Cancelled before any check, so that a failure here leaves no export running into the next test.
  await main(`window.__LQ_CAPTURE_TEST__.exporter().cancelExport(); return null;`);
  assert.equal(await main("return await window.__lqExport;"), "ok");
  assert.equal(parts.length, 3, `the parts on disk: ${seen}`);
  assert.deepEqual(
    outFiles().filter((f) => f.startsWith("cancelled_parts")),
    [],
  );
});

test("webcam pictures and card media are in the exported frames", async () => {
  const webcam = join(folder, "rec_webcam.mp4");
  // Its stripe moves 2 px a frame over 640x360.
  makeStripeVideo(webcam, 640, 360, 2);
  // A picture with a red left half and a blue right half.
  const picture = join(folder, "card.png");
  ffmpeg([
    ...["-f", "lavfi", "-i", "color=c=red:s=160x90", "-f", "lavfi", "-i", "color=c=blue:s=160x90"],
    ...["-filter_complex", "[0][1]hstack", "-frames:v", "1", picture],
  ]);
  const list = [
    { kind: "play", start: 0, end: 3 },
    { kind: "hold", source: 2, duration: 1 },
    { kind: "play", start: 5, end: 8 },
  ];
  const webcamBoxes = await store(`editor.closeSession();
    await editor.loadSession({ videoPath: ${JSON.stringify(recording)},
      audioSystemPath: ${JSON.stringify(join(folder, "rec_system.wav"))},
      webcamPath: ${JSON.stringify(webcam)}, fps: 30 });
    editor.editList = ${JSON.stringify(list)};
    editor.setWebcamOffset(0.5);
    editor.addIntro(1);
    editor.addOutro(1);
    const [intro, outro] = editor.cards;
    const plain = { title: "", subtitle: "", fadeIn: 0, fadeOut: 0 };
    editor.updateCard(intro.id, { ...plain, bgType: "image", bgImagePath: ${JSON.stringify(picture)} });
    editor.updateCard(outro.id, { ...plain, bgType: "video", bgVideoPath: ${JSON.stringify(webcam)},
      bgVideoInPoint: 1, bgVideoDuration: 10 });
    // The webcam box over the video's middle, of the webcam's own aspect, drawn as it is.
    editor.overlays = editor.overlays.filter((o) => o.type === "webcam").map((o) => ({ ...o,
      start: 0, end: 100, fadeIn: 0, fadeOut: 0, x: 0.05, y: 0.05, w: 0.9, h: 0.9,
      shape: "rounded", radius: 1, borderWidth: 0, shadow: false, mirror: false, keyframes: [] }));
    editor.selectCard(null);
    return editor.overlays.length;`);
  assert.equal(webcamBoxes, 1, "the session's webcam box");
  const path = exported("media.mp4");
  assert.equal(await runExport(app, mp4(path)), "ok");
  const rows = middleRows(path);
  assert.equal(rows.length, 270);
  // Frame n of the export: the intro card (0-29), 0-3 s (30-119), the hold of 2 s (120-149),
  // 5-8 s (150-239), the outro card (240-269); the webcam runs 0.5 s (15 frames) ahead.
  const webcamFrame = (n) => {
    if (n < 120) return n - 30 + 15;
    if (n < 150) return 60 + 15;
    return 150 + (n - 150) + 15;
  };
  // The webcam frame a box shows, by its stripe; the file's first frame sets where it starts.
  const camOrigin = whiteMean(middleRows(webcam)[0], 0, 1280) / 2;
  const webcamIn = (row, x, w) =>
    Math.round(((whiteMean(row, x + 2, x + w - 2) - x) / w) * 320 - camOrigin / 2);
  const cam = { x: BOX_X + 0.05 * BOX_W, w: 0.9 * BOX_W };
  const wrong = [];
  for (let n = 30; n < 240; n++) {
    const shown = webcamIn(rows[n], cam.x, cam.w);
    if (shown !== webcamFrame(n)) wrong.push([n, shown, webcamFrame(n)]);
  }
  assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} frames show another webcam frame`);
  // The intro shows the picture over the video's box: red on the left, blue on the right.
  const rgb = (row, x) => Array.from(row.subarray(3 * Math.round(x), 3 * Math.round(x) + 3));
  for (const n of [0, 15, 29]) {
    const [left, right] = [rgb(rows[n], BOX_X + BOX_W / 4), rgb(rows[n], BOX_X + (3 * BOX_W) / 4)];
    assert.ok(left[0] > 200 && left[2] < 60, `frame ${n}'s left is ${left}`);
    assert.ok(right[2] > 200 && right[0] < 60, `frame ${n}'s right is ${right}`);
  }
  // The outro's background video from its in-point: video frame 30 + the card's frame.
  const far = [];
  for (let n = 240; n < 270; n++) {
    const shown = webcamIn(rows[n], BOX_X, BOX_W);
    if (shown !== 30 + n - 240) far.push([n, shown, 30 + n - 240]);
  }
  assert.deepEqual(far.slice(0, 5), [], `${far.length} card frames show another video frame`);
});

test("a GIF leaves only the GIF, at the chosen width", async () => {
  await openSession([{ kind: "play", start: 0, end: 3 }]);
  const path = exported("clip.gif");
  const result = await runExport(app, {
    ...mp4(path),
    outputFormat: "gif",
    gifFps: 10,
    gifWidth: 320,
  });
  assert.equal(result, "ok");
  const video = probe(path).streams[0];
  assert.equal(video.codec_name, "gif");
  assert.equal(video.width, 320);
  assert.ok(Math.abs(Number(video.nb_read_frames) - 30) <= 1, video.nb_read_frames);
  assert.ok(outFiles().includes("clip.gif"));
  assert.deepEqual(
    outFiles().filter((f) => f.startsWith("clip")),
    ["clip.gif"],
  );
});

test("names in capitals or without an extension land under their own names", async () => {
  await openSession([{ kind: "play", start: 0, end: 2 }]);
  assert.equal(await runExport(app, mp4(exported("Caps.MP4"))), "ok");
  assert.ok(existsSync(exported("Caps.MP4")));
  // Through the dialog: the save dialog answers a name without extension.
  writeFileSync(answers, JSON.stringify([exported("plain")]));
  await store("editor.exportDialogOpen = true; return null;");
  await waitFor("the dialog", () =>
    main(`return !!document.querySelector("[data-lq-export-start]")`),
  );
  await main(`document.querySelector("[data-lq-export-start]").click(); return null;`);
  await waitFor(
    "the dialog's export",
    () =>
      existsSync(exported("plain.mp4")) &&
      main(`return !window.__LQ_CAPTURE_TEST__.exporter().isExporting.value`),
    { timeout: 240000 },
  );
  assert.equal(Number(probe(exported("plain.mp4")).streams[0].nb_read_frames), 60);
  await store("editor.exportDialogOpen = false; return null;");
  assert.deepEqual(
    outFiles().filter((f) => /^(Caps|plain)/.test(f)),
    ["Caps.MP4", "plain.mp4"],
  );
});

// A backslash is a character of a folder's name here: the recording is read, and the export
// written, where the names say.
test("a recording in a folder named a\\b exports beside itself", async () => {
  const odd = join(folder, "a\\b");
  mkdirSync(odd);
  try {
    const video = join(odd, "rec.mp4");
    const system = join(odd, "rec_system.wav");
    execFileSync("cp", [recording, video]);
    execFileSync("cp", [join(folder, "rec_system.wav"), system]);
    await store(`editor.closeSession();
      await editor.loadSession({ videoPath: ${JSON.stringify(video)},
        audioSystemPath: ${JSON.stringify(system)}, fps: 30 });
      editor.editList = [{ kind: "play", start: 0, end: 2 }];
      return null;`);
    const path = join(odd, "out.mp4");
    assert.equal(await runExport(app, mp4(path)), "ok");
    const info = probe(path);
    assert.equal(Number(info.streams.find((s) => s.codec_type === "video").nb_read_frames), 60);
    assert.ok(info.streams.some((s) => s.codec_type === "audio"));
    assert.deepEqual(readdirSync(odd).sort(), ["out.mp4", "rec.mp4", "rec_system.wav"]);
  } finally {
    rmSync(odd, { recursive: true, force: true });
  }
});

test("music longer than the video ends with the video", async () => {
  await openSession([{ kind: "play", start: 0, end: 4 }]);
  const music = tone("music.wav", 660, 20);
  await store(`editor.setMusicTrack(${JSON.stringify(music)}); return null;`);
  const path = exported("music.mp4");
  assert.equal(await runExport(app, mp4(path)), "ok");
  assert.ok(Math.abs(Number(probe(path).format.duration) - 4) < 0.1);
  await store("editor.setMusicTrack(null); return null;");
});

test("a cancel during the frames leaves nothing and mixes nothing", async () => {
  await openSession();
  const path = exported("cancelled.mp4");
  await main(`const x = window.__LQ_CAPTURE_TEST__.exporter();
    window.__lqExport = x.exportVideo(${JSON.stringify(mp4(path))}).then(() => "ok", (e) => String(e));
    return null;`);
  await waitFor("frames under way", () =>
    main(`return window.__LQ_CAPTURE_TEST__.exporter().exportProgress.value.progress > 5`),
  );
  await main(`window.__LQ_CAPTURE_TEST__.exporter().cancelExport(); return null;`);
  assert.equal(await main("return await window.__lqExport;"), "ok");
  assert.deepEqual(
    outFiles().filter((f) => f.startsWith("cancelled")),
    [],
  );
  assert.deepEqual(
    await main(`return { ...window.__LQ_CAPTURE_TEST__.exporter().exportProgress.value }`),
    { phase: "done", progress: 0, message: "" },
  );
});

test("a failed mix is a failure that keeps the silent video", async () => {
  await openSession([{ kind: "play", start: 0, end: 2 }]);
  writeFileSync(failMix, "");
  try {
    const result = await runExport(app, mp4(exported("failed.mp4")));
    assert.match(result, /mix refused/);
    assert.match(result, /kept at .*failed_temp_video_\w+\.mp4/);
  } finally {
    rmSync(failMix, { force: true });
  }
  const left = outFiles().filter((f) => f.startsWith("failed"));
  assert.equal(left.length, 1);
  assert.match(left[0], /^failed_temp_video_\w+\.mp4$/);
  // Its toast names the kept video once and offers to show it.
  const shown = (await toasts()).filter((t) => t.includes(left[0]));
  assert.equal(shown.length, 1, `toasts: ${JSON.stringify(await toasts())}`);
  assert.equal(shown[0].split(left[0]).length - 1, 1, shown[0]);
  assert.match(shown[0], /Show in folder/);
  await main(`document.querySelectorAll("[data-lq-toast-close]").forEach((b) => b.click());
    return null;`);
  rmSync(exported(left[0]));
});

test("a session closed while its sound file went away is a failure, not a silent success", async () => {
  const system = join(folder, "gone_system.wav");
  execFileSync("cp", [join(folder, "rec_system.wav"), system]);
  await store(`editor.closeSession();
    await editor.loadSession({ videoPath: ${JSON.stringify(recording)},
      audioSystemPath: ${JSON.stringify(system)}, fps: 30 });
    return null;`);
  const path = exported("closed.mp4");
  await main(`const x = window.__LQ_CAPTURE_TEST__.exporter();
    window.__lqExport = x.exportVideo(${JSON.stringify(mp4(path))}).then(() => "ok", (e) => String(e));
    return null;`);
  await waitFor("frames under way", () =>
    main(`return window.__LQ_CAPTURE_TEST__.exporter().exportProgress.value.progress > 5`),
  );
  await store("editor.closeSession(); return null;");
  rmSync(system);
  const result = await waitFor("the export's end", () => main("return window.__lqExport;"), {
    timeout: 240000,
  });
  assert.match(result, /gone_system\.wav is gone; the video without sound is kept at/);
  assert.ok(!existsSync(path));
  for (const f of outFiles().filter((f) => f.startsWith("closed"))) rmSync(exported(f));
});
