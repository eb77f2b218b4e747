// What recorded files hold, read with ffprobe and ffmpeg, and the FFmpeg run that makes a test's
// media.
import { execFileSync, spawnSync } from "node:child_process";

/**
 * Runs FFmpeg quietly over `args`, overwriting its output; throws with its errors if it fails or
 * outlasts `timeout` ms (benchmarks making long fixtures give more).
 */
export function ffmpeg(args, { timeout = 120000 } = {}) {
  const run = spawnSync("ffmpeg", ["-v", "error", "-y", ...args], { timeout });
  if (run.status !== 0) {
    throw new Error(`ffmpeg ${args.join(" ")}: ${run.error ?? run.stderr?.toString()}`);
  }
}

export function probe(path) {
  const out = execFileSync("ffprobe", [
    "-v",
    "error",
    "-count_frames",
    "-show_streams",
    "-show_format",
    "-of",
    "json",
    path,
  ]);
  return JSON.parse(out.toString());
}

export const durationOf = (path) => Number(probe(path).format.duration);

// The first channel's samples as 16-bit integers, and the rate; through FFmpeg's audio
// `filter` first when one is given.
export function samplesOf(path, { filter } = {}) {
  const filters = filter ? ["-af", filter] : [];
  const raw = execFileSync(
    "ffmpeg",
    ["-v", "error", "-i", path, ...filters, "-ac", "1", "-f", "s16le", "-"],
    { maxBuffer: 256 * 1024 * 1024 },
  );
  const samples = new Int16Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 2));
  return { samples, rate: Number(probe(path).streams[0].sample_rate) };
}

// The tone's frequency, from the zero crossings of its first channel between `from` and `to`
// seconds (the whole file by default). Only 20 ms windows at the tone's full level count: a
// recorder that falls behind on a loaded machine fills a short stretch with silence to keep
// sound and picture together, and that stretch says nothing about which tone was recorded.
export function toneOf(path, from = 0, to = Infinity) {
  const { samples, rate } = samplesOf(path);
  const size = Math.floor(rate / 50);
  const first = Math.floor(from * rate);
  const last = Math.min(samples.length, Math.floor(to * rate));
  const windows = [];
  for (let at = first; at + size <= last; at += size) {
    let sum = 0;
    let crossings = 0;
    for (let i = at; i < at + size; i++) {
      sum += (samples[i] / 32768) ** 2;
      if (i > first && samples[i - 1] < 0 && samples[i] >= 0) crossings++;
    }
    windows.push({ level: Math.sqrt(sum / size), crossings });
  }
  const levels = windows.map((w) => w.level).sort((a, b) => a - b);
  const full = levels[Math.floor(levels.length / 2)] ?? 0;
  const counted = windows.filter((w) => full > 0 && w.level >= 0.9 * full);
  const crossings = counted.reduce((sum, w) => sum + w.crossings, 0);
  return crossings / ((counted.length * size) / rate);
}

// The level (root mean square, full scale 1) of each `ms` window of the first channel, of the
// sound around `hz` alone when given (a mix's tones one by one).
export function windowLevels(path, ms = 100, { hz } = {}) {
  const filter = hz && `bandpass=f=${hz}:width_type=q:width=4`;
  const { samples, rate } = samplesOf(path, { filter });
  const size = Math.floor((rate * ms) / 1000);
  const levels = [];
  for (let at = 0; at + size <= samples.length; at += size) {
    let sum = 0;
    for (let i = at; i < at + size; i++) sum += (samples[i] / 32768) ** 2;
    levels.push(Math.sqrt(sum / size));
  }
  return levels;
}

// One of FFmpeg's generated inputs written to `path`.
function writeGenerated(path, source, extra = []) {
  execFileSync("ffmpeg", [
    "-hide_banner",
    "-loglevel",
    "error",
    "-f",
    "lavfi",
    "-i",
    source,
    ...extra,
    "-y",
    path,
  ]);
}

/** Writes an H.264 MP4 of FFmpeg's moving test picture, `seconds` long at 30 fps. */
export function makeTestVideo(path, { size = "640x360", seconds = 5 } = {}) {
  writeGenerated(path, `testsrc2=size=${size}:rate=30:duration=${seconds}`, [
    "-pix_fmt",
    "yuv420p",
  ]);
}

/** Writes a 440 Hz tone, `seconds` long, in the format `path`'s extension names. */
export function makeTestTone(path, seconds) {
  writeGenerated(path, `sine=frequency=440:duration=${seconds}`);
}

/** Writes one still picture of a plain colour. */
export function makeTestPicture(path, { size = "64x36", color = "red" } = {}) {
  writeGenerated(path, `color=c=${color}:s=${size}`, ["-frames:v", "1"]);
}

// A 16-bit WAV of a 440 Hz sine, `seconds` long at 48 kHz stereo: a long recording's track.
export function makeSineWav(path, seconds) {
  makeSineAudio(path, seconds);
}

// A stereo sine in any codec FFmpeg writes (music: "libmp3lame", "aac", "libopus").
export function makeSineAudio(
  path,
  seconds,
  { frequency = 440, rate = 48000, codec = "pcm_s16le" } = {},
) {
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=${frequency}:sample_rate=${rate}:duration=${seconds}`,
    "-ac",
    "2",
    "-c:a",
    codec,
    path,
  ]);
}
