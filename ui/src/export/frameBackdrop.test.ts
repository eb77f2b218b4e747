import { describe, expect, it } from "vitest";
import { coversCanvas } from "./frameBackdrop";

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
