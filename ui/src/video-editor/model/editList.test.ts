import { describe, expect, it } from "vitest";
import {
  EDIT_EPSILON,
  cardAtTimeline,
  cutRange,
  insertCard,
  insertHold,
  mapTimeAfterCut,
  mapTimeAfterInsert,
  normalizeEditList,
  outputAtRendered,
  renderedLength,
  segmentAt,
  segmentLength,
  segmentSpeed,
  setSpeedInRange,
  sliceEditList,
  sourceAtTimeline,
  timelineAtSource,
  timelineLength,
  type EditSegment,
} from "./editList";
import { seededRandom, seeds, type Random } from "../../testing/seededRandom";
import { wouldJoin } from "../testing/editorFixture";

const play = (start: number, end: number, extra: Partial<EditSegment> = {}): EditSegment =>
  ({ kind: "play", start, end, ...extra }) as EditSegment;
const hold = (source: number, duration: number): EditSegment => ({
  kind: "hold",
  source,
  duration,
});
const card = (cardId: string, duration: number): EditSegment => ({
  kind: "card",
  cardId,
  duration,
});
const CUT = [play(0, 2), play(5, 8)];
const WHOLE = [play(0, 10)];
const SPED = [play(0, 2), play(2, 4, { speed: 2 }), play(4, 10)];

/** Lists compared with the rounding of sums left out. */
function expectList(actual: EditSegment[], expected: EditSegment[]) {
  expect(actual.map((s) => s.kind)).toEqual(expected.map((s) => s.kind));
  actual.forEach((segment, i) => {
    const want = expected[i]! as Record<string, unknown>;
    for (const [key, value] of Object.entries(segment)) {
      if (typeof value === "number") expect(value, key).toBeCloseTo(want[key] as number, 9);
      else expect(value, key).toEqual(want[key]);
    }
    expect(Object.keys(segment).sort()).toEqual(Object.keys(want).sort());
  });
}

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

describe("edit list operations", () => {
  it.each([
    { what: "cut 1..3", list: WHOLE, a: 1, b: 3, out: [play(0, 1), play(3, 10)] },
    { what: "cut given backwards", list: WHOLE, a: 3, b: 1, out: [play(0, 1), play(3, 10)] },
    { what: "cut past the end", list: WHOLE, a: 8, b: 20, out: [play(0, 8)] },
    { what: "cut before the start", list: WHOLE, a: -5, b: 2, out: [play(2, 10)] },
    { what: "an empty cut", list: WHOLE, a: 4, b: 4.00005, out: WHOLE },
    {
      what: "cut across a hold",
      list: [play(0, 4), hold(4, 3), play(4, 10)],
      a: 3,
      b: 8,
      out: [play(0, 3), play(5, 10)],
    },
    {
      what: "cut keeps speed and pitch of the pieces",
      list: [play(0, 4, { speed: 2, preservePitch: false })],
      a: 1,
      b: 2,
      out: [
        play(0, 1, { speed: 2, preservePitch: false }),
        play(2, 4, { speed: 2, preservePitch: false }),
      ],
    },
  ])("cutRange: $what", ({ list, a, b, out }) => {
    expectList(cutRange(list, a, b), out);
  });

  it.each([
    { what: "freeze at 4", list: WHOLE, t: 4, d: 3, out: [play(0, 4), hold(4, 3), play(4, 10)] },
    { what: "freeze at 0", list: WHOLE, t: 0, d: 1, out: [hold(0, 1), play(0, 10)] },
    { what: "freeze past the end", list: WHOLE, t: 12, d: 1, out: [play(0, 10), hold(10, 1)] },
    { what: "freeze of nothing", list: WHOLE, t: 4, d: 0.00005, out: WHOLE },
    {
      what: "freeze inside a card shows the frame before it",
      list: [play(0, 4), card("c", 3)],
      t: 5,
      d: 1,
      out: [play(0, 4), card("c", 1), hold(4, 1), card("c", 2)],
    },
  ])("insertHold: $what", ({ list, t, d, out }) => {
    expectList(insertHold(list, t, d), out);
  });

  it("insertCard puts the card in at the time, clamped to the edit", () => {
    expectList(insertCard(WHOLE, 3, 2, "c1"), [play(0, 3), card("c1", 2), play(3, 10)]);
    expectList(insertCard(WHOLE, -1, 2, "c1"), [card("c1", 2), play(0, 10)]);
  });

  it.each([
    { what: "speed 2 on 2..4", speed: 2, pitch: true, list: WHOLE, out: SPED },
    { what: "back to 1 merges", speed: 1, pitch: true, list: SPED, out: WHOLE },
    {
      what: "back to 1 without pitch keeps three",
      speed: 1,
      pitch: false,
      list: SPED,
      out: [play(0, 2), play(2, 4, { preservePitch: false }), play(4, 10)],
    },
    { what: "speed 0 counts as 1", speed: 0, pitch: true, list: SPED, out: WHOLE },
    {
      what: "holds in the range stay",
      speed: 2,
      pitch: true,
      // Output 2..4 is the last second of the first play segment and the hold.
      list: [play(0, 3), hold(3, 1), play(3, 10)],
      out: [play(0, 2), play(2, 3, { speed: 2 }), hold(3, 1), play(3, 10)],
    },
  ])("setSpeedInRange: $what", ({ list, speed, pitch, out }) => {
    expectList(setSpeedInRange(list, 2, 4, speed, pitch), out);
  });

  it("sliceEditList copies only the members of the axes", () => {
    const list = [play(0, 4, { speed: 1 }), hold(4, 2), card("c", 2)] as EditSegment[];
    (list[0] as Record<string, unknown>).extra = "x";
    expectList(sliceEditList(list, 3, 7), [play(3, 4), hold(4, 2), card("c", 1)]);
  });

  it.each([
    { t: 0.5, a: 1, b: 3, out: 0.5 },
    { t: 1.00005, a: 1, b: 3, out: 1.00005 },
    { t: 2, a: 1, b: 3, out: null },
    { t: 2.99995, a: 1, b: 3, out: 0.99995 },
    { t: 6, a: 3, b: 1, out: 4 },
  ])("mapTimeAfterCut($t, $a, $b) = $out", ({ t, a, b, out }) => {
    const mapped = mapTimeAfterCut(t, a, b);
    if (out === null) expect(mapped).toBeNull();
    else expect(mapped).toBeCloseTo(out, 9);
  });

  it.each([
    { t: 4, out: 4 },
    { t: 4.00005, out: 4.00005 },
    { t: 4.001, out: 7.001 },
    { t: 1, out: 1 },
  ])("mapTimeAfterInsert($t, 4, 3) = $out", ({ t, out }) => {
    expect(mapTimeAfterInsert(t, 4, 3)).toBeCloseTo(out, 9);
  });

  it.each([
    { list: SPED, r: 0, out: 0 },
    { list: SPED, r: 1.5, out: 1.5 },
    { list: SPED, r: 2.5, out: 3 },
    { list: SPED, r: 3, out: 4 },
    { list: SPED, r: 9, out: 10 },
    { list: SPED, r: 12, out: 13 },
    { list: [play(0, 2), hold(2, 3), play(2, 4)], r: 4, out: 4 },
    { list: [], r: 4, out: 0 },
  ])("outputAtRendered($r) = $out", ({ list, r, out }) => {
    expect(outputAtRendered(list, r)).toBeCloseTo(out, 9);
  });

  it("renderedLength counts play segments at their speed, holds and cards whole", () => {
    expect(renderedLength(SPED)).toBe(9);
    expect(renderedLength([play(0, 3, { speed: 0.5 }), hold(1, 2), card("c", 1)])).toBe(9);
  });

  it("cardAtTimeline and segmentAt follow the boundary rule", () => {
    const list = [play(0, 4), card("c", 3), play(4, 6)];
    expect(cardAtTimeline(list, 3.99995)).toEqual({
      seg: list[1],
      start: 4,
      local: expect.closeTo(-0.00005, 9),
    });
    expect(cardAtTimeline(list, 5)).toEqual({ seg: list[1], start: 4, local: 1 });
    expect(cardAtTimeline(list, 7)).toBeNull();
    expect(segmentAt(list, 7)).toEqual({ segment: list[2], index: 2, start: 7 });
    expect(segmentAt(list, 99)?.index).toBe(2);
    expect(segmentAt([], 1)).toBeNull();
  });
});

/** A list as the editor makes them: play source ranges ascending, holds and cards between. */
function randomList(rng: Random): EditSegment[] {
  const list: EditSegment[] = [];
  let source = rng.between(0, 2);
  for (let n = rng.int(1, 9); n > 0; n--) {
    const roll = rng.next();
    // Tiny pieces and exact joints are where normalising has work to do.
    const length = rng.pick([0.00005, 0.05, rng.between(0.1, 5)]);
    if (roll < 0.6) {
      const start = rng.next() < 0.5 ? source : source + rng.between(0, 2);
      const extra: Partial<EditSegment> = {};
      if (rng.next() < 0.4) (extra as { speed: number }).speed = rng.pick([0.5, 2, 1.5, 1]);
      if (rng.next() < 0.2) (extra as { preservePitch: boolean }).preservePitch = false;
      list.push(play(start, start + length, extra));
      source = start + length;
    } else if (roll < 0.8) {
      list.push(hold(source, length));
    } else {
      list.push(card(`c${n}`, length));
    }
  }
  return list;
}

describe("edit list properties (seeded)", () => {
  it("a normalised list has no empty segment and no neighbours that would join", () => {
    for (const seed of seeds(300)) {
      const list = normalizeEditList(randomList(seededRandom(seed)));
      for (const [i, segment] of list.entries()) {
        expect(segmentLength(segment), `seed ${seed}`).toBeGreaterThan(EDIT_EPSILON);
        expect(wouldJoin(segment, list[i + 1]), `seed ${seed}`).toBe(false);
      }
      expect(timelineLength(normalizeEditList(list)), `seed ${seed}`).toBe(timelineLength(list));
    }
  });

  it("inside play segments, timelineAtSource undoes sourceAtTimeline", () => {
    for (const seed of seeds(300)) {
      const rng = seededRandom(seed);
      const list = normalizeEditList(randomList(rng));
      let start = 0;
      for (const segment of list) {
        const length = segmentLength(segment);
        if (segment.kind === "play" && length > 4 * EDIT_EPSILON) {
          const t = start + 2 * EDIT_EPSILON + rng.next() * (length - 4 * EDIT_EPSILON);
          const found = sourceAtTimeline(list, t);
          expect(found.frozen, `seed ${seed}`).toBe(false);
          expect(timelineAtSource(list, found.source), `seed ${seed} t ${t}`).toBeCloseTo(t, 9);
        }
        start += length;
      }
    }
  });

  it("rendered time runs through each segment at its pace and back to output time", () => {
    for (const seed of seeds(300)) {
      const list = normalizeEditList(randomList(seededRandom(seed)));
      let rendered = 0;
      let output = 0;
      for (const segment of list) {
        const pace = segment.kind === "play" ? segmentSpeed(segment) : 1;
        const length = segmentLength(segment);
        // Halfway through the segment in rendered time is halfway through it in output time.
        const half = outputAtRendered(list, rendered + length / pace / 2);
        expect(half, `seed ${seed}`).toBeCloseTo(output + length / 2, 9);
        rendered += length / pace;
        output += length;
      }
      expect(renderedLength(list), `seed ${seed}`).toBeCloseTo(rendered, 9);
      if (list.length > 0) {
        expect(outputAtRendered(list, rendered), `seed ${seed}`).toBeCloseTo(output, 9);
      }
    }
  });
});
