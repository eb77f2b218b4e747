import { describe, expect, it } from "vitest";
import { PeakAccumulator, PEAKS_PER_SECOND, peaksOf } from "./peaks";
import { firstChannel, frameCount, parseWavHeader } from "./wavFormat";
import { WavPeakStream } from "./wavPeakStream";

const RATE = 48000;

/** Silence, a 1 kHz burst at half scale, silence: `seconds` each. */
function burst(seconds: [number, number, number], rate = RATE): Float32Array {
  const [a, b, c] = seconds.map((s) => Math.round(s * rate));
  const out = new Float32Array(a! + b! + c!);
  for (let i = 0; i < b!; i++) out[a! + i] = 0.5 * Math.sin((2 * Math.PI * 1000 * i) / rate);
  return out;
}

/** A WAV file of 16-bit stereo frames whose left channel is `left`, right its negation. */
function wav16(left: Float32Array, { dataSize }: { dataSize?: number } = {}): Uint8Array {
  const bytes = new Uint8Array(44 + left.length * 4);
  const v = new DataView(bytes.buffer);
  const put = (at: number, s: string) =>
    [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  put(0, "RIFF");
  v.setUint32(4, bytes.length - 8, true);
  put(8, "WAVE");
  put(12, "fmt ");
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, 2, true);
  v.setUint32(24, RATE, true);
  v.setUint32(28, RATE * 4, true);
  v.setUint16(32, 4, true);
  v.setUint16(34, 16, true);
  put(36, "data");
  v.setUint32(40, dataSize ?? left.length * 4, true);
  left.forEach((s, i) => {
    const n = Math.round(s * 32767);
    v.setInt16(44 + i * 4, n, true);
    v.setInt16(46 + i * 4, -n, true);
  });
  return bytes;
}

describe("the peak table", () => {
  it("has bars only where the burst sounds, normalised to 1", () => {
    const peaks = peaksOf(burst([1, 0.5, 1]), RATE);
    expect(peaks.length).toBe(2.5 * PEAKS_PER_SECOND);
    const quiet = [...peaks.slice(0, 200), ...peaks.slice(300)];
    expect(Math.max(...quiet)).toBe(0);
    expect(Math.min(...peaks.slice(201, 299))).toBeGreaterThan(0.9);
    expect(Math.max(...peaks)).toBeCloseTo(1, 6);
  });

  it.each([
    ["48 kHz", 48000, true],
    ["44.1 kHz, buckets of 220.5 samples", 44100, true],
    ["44.1 kHz, the length unknown until the end (decoded as read)", 44100, false],
    ["22.05 kHz, the length unknown until the end", 22050, false],
  ])("is the same whatever pieces the samples come in (%s)", (_, rate, known) => {
    const samples = burst([0.3, 0.2, 0.3], rate);
    const whole = peaksOf(samples, rate);
    const pieces = new PeakAccumulator(rate, known ? samples.length : 0);
    // Pieces of a decoder's sizes and of odd ones, smaller and larger than a bucket.
    const sizes = [1152, 1, 997, 4096, 7];
    for (let at = 0, k = 0; at < samples.length; k++) {
      const size = sizes[k % sizes.length]!;
      pieces.push(samples.subarray(at, at + size));
      at += size;
    }
    expect(pieces.frames).toBe(samples.length);
    expect(pieces.finish()).toEqual(whole);
  });

  it("takes each bucket's largest sample and keeps a silent file at 0", () => {
    // Samples 0..239 in bucket 0, 240..479 in bucket 1 at 48 kHz.
    const samples = new Float32Array(480);
    samples[239] = -0.5;
    samples[240] = 0.25;
    expect([...peaksOf(samples, RATE)]).toEqual([1, 0.5]);
    expect([...peaksOf(new Float32Array(480), RATE)]).toEqual([0, 0]);
    expect(peaksOf(new Float32Array(0), RATE).length).toBe(1);
  });
});

describe("the WAV reader", () => {
  it("reads the header and the first channel of 16-bit stereo", () => {
    const left = burst([0.01, 0.01, 0.01]);
    const file = wav16(left);
    const header = parseWavHeader(file.subarray(0, 64), file.length);
    expect(header).toMatchObject({
      ok: true,
      format: { channels: 2, rate: RATE, bitsPerSample: 16, float: false, dataOffset: 44 },
    });
    if (!header.ok) return;
    expect(frameCount(header.format)).toBe(left.length);
    const channel = firstChannel(header.format, file.subarray(44));
    channel.forEach((s, i) => expect(Math.abs(s - left[i]!)).toBeLessThan(1 / 16384));
  });

  it.each([
    ["a size left at 0 by a recorder that was stopped", 0],
    ["a size left unset", 0xffffffff],
    ["a size past the end of the file", 10_000_000],
  ])("takes the data's length from the file for %s", (_, dataSize) => {
    const file = wav16(new Float32Array(100), { dataSize });
    const header = parseWavHeader(file.subarray(0, 44), file.length);
    expect(header.ok && header.format.dataBytes).toBe(400);
  });

  it.each([
    ["not a RIFF file", new TextEncoder().encode("ID3\u0004 an mp3 file.....")],
    ["a header cut short before its data chunk", wav16(new Float32Array(4)).subarray(0, 30)],
  ])("refuses %s", (_, head) => {
    expect(parseWavHeader(head, 1000).ok).toBe(false);
  });
});

describe("the peaks of a WAV file read in pieces", () => {
  it("match the whole file's when the pieces split frames, and ignore bytes past the data", () => {
    const left = burst([0.2, 0.1, 0.2]);
    const file = wav16(left);
    const header = parseWavHeader(file.subarray(0, 44), file.length);
    if (!header.ok) throw new Error(header.error);
    const stream = new WavPeakStream(header.format);
    const data = file.subarray(44);
    // 4-byte frames in pieces of 4093 bytes: almost every piece ends inside a frame.
    for (let at = 0; at < data.length; at += 4093) stream.push(data.subarray(at, at + 4093));
    stream.push(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]));
    expect(stream.done).toBe(true);
    const { peaks, duration } = stream.finish();
    expect(duration).toBeCloseTo(0.5, 9);
    expect(peaks).toEqual(peaksOf(firstChannel(header.format, data), RATE));
    expect(Math.max(...peaks.slice(0, 40))).toBe(0);
    expect(Math.min(...peaks.slice(41, 59))).toBeGreaterThan(0.9);
  });
});
