import { describe, expect, it } from "vitest";
import {
  clampScroll,
  fullExtentOf,
  fullTimeAt,
  isZoomed,
  MAX_ZOOM,
  scaleOf,
  scrollThumb,
  thumbDragScroll,
  timeToX,
  timeUnder,
  wheelScroll,
  xToTime,
  zoomAbout,
  zoomToFit,
  type StripAxis,
} from "./stripAxis";

// A 100 s recording on an 800 px strip, its first 10 s trimmed off: the fit is 8 px/s.
const axis = (over: Partial<StripAxis> = {}): StripAxis => ({
  viewW: 800,
  pxPerSec: 0,
  scrollSec: 0,
  fullExtent: 100,
  trimHead: 10,
  ...over,
});

describe("timeToX and xToTime", () => {
  it.each([
    [0, 0],
    [8, 0],
    [8, 37.5],
    [80, 12.25],
    [320, 90],
  ])("round trip at %d px/s scrolled to %d s", (pxPerSec, scrollSec) => {
    const a = axis({ pxPerSec, scrollSec });
    for (const t of [0, 0.5, 12.345, 89.9]) {
      expect(xToTime(a, timeToX(a, t))).toBeCloseTo(t, 9);
    }
    for (const x of [0, 1, 399.5, 800]) expect(timeToX(a, xToTime(a, x))).toBeCloseTo(x, 9);
  });

  it("output time 0 sits at the trimmed head, and an unset scale is the fit", () => {
    expect(timeToX(axis(), 0)).toBe(80);
    expect(timeToX(axis({ pxPerSec: 16, scrollSec: 5 }), 0)).toBe(80);
    expect(scaleOf(axis())).toBe(8);
    expect(fullTimeAt(axis({ pxPerSec: 16, scrollSec: 5 }), 40)).toBe(7.5);
  });

  it("the time under the pointer stays inside the strip and the output", () => {
    const a = axis();
    expect(timeUnder(a, -50, 80)).toBe(0);
    expect(timeUnder(a, 400, 80)).toBe(40);
    expect(timeUnder(a, 5000, 80)).toBe(80);
    expect(timeUnder(a, 790, 80)).toBe(80);
  });

  it.each([
    [120, 60, 120],
    [0, 45, 45],
    [0, 0, 1],
    [0.00001, 0, 0.0001],
  ])("the full extent of %d s with an output of %d s is %d s", (full, duration, f) => {
    expect(fullExtentOf(full, duration)).toBe(f);
  });
});

describe("zoomAbout", () => {
  it.each([
    ["in a step", axis(), 1.5, 30, 12],
    ["out below the fit stops at the fit", axis({ pxPerSec: 10 }), 1 / 1.5, 30, 8],
    ["in past 40x stops at 40x", axis({ pxPerSec: 300 }), 1.5, 30, 8 * MAX_ZOOM],
    ["in from 40x stays", axis({ pxPerSec: 320 }), 1.15, 30, 320],
  ])("%s", (_what, a, factor, anchor, scale) => {
    const next = zoomAbout(a, factor, anchor);
    expect(next.pxPerSec).toBeCloseTo(scale, 9);
    // The anchor keeps its pixel unless the scroll had to be clamped.
    const after = { ...a, ...next };
    const before = (anchor - a.scrollSec) * scaleOf(a);
    if (next.scrollSec > 0 && next.scrollSec < 100 - 800 / next.pxPerSec) {
      expect((anchor - after.scrollSec) * next.pxPerSec).toBeCloseTo(before, 6);
    }
  });

  it("keeps the anchor's pixel across repeated steps, then clamps the scroll at the ends", () => {
    let a = axis();
    const anchor = 55;
    const px = (anchor - a.scrollSec) * scaleOf(a);
    for (let i = 0; i < 10; i++) {
      a = { ...a, ...zoomAbout(a, 1.5, anchor) };
      expect((anchor - a.scrollSec) * scaleOf(a)).toBeCloseTo(px, 6);
    }
    expect(scaleOf(a)).toBeCloseTo(320, 9);
    // Near the end of the recording the view cannot pass it.
    const end = { ...axis(), ...zoomAbout(axis(), 4, 100) };
    expect(end.scrollSec).toBeCloseTo(100 - 800 / 32, 9);
    const start = { ...axis(), ...zoomAbout(axis(), 4, 0) };
    expect(start.scrollSec).toBe(0);
  });

  it("the fit puts the whole recording across the strip, once it has a width", () => {
    expect(zoomToFit(axis({ pxPerSec: 80, scrollSec: 40 }))).toEqual({ pxPerSec: 8, scrollSec: 0 });
    expect(zoomToFit(axis({ viewW: 0, pxPerSec: 80, scrollSec: 40 }))).toEqual({
      pxPerSec: 80,
      scrollSec: 40,
    });
  });
});

describe("scroll", () => {
  it("is clamped to the recording and the wheel scrolls only while zoomed", () => {
    const zoomed = axis({ pxPerSec: 16 });
    expect(clampScroll(zoomed, -3)).toBe(0);
    expect(clampScroll(zoomed, 80)).toBe(50);
    expect(isZoomed(axis())).toBe(false);
    expect(isZoomed(zoomed)).toBe(true);
    expect(wheelScroll(axis(), 0, 100)).toBeNull();
    expect(wheelScroll(zoomed, 0, 160)).toBe(10);
    // The larger delta wins, with its sign.
    expect(wheelScroll({ ...zoomed, scrollSec: 20 }, -320, 100)).toBe(0);
    expect(wheelScroll({ ...zoomed, scrollSec: 20 }, 32, -16)).toBe(22);
  });

  it("the thumb shows the view's part of the recording and drags by the track's scale", () => {
    const a = axis({ pxPerSec: 32, scrollSec: 25 });
    expect(scrollThumb(a)).toEqual({ left: 25, width: 25 });
    expect(scrollThumb(axis()).width).toBe(100);
    expect(thumbDragScroll(a, 25, 40, 400)).toBe(35);
    expect(thumbDragScroll(a, 25, 4000, 400)).toBe(75);
    expect(thumbDragScroll(a, 25, 10, 0)).toBe(75);
  });
});
