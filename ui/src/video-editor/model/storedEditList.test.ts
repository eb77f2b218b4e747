import { describe, expect, it } from "vitest";
import { renderedLength, type EditSegment } from "./editList";
import { MAX_RENDERED_LENGTH, limitEditList, readEditList } from "./storedEditList";

const play = (start: number, end: number, extra: Record<string, unknown> = {}) => ({
  kind: "play",
  start,
  end,
  ...extra,
});

describe("stored edit lists", () => {
  it.each([
    {
      what: "a list of each kind",
      stored: [
        play(0, 3),
        { kind: "hold", source: 3, duration: 2 },
        { kind: "card", cardId: "c", duration: 1 },
      ],
      read: [
        play(0, 3),
        { kind: "hold", source: 3, duration: 2 },
        { kind: "card", cardId: "c", duration: 1 },
      ],
    },
    { what: "speed 0", stored: [play(0, 4, { speed: 0 })], read: [play(0, 4)] },
    { what: "speed -2", stored: [play(0, 4, { speed: -2 })], read: [play(0, 4)] },
    { what: "speed 10", stored: [play(0, 4, { speed: 10 })], read: [play(0, 4, { speed: 4 })] },
    {
      what: "speed 0.1",
      stored: [play(0, 4, { speed: 0.1 })],
      read: [play(0, 4, { speed: 0.25 })],
    },
    { what: "speed as text", stored: [play(0, 4, { speed: "2" })], read: [play(0, 4)] },
    {
      what: "pitch flag other than false",
      stored: [play(0, 4, { preservePitch: "no" })],
      read: [play(0, 4)],
    },
    {
      what: "pitch false",
      stored: [play(0, 4, { preservePitch: false })],
      read: [play(0, 4, { preservePitch: false })],
    },
    {
      what: "a hold of 1e9 s",
      stored: [play(0, 2), { kind: "hold", source: 2, duration: 1e9 }],
      read: [play(0, 2), { kind: "hold", source: 2, duration: 3600 }],
    },
    {
      what: "a card of 1e9 s",
      stored: [{ kind: "card", cardId: "c", duration: 1e9 }, play(0, 2)],
      read: [{ kind: "card", cardId: "c", duration: 3600 }, play(0, 2)],
    },
    { what: "a negative start", stored: [play(-3, 2)], read: [play(0, 2)] },
    {
      what: "a negative hold frame",
      stored: [play(0, 2), { kind: "hold", source: -1, duration: 1 }],
      read: [play(0, 2), { kind: "hold", source: 0, duration: 1 }],
    },
    { what: "other members", stored: [play(0, 2, { label: "x" })], read: [play(0, 2)] },
    { what: "touching pieces", stored: [play(0, 2), play(2, 5)], read: [play(0, 5)] },
    // JSON writes NaN as null: such a segment lacks its number.
    {
      what: "a NaN start written as null",
      stored: [play(0, 2), { kind: "play", start: null, end: 5 }],
      read: null,
    },
    { what: "a start as text", stored: [play("0" as unknown as number, 5)], read: null },
    { what: "an unknown kind", stored: [play(0, 2), { kind: "pause", duration: 1 }], read: null },
    { what: "a kind in capitals", stored: [{ ...play(0, 2), kind: "Play" }], read: null },
    {
      what: "a card without its id",
      stored: [play(0, 2), { kind: "card", duration: 1 }],
      read: null,
    },
    { what: "a segment that is not an object", stored: [play(0, 2), 5], read: null },
    { what: "an empty list", stored: [], read: null },
    { what: "nothing to play", stored: [play(3, 3)], read: null },
    { what: "an object", stored: { kind: "play", start: 0, end: 2 }, read: null },
  ])("$what", ({ stored, read }) => {
    expect(readEditList(JSON.parse(JSON.stringify(stored)))).toEqual(read);
  });

  it("drops segments with numbers that are not finite, as only an in-memory list can have", () => {
    const list: EditSegment[] = [
      { kind: "play", start: 0, end: 2 },
      { kind: "play", start: NaN, end: 5 },
      { kind: "hold", source: 2, duration: Infinity },
      { kind: "play", start: 4, end: 6, speed: NaN },
      { kind: "card", cardId: "c", duration: -Infinity },
    ];
    expect(limitEditList(list)).toEqual([play(0, 2), play(4, 6)]);
  });

  it.each([
    {
      what: "slow play of a long recording",
      list: [play(0, 20 * 3600, { speed: 0.25 })],
      last: play(0, 6 * 3600, { speed: 0.25 }),
      count: 1,
    },
    {
      what: "many hour-long holds",
      list: Array.from({ length: 30 }, (_, i) => [
        play(i, i + 1),
        { kind: "hold", source: i + 1, duration: 1e9 },
      ]).flat(),
      // 23 pairs of 3601 s, then a second of play and what is left of the day.
      last: { kind: "hold", source: 24, duration: 86400 - 23 * 3601 - 1 },
      count: 48,
    },
  ])("caps the rendered length at 24 h, cutting off the end: $what", ({ list, last, count }) => {
    const read = readEditList(list)!;
    expect(renderedLength(read)).toBeCloseTo(MAX_RENDERED_LENGTH, 6);
    expect(read).toHaveLength(count);
    const end = read[read.length - 1] as unknown as Record<string, number>;
    for (const [key, value] of Object.entries(last)) {
      if (typeof value === "number") expect(end[key], key).toBeCloseTo(value, 6);
    }
  });

  it("leaves a list within the limits as it is", () => {
    const list: EditSegment[] = [
      { kind: "play", start: 0, end: 3, speed: 2, preservePitch: false },
      { kind: "hold", source: 3, duration: 3600 },
      { kind: "card", cardId: "c", duration: 3 },
      { kind: "play", start: 5, end: 9 },
    ];
    expect(limitEditList(list)).toEqual(list);
  });
});
