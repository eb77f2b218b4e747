import { describe, expect, it } from "vitest";
import { rulerLabel, rulerStep, rulerTicks } from "./ruler";
import type { StripAxis } from "./stripAxis";

describe("rulerStep", () => {
  it.each([
    [50, 1],
    [49.9, 2],
    [25, 2],
    [24, 5],
    [10, 5],
    [9.99, 10],
    [4, 15],
    [3.3, 30],
    [1.67, 30],
    [1, 60],
    [0.01, 60],
  ])("at %d px/s labels every %d s", (scale, step) => {
    expect(rulerStep(scale)).toBe(step);
  });
});

describe("rulerLabel", () => {
  it.each([
    [0, "0s"],
    [45, "45s"],
    [59, "59s"],
    [60, "1:00"],
    [65, "1:05"],
    [3725, "62:05"],
  ])("%d s reads %s", (k, text) => expect(rulerLabel(k)).toBe(text));
});

describe("rulerTicks", () => {
  const axis = (pxPerSec: number, scrollSec: number, trimHead = 0): StripAxis => ({
    viewW: 200,
    pxPerSec,
    scrollSec,
    fullExtent: 30,
    trimHead,
  });

  it("counts from the recording's start whatever the trim, with minor ticks only above 10 px/s", () => {
    const fit = rulerTicks(axis(0, 0, 5)); // 6.67 px/s: labels every 10 s, no minor ticks
    expect(fit.map((t) => t.label)).toEqual(["0s", "10s", "20s", "30s"]);
    const zoomed = rulerTicks(axis(20, 3.5));
    expect(zoomed[0]).toEqual({ x: -10, label: null });
    expect(zoomed.filter((t) => t.label).map((t) => t.label)).toEqual(["5s", "10s"]);
    expect(zoomed[zoomed.length - 1]!.x).toBe(210);
  });

  it("leaves out ticks more than 20 px outside the strip and stops at the recording's end", () => {
    const ticks = rulerTicks({ ...axis(100, 27.7), viewW: 500 });
    expect(ticks.map((t) => Math.round(t.x * 1e6) / 1e6)).toEqual([30, 130, 230]);
    expect(ticks.map((t) => t.label)).toEqual(["28s", "29s", "30s"]);
  });
});
