// The editor's voice-over and card-sound mixes, rendered by the real core and FFmpeg from the
// store's clips: each file is the edit's output length and holds each tone where its clip is;
// a burst of edits renders once or twice and the file ends as the last edit made it; a render
// held back on purpose (FFmpeg started late) until a newer edit came is not the one that stays.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { durationOf, ffmpeg, toneOf, windowLevels } from "./media.mjs";

let app;
let folder;
let video;
let hold;
const tones = {};

const main = (body) => app.control.eval("main", body);
const store = (body) => main(`const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); ${body}`);
const mixState = () =>
  store(`return { vo: editor.voMixPath, voVersion: editor.voMixVersion,
    card: editor.cardMixPath, cardVersion: editor.cardMixVersion, duration: editor.duration };`);

function tone(frequency, seconds) {
  const path = join(folder, `tone_${frequency}.wav`);
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=${frequency}:duration=${seconds}:sample_rate=48000`,
    path,
  ]);
  return path;
}

/** Waits for the mix to be installed past `version` and for no render to run any more. */
async function settledMix(kind, version) {
  await waitFor(`the ${kind} mix past version ${version}`, async () => {
    const state = await mixState();
    return state[`${kind}Version`] > version ? state : null;
  });
  await store("await editor.whenMixesIdle(); return null;");
  return mixState();
}

/** The silence of the mix (every 100 ms window below -50 dBFS) between two times. */
function silentBetween(path, from, to) {
  const levels = windowLevels(path, 100).slice(Math.ceil(from * 10), Math.floor(to * 10));
  assert.ok(levels.length > 0);
  for (const [i, level] of levels.entries()) {
    assert.ok(level < 0.003, `${path} is not silent at ${(from + i / 10).toFixed(1)} s: ${level}`);
  }
}

function assertTone(path, from, to, frequency) {
  const got = toneOf(path, from, to);
  assert.ok(
    Math.abs(got - frequency) < 15,
    `${path} at ${from}..${to} s: ${got} Hz, not ${frequency}`,
  );
}

// FFmpeg as the program finds it on its search path: the real one, started 2 s late while the
// hold file exists (which the late run removes).
function slowableFfmpeg(dir) {
  const bin = join(dir, "bin");
  mkdirSync(bin, { recursive: true });
  const real = execFileSync("sh", ["-c", "command -v ffmpeg"]).toString().trim();
  const hold = join(dir, "hold-next-ffmpeg");
  const script = join(bin, "ffmpeg");
  writeFileSync(
    script,
    `#!/bin/sh\nif [ -e '${hold}' ]; then rm -f '${hold}'; sleep 2; fi\nexec '${real}' "$@"\n`,
  );
  chmodSync(script, 0o755);
  return { bin, hold };
}

before(async () => {
  const home = makeHome();
  const slow = slowableFfmpeg(home.dir);
  hold = slow.hold;
  app = await startApp({
    home,
    env: {
      LQ_INPUT_HOOKS: "fake",
      LQ_AUDIO_CAPTURE: "fake",
      PATH: `${slow.bin}:${process.env.PATH}`,
    },
  });
  folder = app.home.dir;
  video = join(folder, "talk.mp4");
  ffmpeg(["-f", "lavfi", "-i", "color=c=gray:s=320x240:r=30:d=10", "-pix_fmt", "yuv420p", video]);
  tones.low = tone(440, 3);
  tones.high = tone(880, 3);
  tones.card = tone(660, 4);
  await waitForView(app, "main");
  await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
  await store(
    `await editor.loadSession({ videoPath: ${JSON.stringify(video)}, fps: 30 }); return null;`,
  );
  assert.equal((await mixState()).duration, 10);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

const clip = (id, path, start) =>
  JSON.stringify({ id, path, start, duration: 3, inPoint: 0, crossIn: 0.15, crossOut: 0.15 });

test("two overlapping takes make one mix of the output length, each tone at its place", async () => {
  await store(`editor.addVoClip(${clip("low", tones.low, 1)});
    editor.addVoClip(${clip("high", tones.high, 3)}); return null;`);
  const state = await settledMix("vo", 0);
  const path = join(folder, "talk_vo_mix.wav");
  assert.equal(state.vo, path);
  assert.ok(Math.abs(durationOf(path) - 10) < 0.01, `${durationOf(path)} s`);
  silentBetween(path, 0, 0.95);
  assertTone(path, 1.2, 2.8, 440);
  assertTone(path, 4.2, 5.8, 880);
  silentBetween(path, 6.05, 10);
});

test("ten edits within 100 ms render once or twice, and the mix is the last edit's", async () => {
  const before = await mixState();
  // The high take walks to 5.7 s in ten steps 10 ms apart.
  await store(`for (let i = 0; i < 10; i++) {
      editor.moveVoClip("high", 3 + i * 0.3);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return null;`);
  const after = await settledMix("vo", before.voVersion);
  const renders = after.voVersion - before.voVersion;
  assert.ok(renders >= 1 && renders <= 2, `${renders} renders installed`);
  const path = after.vo;
  assertTone(path, 1.2, 2.8, 440);
  silentBetween(path, 4.05, 5.6);
  assertTone(path, 5.9, 8.5, 880);
});

test("a render held back until a newer edit came is dropped: the newer state's mix stays", async () => {
  // The next FFmpeg run waits 2 s before it starts.
  writeFileSync(hold, "");
  const before = await mixState();
  await store(`editor.moveVoClip("high", 0); return null;`);
  await waitFor("the held render started", () => !existsSync(hold));
  await store(`editor.moveVoClip("high", 7); return null;`);
  const after = await settledMix("vo", before.voVersion);
  assert.equal(after.voVersion - before.voVersion, 1, "only the newest render is installed");
  const path = after.vo;
  assertTone(path, 1.2, 2.8, 440);
  silentBetween(path, 4.05, 6.9);
  assertTone(path, 7.2, 9.8, 880);
});

test("a card's sound is mixed under its span into the card mix, beside the recording", async () => {
  const before = await mixState();
  await store(`editor.addIntro(3);
    editor.updateCard(editor.cards[0].id, { audioPath: ${JSON.stringify(tones.card)} });
    return null;`);
  const state = await settledMix("card", before.cardVersion);
  const path = join(folder, "talk_card_mix.wav");
  assert.equal(state.card, path);
  assert.equal(state.duration, 13);
  assert.ok(Math.abs(durationOf(path) - 13) < 0.01, `${durationOf(path)} s`);
  assertTone(path, 0.5, 2.5, 660);
  silentBetween(path, 3.05, 13);
});
