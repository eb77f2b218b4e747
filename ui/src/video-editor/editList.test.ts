import { describe, expect, it } from "vitest";
import {
  normalizeEditList,
  sourceAtTimeline,
  timelineAtSource,
  type EditSegment,
} from "./editList";

const play = (start: number, end: number, extra: Partial<EditSegment> = {}): EditSegment =>
  ({ kind: "play", start, end, ...extra }) as EditSegment;
const CUT = [play(0, 2), play(5, 8)];

describe("edit list", () => {
  it.each([
    { list: [play(0, 2), play(2.00005, 5)], normalised: [play(0, 5)] },
    {
      list: [play(0, 2), play(2, 5, { speed: 2 })],
      normalised: [play(0, 2), play(2, 5, { speed: 2 })],
    },
    {
      list: [play(0, 2), play(2, 5, { preservePitch: false })],
      normalised: [play(0, 2), play(2, 5, { preservePitch: false })],
    },
    {
      list: [play(0, 2), { kind: "hold", source: 2, duration: 0.00005 }],
      normalised: [play(0, 2)],
    },
  ] as { list: EditSegment[]; normalised: EditSegment[] }[])(
    "normalizeEditList joins touching plays alike and drops empty segments (%#)",
    ({ list, normalised }) => {
      const before = JSON.stringify(list);
      expect(normalizeEditList(list)).toEqual(normalised);
      expect(JSON.stringify(list)).toBe(before);
    },
  );

  it.each([
    { list: CUT, t: 2, at: { source: 5, frozen: false } },
    { list: CUT, t: 1.99995, at: { source: 4.99995, frozen: false } },
    { list: CUT, t: 1.9998, at: { source: 1.9998, frozen: false } },
    { list: CUT, t: 10, at: { source: 8, frozen: false } },
    { list: CUT, t: -1, at: { source: 0, frozen: false } },
    {
      list: [play(0, 4), { kind: "card", cardId: "c", duration: 3 }],
      t: 5,
      at: { source: 4, frozen: true },
    },
    {
      list: [play(0, 4), { kind: "hold", source: 1, duration: 3 }],
      t: 5,
      at: { source: 1, frozen: true },
    },
    { list: [], t: 3, at: { source: 0, frozen: false } },
  ] as { list: EditSegment[]; t: number; at: { source: number; frozen: boolean } }[])(
    "sourceAtTimeline at $t",
    ({ list, t, at }) => {
      const found = sourceAtTimeline(list, t);
      expect(found.frozen).toBe(at.frozen);
      expect(found.source).toBeCloseTo(at.source, 9);
    },
  );

  it.each([
    { s: 1, output: 1 },
    { s: 2, output: 2 },
    { s: 6, output: 3 },
    { s: 3, output: null },
    { s: 9, output: null },
  ])("timelineAtSource($s) of a cut list is $output", ({ s, output }) => {
    expect(timelineAtSource(CUT, s)).toBe(output);
  });
});
