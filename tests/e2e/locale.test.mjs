// Numbers in the user's locale. The program adopts it at start-up (GTK does), and so does the
// invoke tool; a German desktop's C library then writes and reads "0,5". Every number handed to
// FFmpeg, read from it or written into an answer must come out as in the C locale.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";

const unset = { LC_ALL: "", LANG: "", LC_NUMERIC: "", LC_MESSAGES: "" };
// Everything German, numbers included.
const german = { ...unset, LC_ALL: "de_DE.UTF-8" };
// The same German words (text recognition picks its languages by them), numbers of C.
const reference = { ...unset, LANG: "de_DE.UTF-8", LC_NUMERIC: "C" };

let dir;
const media = {};

before(() => {
  dir = mkdtempSync(join(tmpdir(), "lq-locale-"));
  const make = (...args) =>
    execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args]);
  // 2.3 s, so FFmpeg's last progress time has a fraction.
  media.clip = join(dir, "clip.mp4");
  make(
    ...["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2.3"],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", media.clip],
  );
  media.system = join(dir, "system.wav");
  make(
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000:duration=3",
    "-ac",
    "2",
    media.system,
  );
  media.mic = join(dir, "mic.wav");
  make("-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3", media.mic);
  media.text = [
    ...execFileSync("convert", [
      "-font",
      "DejaVu-Sans",
      "-pointsize",
      "27",
      "label:Preis 0.5 Euro",
      "png:-",
    ]),
  ];
});

after(() => rmSync(dir, { recursive: true, force: true }));

// The four commands with numbers in their way, in one tool run under `env`.
async function runAll(name, env) {
  const out = join(dir, name);
  mkdirSync(out);
  const rendered = join(out, "render.mp4");
  copyFileSync(media.clip, rendered);
  const run = await runInvokeScript(
    [
      { invoke: "get_video_thumbnails", args: { path: media.clip, count: 4 }, expect: "ok" },
      {
        invoke: "mix_audio_tracks_for_export",
        args: {
          videoPath: rendered,
          audioSystemPath: media.system,
          audioMicPath: media.mic,
          includeSystem: true,
          includeMic: true,
          micOffset: 0.25,
          outputPath: join(out, "mixed.mp4"),
        },
        expect: "ok",
      },
      {
        invoke: "export_video_as_gif",
        args: { videoPath: media.clip, outputPath: join(out, "clip.gif"), fps: 10, width: 160 },
        expect: "ok",
      },
      { invoke: "ocr_image", args: { bytes: media.text }, expect: "ok" },
    ],
    { env, timeoutMs: 120000 },
  );
  assert.equal(run.code, 0, `${name}: ${JSON.stringify(run.lines.at(-1))}\n${run.stderr}`);
  const reply = (command) => run.replies.find((r) => r.reply === command).value;
  const encoding = run.events.filter(
    (e) => e.event === "export-progress" && e.payload.message.startsWith("Encoding GIF"),
  );
  return {
    thumbnails: reply("get_video_thumbnails"),
    lastProgress: encoding.at(-1)?.payload.progress,
    ocr: reply("ocr_image"),
  };
}

test("thumbnails, the mix with a microphone offset, GIF progress and text boxes are those of the C locale", async () => {
  const [de, c] = [await runAll("german", german), await runAll("reference", reference)];

  assert.equal(de.thumbnails.length, 4);
  assert.deepEqual(de.thumbnails, c.thumbnails);

  // The GIF pass's share of its length past the palette's 50 %, with its fraction.
  assert.ok(de.lastProgress > 50 && de.lastProgress < 99, String(de.lastProgress));
  assert.notEqual(de.lastProgress, Math.round(de.lastProgress));
  assert.equal(de.lastProgress, c.lastProgress);

  assert.match(de.ocr.text, /Preis/);
  assert.ok(
    de.ocr.words.some((w) => [w.x, w.y, w.width, w.height].some((v) => !Number.isInteger(v))),
    JSON.stringify(de.ocr.words),
  );
  assert.deepEqual(de.ocr, c.ocr);
});
