import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { playTone, waitAudible } from "./tones.mjs";

// Voice-over takes through the real commands in one process, from the fake microphone (1 kHz
// at 44.1 kHz, mono).
const env = { LQ_AUDIO_CAPTURE: "fake" };
const limits = { env, timeoutMs: 20000 };

function withFolder(run) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), "lq-vo-"));
    try {
      await run(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

const start = (extra = {}) => ({ invoke: "start_voiceover_recording", args: extra, expect: "ok" });
const stop = (outPath, expect = "ok") => ({
  invoke: "stop_voiceover_recording",
  args: { outPath },
  expect,
});
const answers = (replies, command) => replies.filter((r) => r.reply === command);

// The header's fields and the samples of a voice-over file.
function readWav(path) {
  const bytes = readFileSync(path);
  const text = (at) => bytes.toString("latin1", at, at + 4);
  const data = bytes.subarray(44);
  return {
    size: bytes.length,
    tags: [text(0), text(8), text(12), text(36)],
    riffSize: bytes.readUInt32LE(4),
    fmtSize: bytes.readUInt32LE(16),
    format: bytes.readUInt16LE(20),
    channels: bytes.readUInt16LE(22),
    rate: bytes.readUInt32LE(24),
    byteRate: bytes.readUInt32LE(28),
    blockAlign: bytes.readUInt16LE(32),
    bits: bytes.readUInt16LE(34),
    dataSize: bytes.readUInt32LE(40),
    samples: new Float32Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)),
  };
}

function frequency(samples, rate) {
  let crossings = 0;
  for (let i = 1; i < samples.length; i++) {
    if (samples[i - 1] < 0 && samples[i] >= 0) crossings++;
  }
  return crossings / (samples.length / rate);
}

test(
  "a two-second take: a float WAV of the 1 kHz tone, its length the answer",
  withFolder(async (folder) => {
    const path = join(folder, "vo_1734567890123.wav");
    const { code, replies, lines, stderr } = await runInvokeScript(
      [
        start({ deviceName: "Fake Microphone" }),
        // The take's length is what is measured.
        { sleep_ms: 2000 },
        stop(path),
      ],
      limits,
    );
    assert.equal(code, 0, JSON.stringify(lines) + stderr);
    assert.equal(answers(replies, "start_voiceover_recording")[0].value, null);
    const seconds = answers(replies, "stop_voiceover_recording")[0].value;
    assert.equal(typeof seconds, "number");
    assert.ok(Math.abs(seconds - 2.0) <= 0.1, `${seconds} s`);

    const wav = readWav(path);
    assert.deepEqual(wav.tags, ["RIFF", "WAVE", "fmt ", "data"]);
    assert.deepEqual(
      [wav.fmtSize, wav.format, wav.channels, wav.rate, wav.byteRate, wav.blockAlign, wav.bits],
      [16, 3, 1, 44100, 176400, 4, 32],
    );
    assert.equal(wav.dataSize, wav.size - 44);
    assert.equal(wav.riffSize, 36 + wav.dataSize);
    assert.equal(seconds, wav.dataSize / 4 / 44100);
    const hz = frequency(wav.samples, 44100);
    assert.ok(Math.abs(hz - 1000) < 20, `${hz} Hz`);

    // Another reader takes it for what it says it is.
    const probed = JSON.parse(
      execFileSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", path]).toString(),
    ).streams[0];
    assert.deepEqual(
      [probed.codec_name, Number(probed.sample_rate), probed.channels],
      ["pcm_f32le", 44100, 1],
    );
    assert.ok(Math.abs(Number(probed.duration) - seconds) < 0.001, probed.duration);
  }),
);

test(
  "refused starts and paths answer why; the running take goes on and is kept",
  withFolder(async (folder) => {
    const taken = join(folder, "vo_5.wav");
    writeFileSync(taken, "someone else's");
    const good = join(folder, "vo_6.wav");
    const { code, replies, lines, stderr } = await runInvokeScript(
      [
        stop(good, "error"),
        {
          invoke: "start_voiceover_recording",
          args: { deviceName: "No Such Mic" },
          expect: "error",
        },
        stop(good, "error"),
        start(),
        { invoke: "start_voiceover_recording", args: {}, expect: "error" },
        // Each refused stop ends its take unsaved: the microphone does not record on.
        ...[
          "vo_6.wav",
          join(folder, "vo_.wav"),
          join(folder, "vo_6.wav.exe"),
          join(folder, "missing", "vo_6.wav"),
          taken,
        ].flatMap((path, i) => [...(i > 0 ? [start()] : []), stop(path, "error")]),
        stop(good, "error"),
        start(),
        stop(good),
      ],
      limits,
    );
    assert.equal(code, 0, JSON.stringify(lines) + stderr);
    const errors = replies.filter((r) => !r.ok).map((r) => r.error);
    assert.deepEqual(errors, [
      "No voice-over recording in progress",
      "Input device 'No Such Mic' not found",
      "No voice-over recording in progress",
      "A voice-over recording is already in progress",
      "The voice-over file must be an absolute path: vo_6.wav",
      `The voice-over file must be named vo_<digits>.wav: ${join(folder, "vo_.wav")}`,
      `The voice-over file must be named vo_<digits>.wav: ${join(folder, "vo_6.wav.exe")}`,
      `The voice-over folder does not exist: ${join(folder, "missing")}`,
      `The voice-over file already exists: ${taken}`,
      "No voice-over recording in progress",
    ]);
    assert.match(
      stderr,
      /Failed to build voice-over stream: Input device 'No Such Mic' not found\n/,
    );

    // The last take, from its start to the stop that was answered with a length; the refused
    // paths made nothing and touched nothing.
    const seconds = answers(replies, "stop_voiceover_recording").at(-1).value;
    const wav = readWav(good);
    assert.equal(wav.dataSize, wav.size - 44);
    assert.equal(seconds, wav.dataSize / 4 / 44100);
    assert.deepEqual(readdirSync(folder).sort(), ["vo_5.wav", "vo_6.wav"]);
    assert.equal(readFileSync(taken, "utf8"), "someone else's");
    assert.ok(!existsSync(join(folder, "missing")));
  }),
);

test(
  "a take from the PulseAudio microphone carries what it hears at the source's own format",
  { skip: !process.env.LQ_PULSE_TEST_DEVICES && "needs scripts/with-pulseaudio.sh" },
  withFolder(async (folder) => {
    const tone = playTone("lq_micfeed", 1000);
    try {
      await waitAudible("lq_mic");
      const path = join(folder, "vo_42.wav");
      const { code, replies, lines, stderr } = await runInvokeScript(
        [start({ deviceName: "lq_mic" }), { sleep_ms: 2000 }, stop(path)],
        { timeoutMs: 20000 },
      );
      assert.equal(code, 0, JSON.stringify(lines) + stderr);
      // Roughly the sleep only: on a busy machine the test server renders its null sink late,
      // so the sound of the last moments before the stop may not exist yet. The fake
      // microphone's take above holds the length to a tenth of a second.
      const seconds = answers(replies, "stop_voiceover_recording")[0].value;
      assert.ok(seconds >= 1.5 && seconds <= 2.3, `${seconds} s`);
      const wav = readWav(path);
      assert.deepEqual([wav.format, wav.channels, wav.rate], [3, 2, 44100]);
      const left = wav.samples.filter((_, i) => i % 2 === 0);
      const hz = frequency(left.subarray(4410), 44100); // past the stream's first moments
      assert.ok(Math.abs(hz - 1000) <= 2, `${hz} Hz`);
    } finally {
      tone.stop();
    }
  }),
);
