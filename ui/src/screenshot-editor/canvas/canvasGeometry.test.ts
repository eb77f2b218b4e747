import { describe, expect, it } from "vitest";
import {
  arrowLongEnough,
  blurFromDrag,
  cornerRadius,
  normaliseRect,
  toPicture,
} from "./canvasGeometry";

describe("cornerRadius", () => {
  it.each([
    { what: "shown at natural size", args: [12, 800, 600, 800, 600], want: 12 },
    { what: "shown at half size", args: [12, 800, 600, 400, 300], want: 6 },
    { what: "squeezed more one way", args: [20, 1000, 500, 500, 100], want: 4 },
    { what: "larger than half the display", args: [400, 100, 100, 100, 40], want: 20 },
    { what: "no radius", args: [0, 800, 600, 400, 300], want: 0 },
    { what: "natural width unknown", args: [12, 0, 600, 400, 300], want: 12 },
    { what: "natural height unknown", args: [12, 800, 0, 400, 300], want: 12 },
    { what: "display width unknown", args: [12, 800, 600, 0, 300], want: 12 },
    { what: "display height unknown", args: [12, 800, 600, 400, 0], want: 12 },
  ] as { what: string; args: [number, number, number, number, number]; want: number }[])(
    "$what",
    ({ args, want }) => expect(cornerRadius(...args)).toBeCloseTo(want, 9),
  );
});

describe("toPicture", () => {
  it("maps client points through a zoomed, scaled box", () => {
    // A 1000 × 500 canvas shown 250 × 125 at (100, 40).
    const box = { left: 100, top: 40, width: 250, height: 125 };
    expect(toPicture(100, 40, box, 1000, 500)).toEqual({ x: 0, y: 0 });
    expect(toPicture(225, 102.5, box, 1000, 500)).toEqual({ x: 500, y: 250 });
    expect(toPicture(350, 165, box, 1000, 500)).toEqual({ x: 1000, y: 500 });
  });
});

describe("drag shapes", () => {
  it.each([
    { rect: { x: 10, y: 10, w: 5, h: 40 }, want: null },
    { rect: { x: 10, y: 10, w: 40, h: -5 }, want: null },
    { rect: { x: 10, y: 10, w: 6, h: 6 }, want: { x: 10, y: 10, w: 6, h: 6 } },
    { rect: { x: 50, y: 40, w: -30, h: -20 }, want: { x: 20, y: 20, w: 30, h: 20 } },
    { rect: { x: 50, y: 40, w: 30, h: -20 }, want: { x: 50, y: 20, w: 30, h: 20 } },
  ])("blur $rect → $want", ({ rect, want }) => expect(blurFromDrag(rect)).toEqual(want));

  it("normalises without dropping small rectangles", () => {
    expect(normaliseRect({ x: 5, y: 5, w: -2, h: 3 })).toEqual({ x: 3, y: 5, w: 2, h: 3 });
  });

  it.each([
    { d: [5, 5], want: false },
    { d: [-5, -5], want: false },
    { d: [6, 0], want: true },
    { d: [0, -6], want: true },
    { d: [5.5, 0], want: true },
  ])("arrow of $d is kept: $want", ({ d, want }) => {
    const [dx, dy] = d as [number, number];
    expect(arrowLongEnough(100, 100, 100 + dx, 100 + dy)).toBe(want);
  });
});
