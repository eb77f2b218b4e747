import { describe, expect, it } from "vitest";
import { movedTo, resizedTo, rotationTowards } from "./stickerGestures";

describe("movedTo", () => {
  const start = { pointer: { x: 100, y: 100 }, x: 0.5, y: 0.5, width: 400, height: 200 };

  it.each([
    { what: "inside the dead zone", p: [102, 98], moved: false, want: null },
    { what: "three pixels one way", p: [103, 100], moved: false, want: { x: 0.5075, y: 0.5 } },
    { what: "back inside once moved", p: [101, 101], moved: true, want: { x: 0.5025, y: 0.505 } },
    { what: "far beyond the frame", p: [-700, 500], moved: true, want: { x: -1.5, y: 2.5 } },
  ])("$what", ({ p, moved, want }) => {
    const [x, y] = p as [number, number];
    const got = movedTo(start, { x, y }, moved);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got!.x).toBeCloseTo(want.x, 9);
      expect(got!.y).toBeCloseTo(want.y, 9);
    }
  });

  it("takes an unmeasured layer as one pixel", () => {
    expect(movedTo({ ...start, width: 0, height: 0 }, { x: 110, y: 90 }, false)).toEqual({
      x: 10.5,
      y: -9.5,
    });
  });
});

describe("resizedTo", () => {
  const centre = { x: 0, y: 0 };
  it.each([
    { what: "twice as far", from: [10, 0], to: [0, 20], want: 0.16 },
    { what: "half as far", from: [10, 0], to: [5, 0], want: 0.04 },
    { what: "up to the largest", from: [10, 0], to: [1000, 0], want: 0.5 },
    { what: "down to the smallest", from: [10, 0], to: [0.1, 0], want: 0.01 },
    { what: "pressed on the centre", from: [0, 0], to: [1, 0], want: 0.08 },
  ])("$what", ({ from, to, want }) => {
    const [fx, fy] = from as [number, number];
    const [tx, ty] = to as [number, number];
    expect(resizedTo(0.08, centre, { x: fx, y: fy }, { x: tx, y: ty })).toBeCloseTo(want, 9);
  });
});

describe("rotationTowards", () => {
  it.each([
    { p: [50, -100], want: 0 },
    { p: [200, 50], want: 90 },
    { p: [50, 200], want: 180 },
    { p: [-100, 50], want: 270 },
  ])("pointer at $p → $want°", ({ p, want }) => {
    const [x, y] = p as [number, number];
    expect(rotationTowards({ x: 50, y: 50 }, { x, y })).toBeCloseTo(want, 9);
  });
});
