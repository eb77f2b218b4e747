import { describe, expect, it } from "vitest";
import { engineBitrate } from "./engineRates";

describe("the bitrate the engine is configured with", () => {
  it.each([
    // vp9enc and vp8enc spend it on each frame, of a second's duration.
    ["vp9", 5_000_000, 30, 166_667],
    ["vp9", 10_000_000, 60, 166_667],
    ["vp8", 1_000_000, 30, 33_333],
    // No frame rate: 30 frames a second.
    ["vp9", 3_000_000, 0, 100_000],
    ["vp8", 3_000_000, Number.NaN, 100_000],
    // Below what the engine takes.
    ["vp9", 20_000, 60, 1001],
  ] as const)("%s at %d bit/s and %d fps: %d", (codec, bitrate, fps, expected) => {
    expect(engineBitrate(codec, bitrate, fps, 10)).toBe(expected);
  });

  // Runs of the same 720p text in motion, configured bitrates against what OpenH264 made:
  // the configuration chosen for a figure lies between measured ones that made less and more.
  it.each([
    [52, 1_000_000, [100_000, 300_000]],
    [52, 2_500_000, [300_000, 600_000]],
    [52, 5_000_000, [1_000_000, 2_000_000]],
    [52, 10_000_000, [5_000_000, 10_000_000]],
    [150, 1_000_000, [300_000, 600_000]],
    [150, 2_500_000, [1_000_000, 5_000_000]],
    [150, 5_000_000, [5_000_000, 10_000_000]],
  ] as const)("H.264 in runs of %d frames at %d bit/s: between %j", (frames, bitrate, [lo, hi]) => {
    const configured = engineBitrate("avc", bitrate, 30, frames / 30);
    expect(configured).toBeGreaterThan(lo);
    expect(configured).toBeLessThan(hi);
  });

  it("H.264 in long runs: the figure over OpenH264's 60 frames a second", () => {
    for (const [bitrate, fps] of [
      [5_000_000, 30],
      [1_000_000, 30],
      [10_000_000, 60],
    ]) {
      const configured = engineBitrate("avc", bitrate!, fps!, 600);
      expect(configured / ((bitrate! * 60) / fps!)).toBeGreaterThan(0.98);
      expect(configured / ((bitrate! * 60) / fps!)).toBeLessThanOrEqual(1);
    }
  });

  it("H.264: more for a higher figure and a longer run", () => {
    const at = (bitrate: number, seconds: number) => engineBitrate("avc", bitrate, 30, seconds);
    expect(at(2_500_000, 2)).toBeGreaterThan(at(1_000_000, 2));
    expect(at(5_000_000, 2)).toBeGreaterThan(at(2_500_000, 2));
    expect(at(5_000_000, 20)).toBeGreaterThan(at(5_000_000, 2));
  });

  it("never passes what the engine's signed 32-bit bit/s holds", () => {
    for (const codec of ["avc", "vp9"] as const) {
      for (const bitrate of [1e9, 2 ** 31, 1e12]) {
        const kbit = Math.floor(engineBitrate(codec, bitrate, 1, 600) / 1000);
        expect(kbit * 1024).toBeLessThanOrEqual(2 ** 31 - 1);
      }
    }
  });
});
