// The waveform's peak table: 200 values per second of audio, each the largest absolute sample of
// the first channel in its bucket, divided by the largest of them. Built from samples fed in
// order, so a long file is read a piece at a time and never held whole.

export const PEAKS_PER_SECOND = 200;
const FLOOR = 0.000001;

export class PeakAccumulator {
  private readonly table: Float32Array;
  private bucket = 0;
  private bucketEnd: number;
  private sample = 0;

  /** `frames`: the file's length in samples per channel, at `rate` samples per second. */
  constructor(
    private readonly rate: number,
    readonly frames: number,
  ) {
    const seconds = frames / rate;
    this.table = new Float32Array(Math.max(1, Math.ceil(seconds * PEAKS_PER_SECOND)));
    this.bucketEnd = this.boundary(1);
  }

  private boundary(i: number): number {
    return Math.min(this.frames, Math.floor((i * this.rate) / PEAKS_PER_SECOND));
  }

  /** The next samples of the first channel. */
  push(samples: ArrayLike<number>): void {
    const table = this.table;
    const last = table.length - 1;
    let bucket = this.bucket;
    let end = this.bucketEnd;
    let peak = table[bucket]!;
    for (let i = 0; i < samples.length; i++) {
      while (this.sample + i >= end && bucket < last) {
        table[bucket] = peak;
        bucket++;
        end = this.boundary(bucket + 1);
        peak = table[bucket]!;
      }
      const v = Math.abs(samples[i]!);
      if (v > peak) peak = v;
    }
    table[bucket] = peak;
    this.sample += samples.length;
    this.bucket = bucket;
    this.bucketEnd = end;
  }

  /** The table, normalised to its largest value. */
  finish(): Float32Array {
    let max = FLOOR;
    for (const v of this.table) if (v > max) max = v;
    for (let i = 0; i < this.table.length; i++) this.table[i]! /= max;
    return this.table;
  }
}

/** The table of a whole channel at once: short files decoded in the page. */
export function peaksOf(channel: ArrayLike<number>, rate: number): Float32Array {
  const accumulator = new PeakAccumulator(rate, channel.length);
  accumulator.push(channel);
  return accumulator.finish();
}
