import { describe, expect, it } from "vitest";
import { planEditedFrames } from "./framePlan";
import { partCount, partPlanOf, splitPlan } from "./partPlan";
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

  it("cuts at the frames that show a key frame, near equal lengths, and covers every frame once", () => {
    const parts = splitPlan(plan, 3, keys);
    // 80 and 160 move to frames 90 (source 3 s) and 150 (source 7 s).
    expect(parts).toEqual([
      { first: 0, count: 90 },
      { first: 90, count: 60 },
      { first: 150, count: 90 },
    ]);
    for (const part of parts.slice(1)) expect(keys).toContain(plan.source[part.first]);
  });

  it("keeps a cut where no key frame is within reach, and never makes an empty part", () => {
    expect(splitPlan(plan, 3, [])).toEqual([
      { first: 0, count: 80 },
      { first: 80, count: 80 },
      { first: 160, count: 80 },
    ]);
    const short = planEditedFrames([play(0, 0.1)], 30);
    expect(splitPlan(short, 5, keys).map((p) => p.count)).toEqual([1, 1, 1]);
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
