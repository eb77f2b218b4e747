import { describe, expect, it } from "vitest";
import { dragOverlay, packLanes, snapToPlayhead, type OverlayDragStart } from "./overlayLanes";
import { formatClock } from "./timeDisplay";

const span = (id: string, start: number, end: number) => ({ id, start, end });
const lanesOf = (items: ReturnType<typeof span>[]) =>
  packLanes(items).map((l) => l.map((i) => i.id));

describe("packLanes", () => {
  it.each([
    ["touching clips share a lane", [span("a", 0, 2), span("b", 2, 4)], [["a", "b"]]],
    [
      "a clip starting 1 ms early still touches",
      [span("a", 0, 2), span("b", 1.9995, 4)],
      [["a", "b"]],
    ],
    ["overlapping clips take two lanes", [span("a", 0, 2), span("b", 1.5, 4)], [["a"], ["b"]]],
    [
      "a nested clip goes below, the next free one back up",
      [span("outer", 0, 10), span("inner", 2, 3), span("after", 10, 12)],
      [["outer", "after"], ["inner"]],
    ],
    [
      "sorted by start whatever the order given",
      [span("c", 4, 5), span("a", 0, 3), span("b", 1, 4)],
      [["a", "c"], ["b"]],
    ],
    ["nothing, no lanes", [], []],
  ])("%s", (_, items, lanes) => {
    expect(lanesOf(items)).toEqual(lanes);
  });
});

describe("snapToPlayhead", () => {
  // 100 px per second: 7 px are 0.07 s.
  it.each([
    [5.07, 5],
    [4.93, 5],
    [5.0701, 5.0701],
    [4.9299, 4.9299],
  ])("%s s with the playhead at 5 s gives %s", (t, snapped) => {
    expect(snapToPlayhead(t, 5, 100)).toBe(snapped);
  });
});

describe("dragOverlay", () => {
  const press = (part: OverlayDragStart["part"]): OverlayDragStart => ({
    part,
    start: 2,
    end: 4,
    keyframes: [{ id: "k", time: 3 }],
  });
  const ctx = { scale: 100, duration: 10, playhead: 7 };
  it.each<[string, OverlayDragStart["part"], number, { start: number; end: number }]>([
    ["the body moves by the pointer's travel", "body", 100, { start: 3, end: 5 }],
    ["an end within 7 px of the playhead ends on it", "body", 294, { start: 5, end: 7 }],
    ["a start within 7 px of the playhead starts on it", "body", 505, { start: 7, end: 9 }],
    ["an end 8 px off does not snap", "body", 292, { start: 4.92, end: 6.92 }],
    ["no start before 0", "body", -500, { start: 0, end: 2 }],
    ["no end after the output's end", "body", 900, { start: 8, end: 10 }],
    ["the start handle keeps 0.2 s", "start", 500, { start: 3.8, end: 4 }],
    ["the start handle stops at 0", "start", -500, { start: 0, end: 4 }],
    ["the end handle snaps", "end", 296, { start: 2, end: 7 }],
    ["the end handle keeps 0.2 s", "end", -500, { start: 2, end: 2.2 }],
    ["the end handle stops at the output's end", "end", 900, { start: 2, end: 10 }],
  ])("%s", (_, part, dx, expected) => {
    const result = dragOverlay(press(part), dx, ctx);
    expect(result.start).toBeCloseTo(expected.start, 9);
    expect(result.end).toBeCloseTo(expected.end, 9);
  });

  it("carries the keyframes with the body and leaves them to a handle", () => {
    expect(dragOverlay(press("body"), 100, ctx).keyframes).toEqual([{ id: "k", time: 4 }]);
    expect(dragOverlay(press("end"), 100, ctx).keyframes).toBeUndefined();
  });

  it("takes an output of no length as one second long", () => {
    expect(
      dragOverlay({ ...press("body"), start: 0, end: 0.5 }, 900, { ...ctx, duration: 0 }),
    ).toMatchObject({ start: 0.5, end: 1 });
  });
});

describe("the clock", () => {
  it.each([
    [75.9, "01:15"],
    [0, "00:00"],
    [59.999, "00:59"],
    [3725, "62:05"],
    [-3, "00:00"],
    [Number.NaN, "00:00"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});
