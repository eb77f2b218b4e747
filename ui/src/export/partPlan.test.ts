import { describe, expect, it } from "vitest";
import { planEditedFrames } from "./framePlan";
import { partCosts, partCount, partPlanOf, splitPlan } from "./partPlan";
import { play } from "../video-editor/testing/editorFixture";

describe("the plan in parts", () => {
  it.each([
    // frames, cores, forced: parts
    [300, 8, undefined, 6],
    [300, 2, undefined, 1],
    [90, 8, undefined, 2],
    [20, 8, undefined, 1],
    [300, 1, 3, 3],
    [2, 8, 3, 2],
    [300, 8, 0, 1],
  ])("%i frames on %i cores, %s asked: %i parts", (frames, cores, forced, parts) => {
    expect(partCount(frames, cores, forced)).toBe(parts);
  });

  // Key frames every second of a 30 fps recording; the edit plays 0-3 s, 3-7 s at 2x, 7-10 s.
  const plan = planEditedFrames([play(0, 3), play(3, 7, { speed: 2 }), play(7, 10)], 30);
  const keys = Array.from({ length: 10 }, (_, i) => i);

  const coversOnce = (parts: { first: number; count: number }[], count: number) =>
    parts.every(
      (p, i) =>
        p.count > 0 && p.first === (i === 0 ? 0 : parts[i - 1]!.first + parts[i - 1]!.count),
    ) && parts.at(-1)!.first + parts.at(-1)!.count === count;

  it("gives the stretch at 2x, which decodes two pictures a frame, fewer frames, the work even", () => {
    const parts = splitPlan(plan, 3, keys);
    expect(parts).toEqual([
      { first: 0, count: 87 },
      { first: 87, count: 67 },
      { first: 154, count: 86 },
    ]);
    expect(coversOnce(parts, plan.count)).toBe(true);
    const costs = partCosts(plan, parts, keys);
    // Within one frame's work of each other.
    expect(Math.max(...costs) - Math.min(...costs)).toBeLessThan(1.5);
  });

  it("shortens a part whose decoder must start at a key frame long before it", () => {
    // 10 s with key frames at 0 and 8.4 s: a cut at the second key frame would leave the first
    // part 252 frames and the second 48; cut earlier, the second part decodes from 0 first.
    const long = planEditedFrames([play(0, 10)], 30);
    const parts = splitPlan(long, 2, [0, 8.4]);
    // 1.25 f = 1.25 (300 - f) + 0.45 f, each frame a quarter more for its picture and each
    // picture before the part's first 0.45.
    expect(parts).toEqual([
      { first: 0, count: 183 },
      { first: 183, count: 117 },
    ]);
    const costs = partCosts(long, parts, [0, 8.4]);
    expect(costs[0]).toBeCloseTo(costs[1]!, -1);
  });

  it("moves a cut onto a key frame where that evens the work, not one frame before it", () => {
    // 30 s with a key frame every 250 pictures, cut at 8-10 and 20-22 s, 10-20 s at 2x.
    const edit = planEditedFrames([play(0, 8), play(10, 20, { speed: 2 }), play(22, 30)], 30);
    const sparse = [0, 250 / 30, 500 / 30, 750 / 30];
    const parts = splitPlan(edit, 4, sparse);
    expect(parts.map((p) => p.first)).toEqual([0, 225, 340, 480]);
    // Frames 340 and 480 show the key frames at 16.7 and 25 s; the part from 225 decodes from 0.
    expect([edit.source[340], edit.source[480]]).toEqual([sparse[2], sparse[3]]);
    const costs = partCosts(edit, parts, sparse);
    expect(Math.max(...costs)).toBeLessThan(290);
  });

  it("weighs the pictures alone when no key frame is known, and never makes an empty part", () => {
    const parts = splitPlan(plan, 3, []);
    expect(parts).toEqual([
      { first: 0, count: 84 },
      { first: 84, count: 72 },
      { first: 156, count: 84 },
    ]);
    expect(partCosts(plan, parts, [])).toEqual([105, 105, 105]);
    const short = planEditedFrames([play(0, 0.1)], 30);
    const few = splitPlan(short, 5, keys);
    expect(few.map((p) => p.count)).toEqual([1, 1, 1]);
    expect(coversOnce(few, short.count)).toBe(true);
  });

  it("stamps a part from 0 at its first frame and keeps its output and source times", () => {
    const part = partPlanOf(plan, { first: 90, count: 60 });
    expect(part.count).toBe(60);
    expect(part.rendered[0]).toBe(0);
    expect(part.rendered[59]).toBeCloseTo(59 / 30, 9);
    expect(part.source[0]).toBeCloseTo(3, 9);
    expect(part.output[59]).toBeCloseTo(plan.output[149]!, 9);
  });
});
