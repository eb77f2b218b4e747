// Exports by the real program at two quality presets, MP4 and WebM, measured with ffprobe: the
// bitrate each file's video takes is the one its preset's label names. In a file of its own: the
// four exports take minutes on a busy machine, beyond what export.test.mjs leaves of its limit.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { ffmpeg } from "./media.mjs";
import { runExport } from "./video_editor_page.mjs";

let app;
let folder;
let screen;

const main = (body) => app.control.eval("main", body);

async function openSession(video, list) {
  await main(`const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
    editor.closeSession();
    await editor.loadSession({ videoPath: ${JSON.stringify(video)},
      audioSystemPath: ${JSON.stringify(join(folder, "rec_system.wav"))},
      audioMicPath: ${JSON.stringify(join(folder, "rec_mic.wav"))}, fps: 30 });
    editor.editList = ${JSON.stringify(list)};
    return null;`);
}

// A screen of code scrolling under a moving test picture, 4 s at 30 fps: detail and motion
// enough that each preset's bitrate is the encoder's to keep, not the picture's.
function makeTextVideo(path) {
  const lines = Array.from(
    { length: 90 },
    (_, i) =>
      `${String(i).padStart(3, "0")}  const row${i} = measure(${(i * 37) % 101}, "${"lorem ipsum dolor sit amet ".repeat(3).slice(0, 24 + ((i * 7) % 40))}");`,
  );
  const text = join(folder, "screen.txt");
  writeFileSync(text, lines.join("\n"));
  const font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  ffmpeg([
    ...["-f", "lavfi", "-i", "color=c=0x1e1e2e:s=1280x720:r=30:d=4"],
    ...["-f", "lavfi", "-i", "testsrc2=s=360x240:r=30:d=4"],
    ...[
      "-filter_complex",
      `[0]drawtext=fontfile=${font}:textfile=${text}:fontsize=17:fontcolor=0xdde1e6:x=16:y=16-t*45:line_spacing=5[t];` +
        `[t][1]overlay=x='860-t*90':y=420,format=yuv420p`,
    ],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-crf", "8", "-g", "30", path],
  ]);
}

/** The video stream's bits a second, from its packets' sizes over its frames at 30 fps. */
function videoBitrate(path) {
  const sizes = execFileSync("ffprobe", [
    ...["-v", "error", "-select_streams", "v:0"],
    ...["-show_entries", "packet=size", "-of", "csv=p=0", path],
  ])
    .toString()
    .trim()
    .split("\n")
    .map(Number);
  const bytes = sizes.reduce((a, b) => a + b, 0);
  return { bitrate: (bytes * 8) / (sizes.length / 30), bytes, frames: sizes.length };
}

const PRESET_BITRATES = { QUALITY_MEDIUM: 2_500_000, QUALITY_HIGH: 5_000_000 };

// The engine's encoders were handed the preset's bitrate and made what their own frame rates
// gave: 0.3 Mbit/s WebM files at every preset, MP4s at about half the figure asked for.
before(async () => {
  const home = makeHome();
  folder = home.dir;
  mkdirSync(join(folder, "out"));
  screen = join(folder, "screen.mp4");
  makeTextVideo(screen);
  for (const [name, frequency] of [
    ["rec_system.wav", 440],
    ["rec_mic.wav", 1000],
  ]) {
    ffmpeg([
      ...["-f", "lavfi", "-i", `sine=frequency=${frequency}:duration=4:sample_rate=48000`],
      join(folder, name),
    ]);
  }
  app = await startApp({ home, env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await waitForView(app, "main");
  await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("MP4 and WebM exports come out at their preset's bitrate", async (t) => {
  const list = [{ kind: "play", start: 0, end: 3.5 }];
  for (const [format, codec] of [
    ["mp4", "avc"],
    ["webm", "vp9"],
  ]) {
    await t.test(format, async (st) => {
      const made = {};
      for (const [quality, named] of Object.entries(PRESET_BITRATES)) {
        await openSession(screen, list);
        const path = join(folder, "out", `rate_${quality}.${format}`);
        const options = { outputPath: path, outputFormat: format, videoCodec: codec, quality };
        assert.equal(await runExport(app, options), "ok");
        made[quality] = videoBitrate(path);
        const { bitrate, frames } = made[quality];
        st.diagnostic(`${quality}: ${(bitrate / 1e6).toFixed(2)} Mbit/s`);
        assert.equal(frames, 105, `${quality} frames`);
        const ratio = bitrate / named;
        assert.ok(
          ratio >= 0.5 && ratio <= 1.5,
          `${format} ${quality}: ${(bitrate / 1e6).toFixed(2)} Mbit/s for ${named / 1e6} Mbit/s`,
        );
      }
      assert.ok(
        made.QUALITY_HIGH.bytes > made.QUALITY_MEDIUM.bytes,
        `High ${made.QUALITY_HIGH.bytes} B, Medium ${made.QUALITY_MEDIUM.bytes} B`,
      );
    });
  }
});
