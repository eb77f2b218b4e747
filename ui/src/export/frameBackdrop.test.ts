import { describe, expect, it } from "vitest";
import { coversCanvas, uncoveredRects } from "./frameBackdrop";

describe("coversCanvas", () => {
  // A 1920x1080 canvas; the corner radius is cut to half the rectangle's sides.
  it.each([
    [
      "the fitted rectangle inside the padding",
      { x: 113.78, y: 64, w: 1692.44, h: 952 },
      12,
      false,
    ],
    ["zoom 2 about the middle", { x: -732.44, y: -412, w: 3384.89, h: 1904 }, 12, true],
    ["edges on the canvas's, square corners", { x: 0, y: 0, w: 1920, h: 1080 }, 0, true],
    ["edges on the canvas's, rounded corners", { x: 0, y: 0, w: 1920, h: 1080 }, 12, false],
    ["past the edges by less than the radius", { x: -8, y: -8, w: 1936, h: 1096 }, 12, false],
    ["past the edges by the radius", { x: -12, y: -12, w: 1944, h: 1104 }, 12, true],
    ["zoomed towards the left edge", { x: 0, y: -412, w: 3384.89, h: 1904 }, 0, true],
    [
      "zoomed past the left edge, short of the right",
      { x: -2000, y: -412, w: 3384.89, h: 1904 },
      0,
      false,
    ],
  ])("%s", (_name, rect, radius, covers) => {
    expect(coversCanvas(rect, 1920, 1080, radius)).toBe(covers);
  });
});

describe("uncoveredRects", () => {
  // A 60 x 40 canvas; each pixel left out must lie whole inside the video and clear of the rows
  // its rounded corners reach, and the pieces must not overlap.
  it.each([
    ["inside the padding, fractional edges", { x: 6.4, y: 5.5, w: 47.3, h: 28.9 }, 4],
    ["square corners", { x: 4, y: 4, w: 52, h: 32 }, 0],
    ["zoomed past every edge", { x: -30, y: -20, w: 120, h: 80 }, 4],
    ["past the left edge only", { x: -10.2, y: 3, w: 50, h: 30 }, 6],
  ])("%s: every pixel the video may not hide is in one piece", (_name, R, radius) => {
    const [W, H] = [60, 40];
    const rects = uncoveredRects(R, W, H, radius);
    const r = Math.min(radius, R.w / 2, R.h / 2);
    let left = 0;
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const pieces = rects.filter((q) => x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h);
        expect(pieces.length).toBeLessThanOrEqual(1);
        if (pieces.length === 1) continue;
        left++;
        const hidden = x >= R.x && x + 1 <= R.x + R.w && y >= R.y + r && y + 1 <= R.y + R.h - r;
        expect(hidden, `pixel ${x},${y}`).toBe(true);
      }
    }
    for (const q of rects) {
      expect([q.x, q.y, q.w, q.h].every(Number.isInteger)).toBe(true);
      expect(q.x >= 0 && q.y >= 0 && q.x + q.w <= W && q.y + q.h <= H).toBe(true);
    }
    // Most of what the video covers is left out.
    expect(left).toBeGreaterThan(
      0.7 *
        (Math.min(W, R.x + R.w) - Math.max(0, R.x)) *
        (Math.min(H, R.y + R.h - r) - Math.max(0, R.y + r)),
    );
  });

  it("keeps the whole canvas when the video has no middle band to hide it", () => {
    expect(uncoveredRects({ x: 10, y: 10, w: 0, h: 20 }, 60, 40, 4)).toEqual([
      { x: 0, y: 0, w: 60, h: 40 },
    ]);
    expect(uncoveredRects({ x: 10, y: 10, w: 30, h: 8 }, 60, 40, 4)).toEqual([
      { x: 0, y: 0, w: 60, h: 40 },
    ]);
  });
});
