import { describe, expect, it } from "vitest";
import {
  canSplitOverlayAt,
  clampOverlayEnd,
  clampOverlayStart,
  duplicateRange,
  nudgeOverlay,
  overlayDefaults,
  overlayGeometryAt,
  overlayKeyframeAt,
  overlayOpacityAt,
  splitOverlayAt,
  upsertKeyframe,
  type OverlayKeyframe,
  type OverlayRecord,
} from "./overlayRecords";
import { makeEditorId } from "./editorId";

const rect = (fields: Partial<OverlayRecord> = {}): OverlayRecord => ({
  id: "ovl_1",
  type: "rect",
  start: 0,
  end: 10,
  ...overlayDefaults("rect"),
  ...fields,
});
const key = (time: number, x: number, fields: Partial<OverlayKeyframe> = {}): OverlayKeyframe => ({
  id: `kf_${time}`,
  time,
  x,
  y: 0,
  w: 0.5,
  h: 0.5,
  opacity: 1,
  ...fields,
});
let counter = 0;
const makeId = () => `kf_new${++counter}`;

describe("makeEditorId", () => {
  it("is the prefix, the time in milliseconds and up to five base-36 characters", () => {
    expect(makeEditorId("ovl", 1700000000123)).toMatch(/^ovl_1700000000123_[0-9a-z]{1,5}$/);
    expect(makeEditorId("card")).not.toBe(makeEditorId("card"));
  });
});

describe("overlay geometry and opacity", () => {
  const two = rect({ keyframes: [key(3, 1), key(1, 0)] });

  it.each([
    { what: "no keyframes: the base", record: rect(), t: 5, x: 0.3 },
    { what: "an empty list: the base", record: rect({ keyframes: [] }), t: 5, x: 0.3 },
    { what: "before the first", record: two, t: 0, x: 0 },
    { what: "after the last", record: two, t: 9, x: 1 },
    { what: "halfway", record: two, t: 2, x: 0.5 },
    // Smoothstep: a quarter of the way gives 0.25² × (3 − 0.5) = 15.625 %.
    { what: "a quarter of the way, smooth", record: two, t: 1.5, x: 0.15625 },
    {
      what: "a quarter of the way, linear",
      record: rect({ keyframes: [key(1, 0), key(3, 1, { ease: "linear" })] }),
      t: 1.5,
      x: 0.25,
    },
    {
      what: "two keyframes at one time",
      record: rect({ keyframes: [key(1, 0), key(1, 1), key(3, 1)] }),
      t: 1,
      x: 0,
    },
  ])("overlayGeometryAt: $what", ({ record, t, x }) => {
    expect(overlayGeometryAt(record, t).x).toBeCloseTo(x, 12);
  });

  it.each([
    { what: "before the span", record: rect({ start: 2, end: 4 }), t: 1.9, o: 0 },
    { what: "after the span", record: rect({ start: 2, end: 4 }), t: 4.1, o: 0 },
    { what: "fading in", record: rect({ start: 2, end: 4, fadeIn: 1 }), t: 2.25, o: 0.25 },
    { what: "fading out", record: rect({ start: 2, end: 4, fadeOut: 1 }), t: 3.5, o: 0.5 },
    { what: "negative fades count as 0", record: rect({ fadeIn: -1, fadeOut: -1 }), t: 0, o: 1 },
    // A fade-in of 1 s on an overlay of 0.5 s never reaches full opacity.
    {
      what: "a fade longer than the overlay",
      record: rect({ start: 0, end: 0.5, fadeIn: 1, fadeOut: 0 }),
      t: 0.5,
      o: 0.5,
    },
    {
      what: "times the keyframe opacity",
      record: rect({ fadeIn: 0, keyframes: [key(0, 0, { opacity: 0.5 })] }),
      t: 5,
      o: 0.5,
    },
    {
      what: "clamped to 1",
      record: rect({ fadeIn: 0, keyframes: [key(0, 0, { opacity: 3 })] }),
      t: 5,
      o: 1,
    },
  ])("overlayOpacityAt: $what", ({ record, t, o }) => {
    expect(overlayOpacityAt(record, t)).toBeCloseTo(o, 12);
  });
});

describe("overlay keyframe edits", () => {
  it("upserting at 2.02 changes the keyframe at 2.00 and keeps its time", () => {
    const record = rect({ keyframes: [key(1, 0), key(2, 0.5)] });
    const keys = upsertKeyframe(record, 2.02, { x: 0.9 }, makeId);
    expect(keys.map((k) => [k.id, k.time, k.x])).toEqual([
      ["kf_1", 1, 0],
      ["kf_2", 2, 0.9],
    ]);
    expect(record.keyframes![1]!.x).toBe(0.5);
  });

  it("upserting away from every keyframe adds one from the geometry there, sorted", () => {
    const record = rect({ keyframes: [key(1, 0), key(3, 1)] });
    const keys = upsertKeyframe(record, 2, { opacity: 0.2 }, makeId);
    expect(keys.map((k) => k.time)).toEqual([1, 2, 3]);
    expect(keys[1]).toMatchObject({ x: 0.5, opacity: 0.2, time: 2 });
    expect(upsertKeyframe(rect(), -1, {}, makeId)).toEqual([
      { id: expect.any(String), time: 0, x: 0.3, y: 0.3, w: 0.4, h: 0.3, opacity: 1 },
    ]);
  });

  it("overlayKeyframeAt finds the first keyframe within 0.03 s", () => {
    const record = rect({ keyframes: [key(1, 0), key(1.02, 0.5)] });
    expect(overlayKeyframeAt(record, 1.025)?.id).toBe("kf_1");
    expect(overlayKeyframeAt(record, 1.045)?.id).toBe("kf_1.02");
    expect(overlayKeyframeAt(record, 1.1)).toBeNull();
    expect(overlayKeyframeAt(rect(), 1)).toBeNull();
  });
});

describe("splitting, nudging and spans", () => {
  it("splitting at 2 s between keyframes at 1 s and 3 s meets at a keyframe of the value there", () => {
    const record = rect({ fadeIn: 0.3, fadeOut: 0.3, keyframes: [key(1, 0), key(3, 1)] });
    const { left, right } = splitOverlayAt(record, 2, "ovl_2", makeId);
    expect(left.keyframes!.map((k) => [k.time, k.x])).toEqual([
      [1, 0],
      [2, 0.5],
    ]);
    expect(right.keyframes!.map((k) => [k.time, k.x])).toEqual([
      [2, 0.5],
      [3, 1],
    ]);
    expect(left.keyframes![1]!.id).not.toBe(right.keyframes![0]!.id);
    expect([left.id, left.start, left.end, left.fadeIn, left.fadeOut]).toEqual([
      "ovl_1",
      0,
      2,
      0.3,
      0,
    ]);
    expect([right.id, right.start, right.end, right.fadeIn, right.fadeOut]).toEqual([
      "ovl_2",
      2,
      10,
      0,
      0.3,
    ]);
  });

  it("a keyframe exactly at the split is replaced on both sides", () => {
    const record = rect({ keyframes: [key(1, 0), key(2, 0.7), key(3, 1)] });
    const { left, right } = splitOverlayAt(record, 2, "ovl_2", makeId);
    expect(left.keyframes!.map((k) => k.time)).toEqual([1, 2]);
    expect(right.keyframes!.map((k) => k.time)).toEqual([2, 3]);
    expect([left.keyframes![1]!.id, right.keyframes![0]!.id]).not.toContain("kf_2");
  });

  it.each([
    { t: 0.2, can: false },
    { t: 0.2001, can: true },
    { t: 9.8, can: false },
    { t: 5, can: true },
  ])("canSplitOverlayAt($t) of 0..10 is $can", ({ t, can }) => {
    expect(canSplitOverlayAt(rect(), t)).toBe(can);
  });

  it.each([
    {
      what: "a rect stays inside",
      record: rect({ x: 0.5, w: 0.4 }),
      dx: 0.3,
      dy: -1,
      at: { x: 0.6, y: 0 },
    },
    {
      what: "text keeps its corner inside",
      record: rect({ type: "text", x: 0.9, y: 0.5, w: 0.4 }),
      dx: 0.3,
      dy: 0.1,
      at: { x: 1, y: 0.6 },
    },
    // Pointing up-left from (0.1, 0.1): the head lies at 0.05, so only 0.05 is left.
    {
      what: "an arrow pointing up-left",
      record: rect({ type: "arrow", x: 0.1, y: 0.1, w: -0.05, h: -0.05 }),
      dx: -0.2,
      dy: 0,
      at: { x: 0.05, y: 0.1 },
    },
    {
      what: "an arrow to the right edge",
      record: rect({ type: "arrow", x: 0.5, y: 0.5, w: 0.3, h: 0 }),
      dx: 0.5,
      dy: 0,
      at: { x: 0.7, y: 0.5 },
    },
  ])("nudgeOverlay: $what", ({ record, dx, dy, at }) => {
    const moved = nudgeOverlay(record, dx, dy);
    expect(moved.x).toBeCloseTo(at.x, 12);
    expect(moved.y).toBeCloseTo(at.y, 12);
  });

  it.each([
    { start: 8.5, end: 9.5, total: 10, copy: { start: 8.8, end: 9.8 } },
    { start: 2, end: 3, total: 10, copy: { start: 3, end: 4 } },
    { start: 9, end: 10, total: 10, copy: { start: 9, end: 10 } },
    { start: 4, end: 4, total: 10, copy: { start: 4, end: 4.2 } },
    // No edit length known: the source's end is the limit.
    { start: 1, end: 2, total: 0, copy: { start: 1, end: 2 } },
  ])("duplicateRange($start, $end, $total)", ({ start, end, total, copy }) => {
    const range = duplicateRange(start, end, total);
    expect(range.start).toBeCloseTo(copy.start, 12);
    expect(range.end).toBeCloseTo(copy.end, 12);
  });

  it.each([
    { fn: () => clampOverlayStart(5, 4), out: 3.8 },
    { fn: () => clampOverlayStart(-1, 4), out: 0 },
    { fn: () => clampOverlayStart(2, 0.1), out: 0 },
    { fn: () => clampOverlayStart(2, 4, 0.5), out: 2 },
    { fn: () => clampOverlayEnd(1, 2, 10), out: 2.2 },
    { fn: () => clampOverlayEnd(12, 2, 10), out: 10 },
    { fn: () => clampOverlayEnd(5, 2, 10), out: 5 },
  ])("clamps (%#)", ({ fn, out }) => {
    expect(fn()).toBeCloseTo(out, 12);
  });
});
