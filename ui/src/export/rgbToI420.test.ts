import { describe, expect, it } from "vitest";
import { i420Layout, i420Size, rgbToI420, type RgbOrder } from "./rgbToI420";

// A 4 × 4 picture of four flat 2 × 2 blocks: red, (10, 200, 90), white and blue.
const BLOCKS = [
  [255, 0, 0],
  [10, 200, 90],
  [255, 255, 255],
  [0, 0, 255],
];
const pixelAt = (x: number, y: number) => BLOCKS[(y >> 1) * 2 + (x >> 1)]!;

function picture(order: RgbOrder, width: number, height: number, stride: number): Uint8Array {
  const out = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixelAt(x, y) as [number, number, number];
      const at = y * stride + 4 * x;
      out.set(order.startsWith("B") ? [b, g, r, 255] : [r, g, b, 255], at);
    }
  }
  return out;
}

// FFmpeg's own conversion of the same picture (swscale to limited-range yuv420p, exact rounding).
const CASES = {
  bt709: {
    y: [63, 63, 146, 146, 63, 63, 146, 146, 235, 235, 32, 32, 235, 235, 32, 32],
    u: [102, 99, 128, 240],
    v: [240, 49, 128, 118],
  },
  bt601: {
    y: [81, 81, 128, 128, 81, 81, 128, 128, 235, 235, 41, 41, 235, 235, 41, 41],
    u: [90, 108, 128, 240],
    v: [240, 52, 128, 110],
  },
} as const;

describe("a composed frame's pixels as I420", () => {
  it.each([
    ["bt709", "BGRA", 16],
    ["bt709", "RGBA", 16],
    ["bt601", "BGRX", 24],
    ["bt601", "RGBX", 16],
  ] as const)("%s from %s (rows of %i bytes) as FFmpeg converts it", (matrix, order, stride) => {
    const out = new Uint8Array(i420Size(4, 4));
    rgbToI420(order, 4, 4, picture(order, 4, 4, stride), stride, matrix, out);
    const [, u, v] = i420Layout(4, 4);
    const { y: Y, u: U, v: V } = CASES[matrix];
    const near = (got: Uint8Array, want: readonly number[]) =>
      Array.from(got).every((value, i) => Math.abs(value - want[i]!) <= 1);
    expect(near(out.subarray(0, 16), Y), `luma ${Array.from(out.subarray(0, 16))}`).toBe(true);
    expect(near(out.subarray(u!.offset, u!.offset + 4), U)).toBe(true);
    expect(near(out.subarray(v!.offset, v!.offset + 4), V)).toBe(true);
  });

  it("odd sides: the last column and row take their own chroma, nothing is written past", () => {
    const [w, h] = [3, 3];
    const size = i420Size(w, h);
    expect(size).toBe(9 + 2 * 4);
    const out = new Uint8Array(size + 4).fill(7);
    rgbToI420("RGBA", w, h, picture("RGBA", w, h, 12), 12, "bt709", out);
    expect(Array.from(out.subarray(0, 9))).toEqual([63, 63, 146, 63, 63, 146, 235, 235, 32]);
    const [, u, v] = i420Layout(w, h);
    expect(Array.from(out.subarray(u!.offset, u!.offset + 4))).toEqual([102, 99, 128, 240]);
    expect(Array.from(out.subarray(v!.offset, v!.offset + 4))).toEqual([240, 49, 128, 118]);
    expect(Array.from(out.subarray(size))).toEqual([7, 7, 7, 7]);
  });

  it("refuses a buffer too small", () => {
    expect(() =>
      rgbToI420("RGBA", 4, 4, picture("RGBA", 4, 4, 16), 16, "bt709", new Uint8Array(10)),
    ).toThrow("too small");
  });
});
