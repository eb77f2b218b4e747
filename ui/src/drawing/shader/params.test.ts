import { afterEach, describe, expect, it, vi } from "vitest";
import {
  DARK_BASE_COLORS,
  DEFAULT_SHADER_PARAMS,
  LIGHT_BASE_COLORS,
  SHADER_PALETTE,
  randomShaderParams,
  type ShaderParams,
} from "./params";

// mulberry32: each seed gives the same draws every run.
function seeded(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const RANGES: [string, (p: ShaderParams) => number, number, number][] = [
  ["speed", (p) => p.speed, 0.2, 1.2],
  ["blob1.size", (p) => p.blob1.size, 0.6, 1.8],
  ["blob1.deformation", (p) => p.blob1.deformation, 0.5, 2.5],
  ["blob2.size", (p) => p.blob2.size, 0.6, 1.6],
  ["blob2.deformation", (p) => p.blob2.deformation, 0.5, 2.5],
  ["swirl.strength", (p) => p.swirl.strength, 0.5, 2.5],
  ["swirl.speed", (p) => p.swirl.speed, 0.2, 1.5],
  ["halftone.strength", (p) => p.halftone.strength, 0.3, 0.8],
  ["halftone.size", (p) => p.halftone.size, 4, 12],
];

afterEach(() => vi.restoreAllMocks());

describe("randomShaderParams", () => {
  const draws = Array.from({ length: 400 }, (_, seed) => {
    vi.spyOn(Math, "random").mockImplementation(seeded(seed + 1));
    const params = randomShaderParams();
    vi.restoreAllMocks();
    return params;
  });

  it.each(RANGES)("%s lies in its range with one decimal", (_, get, lo, hi) => {
    for (const params of draws) {
      const v = get(params);
      expect(v).toBeGreaterThanOrEqual(lo);
      expect(v).toBeLessThanOrEqual(hi);
      expect(Math.round(v * 10) / 10).toBe(v);
    }
    // The draw spans the range rather than sitting at one end.
    const values = draws.map(get);
    expect(Math.max(...values) - Math.min(...values)).toBeGreaterThan((hi - lo) * 0.8);
  });

  it("takes colours from the palette and base colours from both halves", () => {
    const palette = new Set<string>(SHADER_PALETTE);
    for (const p of draws) {
      for (const c of [p.blob1.colorA, p.blob1.colorB, p.blob2.colorA, p.blob2.colorB]) {
        expect(palette.has(c)).toBe(true);
      }
      expect([...LIGHT_BASE_COLORS, ...DARK_BASE_COLORS]).toContain(p.baseColor);
    }
    const bases = new Set(draws.map((p) => p.baseColor));
    expect(bases.size).toBe(12);
    expect(new Set(draws.flatMap((p) => [p.blob1.colorA, p.blob2.colorB])).size).toBe(20);
  });

  it("switches the layers on with their probabilities", () => {
    const share = (pick: (p: ShaderParams) => boolean) => draws.filter(pick).length / draws.length;
    expect(share((p) => p.blob1.enabled)).toBe(1);
    expect(share((p) => p.blob2.enabled)).toBeCloseTo(0.8, 1);
    expect(share((p) => p.swirl.enabled)).toBeCloseTo(0.7, 1);
    expect(share((p) => p.halftone.enabled)).toBeCloseTo(0.4, 1);
  });

  it("the fixed edges of a draw: u = 0 gives the lows, u just below 1 the highs", () => {
    vi.spyOn(Math, "random").mockReturnValue(0);
    const low = randomShaderParams();
    vi.spyOn(Math, "random").mockReturnValue(0.9999);
    const high = randomShaderParams();
    expect(RANGES.map(([, get]) => get(low))).toEqual(RANGES.map(([, , lo]) => lo));
    expect(RANGES.map(([, get]) => get(high))).toEqual(RANGES.map(([, , , hi]) => hi));
    expect([low.baseColor, high.baseColor]).toEqual(["#ffffff", "#1a0a0a"]);
    expect([low.halftone.enabled, high.halftone.enabled]).toEqual([true, false]);
  });

  it("leaves the defaults alone", () => {
    const before = JSON.stringify(DEFAULT_SHADER_PARAMS);
    randomShaderParams();
    expect(JSON.stringify(DEFAULT_SHADER_PARAMS)).toBe(before);
  });
});
