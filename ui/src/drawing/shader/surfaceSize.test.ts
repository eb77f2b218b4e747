import { describe, expect, it } from "vitest";
import { surfaceSize } from "./surfaceSize";

describe("surfaceSize", () => {
  it.each([
    { why: "full size", shown: [1001, 563], resolution: 1, halftone: false, size: [1001, 563] },
    { why: "a quarter", shown: [1001, 563], resolution: 0.25, halftone: false, size: [250, 141] },
    {
      why: "halftone keeps full size",
      shown: [1001, 563],
      resolution: 0.25,
      halftone: true,
      size: [1001, 563],
    },
    { why: "never below one pixel", shown: [3, 1], resolution: 0.1, halftone: false, size: [1, 1] },
    {
      why: "nothing shown, nothing drawn",
      shown: [0, 0],
      resolution: 0.25,
      halftone: false,
      size: [0, 0],
    },
    {
      why: "a nonsense resolution draws full size",
      shown: [640, 360],
      resolution: 0,
      halftone: false,
      size: [640, 360],
    },
    {
      why: "above 1 draws full size",
      shown: [640, 360],
      resolution: 2,
      halftone: false,
      size: [640, 360],
    },
  ])("$why", ({ shown, resolution, halftone, size }) => {
    const [width, height] = shown as [number, number];
    expect(surfaceSize({ width, height }, resolution, halftone)).toEqual({
      width: size[0],
      height: size[1],
    });
  });
});
