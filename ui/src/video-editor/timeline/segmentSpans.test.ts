import { describe, expect, it } from "vitest";
import type { EditSegment } from "../model/editList";
import {
  cutMarks,
  drawsSegments,
  regionOfSelection,
  segmentSpans,
  speedRegions,
} from "./segmentSpans";

const play = (start: number, end: number, speed?: number): EditSegment =>
  speed ? { kind: "play", start, end, speed } : { kind: "play", start, end };
const hold = (source: number, duration: number): EditSegment => ({
  kind: "hold",
  source,
  duration,
});
const card = (duration: number): EditSegment => ({ kind: "card", cardId: "c", duration });

describe("cut marks", () => {
  it.each<[string, EditSegment[], number[]]>([
    ["a cut", [play(0, 2), play(5, 8)], [2]],
    ["touching within 1 ms is no cut", [play(0, 2), play(2.0009, 8)], []],
    ["a speed region after a cut", [play(0, 2), play(3, 4, 2)], [2]],
    ["a speed region without a cut", [play(0, 2), play(2, 4, 2)], []],
    ["after a freeze of the frame it continues from", [play(0, 4), hold(4, 3), play(4, 10)], []],
    ["after a freeze of another frame", [play(0, 4), hold(4, 3), play(6, 10)], [7]],
    ["never after a card", [play(0, 4), card(2), play(8, 10)], []],
    ["not at a freeze or a card", [play(0, 4), hold(9, 1), card(1)], []],
  ])("%s", (_what, list, marks) => {
    expect(cutMarks(segmentSpans(list))).toEqual(marks);
  });
});

describe("segment decorations", () => {
  it.each<[EditSegment[], number, boolean]>([
    [[], 0, false],
    [[play(0, 0)], 0, false],
    [[play(2, 8)], 6, false],
    [[play(0, 8, 1.5)], 8, true],
    [[play(0, 2), play(4, 8)], 6, true],
    [[card(3)], 3, true],
  ])("%j over %d s: drawn %s", (list, duration, drawn) => {
    expect(drawsSegments(list, duration)).toBe(drawn);
  });

  it("a selection names a speed region when both ends lie within 0.05 s of the region's", () => {
    const regions = speedRegions([play(0, 2), play(2, 4, 0.5), hold(4, 1), play(4, 6, 2)]);
    expect(regions.map((r) => [r.index, r.outputStart, r.outputEnd, r.speed])).toEqual([
      [1, 2, 4, 0.5],
      [3, 5, 7, 2],
    ]);
    expect(regionOfSelection(regions, { start: 4.95, end: 7.05 })?.index).toBe(3);
    expect(regionOfSelection(regions, { start: 4.94, end: 7 })).toBeNull();
    expect(regionOfSelection(regions, null)).toBeNull();
  });
});
