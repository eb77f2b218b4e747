import { describe, expect, it } from "vitest";
import { avcCodecFor, engineBitrate } from "./engineRates";

describe("the bitrate the engine is configured with", () => {
  it.each([
    // OpenH264 spreads the bitrate over 60 frames a second.
    ["avc", 5_000_000, 30, 10_000_000],
    ["avc", 5_000_000, 60, 5_000_000],
    ["avc", 1_000_000, 15, 4_000_000],
    // vp9enc and vp8enc spend it on each frame of a second's duration.
    ["vp9", 5_000_000, 30, 166_667],
    ["vp9", 10_000_000, 60, 166_667],
    ["vp8", 1_000_000, 30, 33_333],
    // No frame rate: 30 frames a second.
    ["vp9", 3_000_000, 0, 100_000],
    ["avc", 3_000_000, Number.NaN, 6_000_000],
    // Below what the engine takes, and where its kbit/s × 1024 would wrap round.
    ["vp9", 20_000, 60, 1001],
    ["avc", 2_000_000_000, 30, 2_097_151_000],
  ] as const)("%s at %d bit/s and %d fps: %d", (codec, bitrate, fps, expected) => {
    expect(engineBitrate(codec, bitrate, fps)).toBe(expected);
  });

  it("never passes what the engine's signed 32-bit bit/s holds", () => {
    for (const bitrate of [1e9, 2 ** 31, 1e12]) {
      const kbit = Math.floor(engineBitrate("avc", bitrate, 1) / 1000);
      expect(kbit * 1024).toBeLessThanOrEqual(2 ** 31 - 1);
    }
  });
});

describe("an H.264 level for the bitrate", () => {
  it.each([
    ["avc1.42001f", 10_000_000, "avc1.42001f"],
    ["avc1.42001f", 14_000_000, "avc1.42001f"],
    ["avc1.42001f", 20_000_000, "avc1.420020"],
    ["avc1.42001f", 40_000_000, "avc1.420029"],
    ["avc1.420028", 5_000_000, "avc1.420028"],
    ["avc1.420033", 100_000_000, "avc1.420033"],
    ["avc1.42001e", 1e9, "avc1.420034"],
    ["vp09.00.31.08", 20_000_000, "vp09.00.31.08"],
  ])("%s at %d bit/s: %s", (codec, bitrate, expected) => {
    expect(avcCodecFor(codec, bitrate)).toBe(expected);
  });
});
