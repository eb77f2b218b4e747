import { describe, expect, it } from "vitest";
import { autoZoomReplaces, clampSpeed, speedLabel, tipPlacement } from "./controls";

describe("the button tip", () => {
  const button = { left: 500, width: 28, top: 700 };
  it.each([
    ["centred over a button in the middle", button, 1200, 514],
    // "abc": 3 × 7 + 20 = 41 px wide, so its centre stays 8 + 20.5 from the left edge.
    ["held off the left edge", { ...button, left: 0 }, 1200, 28.5],
    ["held off the right edge", { ...button, left: 1190 }, 1200, 1200 - 28.5],
  ])("%s", (_, b, width, left) => {
    expect(tipPlacement(b, "abc", width)).toEqual({ left, top: 694 });
  });

  it("guesses at most 260 px for a long text", () => {
    expect(tipPlacement({ left: 0, width: 20, top: 50 }, "x".repeat(500), 1000).left).toBe(138);
  });
});

describe("the auto-zoom question", () => {
  const keyframes = [{ time: 2 }, { time: 8 }];
  it.each([
    ["without a selection, any keyframe", keyframes, null, true],
    ["without a selection and without keyframes", [], null, false],
    ["a selection that holds none", keyframes, { start: 3, end: 7 }, false],
    ["a selection ending on one", keyframes, { start: 3, end: 8 }, true],
    ["a selection starting on one", keyframes, { start: 2, end: 3 }, true],
  ])("%s", (_, list, range, asks) => {
    expect(autoZoomReplaces(list, range)).toBe(asks);
  });
});

describe("the speed popover's values", () => {
  it.each([
    [1, "1×"],
    [1.5, "1.5×"],
    [0.25, "0.25×"],
    [1.2000001, "1.2×"],
    [2.345, "2.35×"],
  ])("%s reads %s", (v, text) => {
    expect(speedLabel(v)).toBe(text);
  });

  it.each([
    [0.1, 0.25],
    [9, 4],
    [1.75, 1.75],
  ])("applying %s sets %s", (v, applied) => {
    expect(clampSpeed(v)).toBe(applied);
  });
});
