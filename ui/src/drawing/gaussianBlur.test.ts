import { describe, expect, it } from "vitest";
import { gaussianBlurPixels } from "./gaussianBlur";

function image(width: number, height: number, paint: (x: number, y: number) => number[]) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) data.set(paint(x, y), (y * width + x) * 4);
  }
  return data;
}

const at = (data: Uint8ClampedArray, width: number, x: number, y: number) =>
  Array.from(data.subarray((y * width + x) * 4, (y * width + x) * 4 + 4));

describe("gaussianBlurPixels", () => {
  it("leaves a flat opaque middle unchanged", () => {
    const data = image(40, 40, () => [30, 120, 200, 255]);
    gaussianBlurPixels(data, 40, 40, 5);
    expect(at(data, 40, 20, 20)).toEqual([30, 120, 200, 255]);
  });

  it.each([2, 4, 7])(
    "spreads a white square on transparency symmetrically, keeping its colour and its mass (σ %s)",
    (sigma) => {
      const size = 81;
      const inSquare = (x: number, y: number) => Math.abs(x - 40) <= 4 && Math.abs(y - 40) <= 4;
      const data = image(size, size, (x, y) =>
        inSquare(x, y) ? [255, 255, 255, 255] : [0, 0, 0, 0],
      );
      gaussianBlurPixels(data, size, size, sigma);
      const alpha = (x: number, y: number) => at(data, size, x, y)[3]!;
      let mass = 0;
      for (let i = 3; i < data.length; i += 4) mass += data[i]!;
      expect(mass / (81 * 255)).toBeCloseTo(1, 1);
      for (let k = 1; k < 20; k++)
        expect(Math.abs(alpha(40 - k, 40) - alpha(40 + k, 40))).toBeLessThanOrEqual(1);
      // Premultiplied: the fringe is faint white, never darkened towards the transparent black.
      const fringe = at(data, size, 40 + 4 + sigma, 40);
      expect(fringe[3]).toBeGreaterThan(0);
      expect(fringe.slice(0, 3)).toEqual([255, 255, 255]);
      // The reach grows with σ: about three deviations beyond the square's edge.
      expect(alpha(40 + 4 + Math.ceil(3.5 * sigma), 40)).toBeLessThanOrEqual(2);
      expect(alpha(40 + 4 + sigma, 40)).toBeGreaterThan(alpha(40 + 4 + 2 * sigma, 40));
    },
  );
});
