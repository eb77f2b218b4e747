// The waveform's peak table: 200 values per second of audio, each the largest absolute sample of
// the first channel in its bucket, divided by the largest of them. Built from samples fed in
// order, so a long file is read a piece at a time and never held whole; its length need not be
// known before the last sample (a compressed file decoded as it is read).

export const PEAKS_PER_SECOND = 200;

/** A track's table and its length in seconds. */
export interface TrackPeaks {
  peaks: Float32Array;
  duration: number;
}
const FLOOR = 0.000001;

export class PeakAccumulator {
  private table: Float32Array;
  private bucket = 0;
  private bucketEnd: number;
  private sample = 0;

  /** `rate`: samples per second; `expectedFrames`: the length when known, to size the table. */
  constructor(
    private readonly rate: number,
    expectedFrames = 0,
  ) {
    // One bucket to spare: the count is worked in floating point.
    this.table = new Float32Array(this.bucketsFor(expectedFrames) + 1);
    this.bucketEnd = this.boundary(1);
  }

  /** Samples per channel fed so far. */
  get frames(): number {
    return this.sample;
  }

  private bucketsFor(frames: number): number {
    return Math.ceil((frames / this.rate) * PEAKS_PER_SECOND);
  }

  private boundary(i: number): number {
    return Math.floor((i * this.rate) / PEAKS_PER_SECOND);
  }

  /** The next samples of the first channel. */
  push(samples: ArrayLike<number>): void {
    const needed = this.bucketsFor(this.sample + samples.length);
    if (needed > this.table.length) {
      const grown = new Float32Array(Math.max(needed + 1, this.table.length * 2));
      grown.set(this.table);
      this.table = grown;
    }
    const table = this.table;
    let bucket = this.bucket;
    let end = this.bucketEnd;
    let peak = table[bucket]!;
    for (let i = 0; i < samples.length; i++) {
      if (this.sample + i >= end) {
        table[bucket] = peak;
        // A bucket holds at least one sample at any rate above 200 Hz.
        do end = this.boundary(++bucket + 1);
        while (this.sample + i >= end);
        peak = 0;
      }
      const v = Math.abs(samples[i]!);
      if (v > peak) peak = v;
    }
    table[bucket] = peak;
    this.sample += samples.length;
    this.bucket = bucket;
    this.bucketEnd = end;
  }

  /** The table for the samples fed, normalised to its largest value. */
  finish(): Float32Array {
    const table = this.table.slice(0, Math.max(1, this.bucketsFor(this.sample)));
    let max = FLOOR;
    for (const v of table) if (v > max) max = v;
    for (let i = 0; i < table.length; i++) table[i]! /= max;
    return table;
  }
}

/** The table of a whole channel at once: short files decoded in the page. */
export function peaksOf(channel: ArrayLike<number>, rate: number): Float32Array {
  const accumulator = new PeakAccumulator(rate, channel.length);
  accumulator.push(channel);
  return accumulator.finish();
}
