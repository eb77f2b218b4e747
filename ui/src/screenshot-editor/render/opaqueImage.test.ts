import { describe, expect, it } from "vitest";
import { isOpaqueImage } from "./opaqueImage";

function chunk(type: string, data: number[]): number[] {
  const length = [24, 16, 8, 0].map((s) => (data.length >>> s) & 255);
  return [...length, ...[...type].map((c) => c.charCodeAt(0)), ...data, 0, 0, 0, 0];
}

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// A header for a 2×2 picture of the given colour type, 8 bits a channel.
const ihdr = (colourType: number) =>
  chunk("IHDR", [0, 0, 0, 2, 0, 0, 0, 2, 8, colourType, 0, 0, 0]);
const png = (...chunks: number[][]) => new Uint8Array([...SIGNATURE, ...chunks.flat()]);
const IDAT = chunk("IDAT", [1, 2, 3]);

describe("isOpaqueImage", () => {
  it.each<[string, Uint8Array, boolean]>([
    ["RGB", png(ihdr(2), IDAT), true],
    ["grey", png(ihdr(0), IDAT), true],
    ["RGB after a profile chunk", png(ihdr(2), chunk("iCCP", Array(300).fill(7)), IDAT), true],
    ["RGBA", png(ihdr(6), IDAT), false],
    ["grey with alpha", png(ihdr(4), IDAT), false],
    ["palette", png(ihdr(3), chunk("PLTE", [0, 0, 0]), IDAT), false],
    ["RGB with a transparent colour", png(ihdr(2), chunk("tRNS", [0, 0, 0, 0, 0, 0]), IDAT), false],
    ["RGB cut off before its pixels", png(ihdr(2), chunk("iCCP", [1, 2])), false],
    ["JPEG", new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16]), true],
    ["GIF", new Uint8Array([...new TextEncoder().encode("GIF89a"), 0, 0]), false],
    ["nothing", new Uint8Array(), false],
  ])("%s: %s", (_, bytes, opaque) => {
    expect(isOpaqueImage(bytes)).toBe(opaque);
  });
});
