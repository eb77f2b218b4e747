import { describe, expect, it } from "vitest";
import { freezePopoverPlace, keyframePopoverPlace } from "./popoverPlacement";

describe("popover placement", () => {
  const strip = { left: 16, top: 500, bottom: 580 };

  it.each([
    [400, 240],
    [100, 8],
    [1200, 1280 - 328],
  ])("the keyframe popover of a marker at %d px starts at %d px", (x, left) => {
    expect(keyframePopoverPlace(x, strip, 1280).left).toBe(left);
  });

  it("sits 8 px above the strip, or below it when fewer than 228 px are free above", () => {
    expect(keyframePopoverPlace(400, strip, 1280).bottom).toBe(492);
    expect(keyframePopoverPlace(400, { ...strip, top: 228 }, 1280).bottom).toBe(220);
    expect(keyframePopoverPlace(400, { left: 16, top: 227, bottom: 307 }, 1280).bottom).toBe(535);
  });

  it.each([
    [300, 241],
    [0, 8],
    [1270, 1280 - 158],
  ])("the freeze popover of a middle at strip x %d starts at %d px", (x, left) => {
    expect(freezePopoverPlace(x, strip, 1280)).toEqual({ left, bottom: 492 });
  });
});
