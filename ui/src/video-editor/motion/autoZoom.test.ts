import { describe, expect, it } from "vitest";
import type { EditSegment } from "../model/editList";
import { indexTracking } from "../tracking/trackingEvents";
import { planAutoZoom } from "./autoZoom";
import { makeKeyframe } from "../model/zoomKeyframes";

// Screen pixels are frame thousandths.
const CONTEXT = { offsetX: 0, offsetY: 0, width: 1000, height: 1000 };
const WHOLE: EditSegment[] = [{ kind: "play", start: 0, end: 60 }];
const move = (s: number, x: number, y: number) => ({ type: "move", timestamp: s * 1000, x, y });
const press = (s: number) => ({ type: "click", timestamp: s * 1000, pressed: true });
const release = (s: number) => ({ type: "click", timestamp: s * 1000 + 80, pressed: false });
const keyDown = (s: number) => ({ type: "key", timestamp: s * 1000, key: "a", pressed: true });
/** A click at `s` seconds with the cursor moved to (x, y) just before it. */
const clickAt = (s: number, x: number, y: number) => [move(s - 0.05, x, y), press(s), release(s)];

const plan = (events: unknown[], editList = WHOLE, range?: { start: number; end: number }) =>
  planAutoZoom({ tracking: indexTracking(events), editList, context: CONTEXT, range });

describe("planAutoZoom", () => {
  it("makes one keyframe of clicks close in time and place, at the last click's point", () => {
    const planned = plan([
      ...clickAt(1, 400, 400),
      ...clickAt(1.5, 450, 420),
      ...clickAt(2.2, 480, 460),
    ]);
    expect(planned).toEqual([
      {
        time: 1,
        x: 0.48,
        y: 0.46,
        scale: 2.5,
        duration: expect.closeTo(1.6, 12),
        easeIn: 0.3,
        easeOut: 0.35,
      },
    ]);
  });

  it("starts another keyframe 2 s later and bridges a short return to the full frame", () => {
    const planned = plan([
      ...clickAt(1, 400, 400),
      ...clickAt(2.2, 450, 450),
      ...clickAt(4.2, 460, 460),
    ])!;
    expect(planned.map((k) => k.time)).toEqual([1, 4.2]);
    // The first ends its ramp out at 2.95; the second's ramp in starts at 3.9.
    expect(planned[0]!.easeOut).toBeCloseTo(0.35 + 0.95, 12);
    expect(planned[1]!.easeOut).toBe(0.35);
  });

  it.each([
    { what: "far apart in place", second: [1.2, 800, 800], groups: 2 },
    { what: "1.5 s apart", second: [2.5, 410, 410], groups: 2 },
    { what: "close", second: [1.2, 410, 410], groups: 1 },
  ] as const)("groups two clicks only when both are close: $what", ({ second, groups }) => {
    const [s, x, y] = second;
    expect(plan([...clickAt(1, 400, 400), ...clickAt(s, x, y)])).toHaveLength(groups);
  });

  it("zooms less into a chain of clicks spread over the frame", () => {
    const chain = [0, 1, 2, 3, 4].flatMap((i) =>
      clickAt(1 + i * 0.3, 200 + i * 100, 200 + i * 100),
    );
    // Five clicks over a box of 0.4 x 0.4: 1.5 + log10(5 / 0.16) / 2.
    expect(plan(chain)![0]!.scale).toBeCloseTo(1.5 + Math.log10(5 / 0.16) / 2, 12);
  });

  it("places a click at the latest move before it, past the keys typed since", () => {
    const events = [
      move(0.5, 100, 100),
      move(0.9, 700, 300),
      keyDown(0.95),
      keyDown(0.97),
      press(1),
    ];
    expect(plan(events)![0]).toMatchObject({ x: 0.7, y: 0.3 });
  });

  it("maps clicks through the edit and skips those cut out or outside the range", () => {
    const cut: EditSegment[] = [
      { kind: "play", start: 0, end: 2 },
      { kind: "play", start: 5, end: 20 },
    ];
    const events = [...clickAt(1, 100, 100), ...clickAt(3, 500, 500), ...clickAt(9, 900, 900)];
    expect(plan(events, cut)!.map((k) => k.time)).toEqual([1, 6]);
    expect(plan(events, cut, { start: 5, end: 7 })!.map((k) => k.time)).toEqual([6]);
  });

  it("adds a keyframe for a burst of three or more presses after the clicks' ones", () => {
    const typing = [
      move(4.9, 300, 600),
      keyDown(5),
      keyDown(5.3),
      keyDown(5.6),
      keyDown(8),
      keyDown(8.5),
    ];
    const planned = plan([...clickAt(1, 400, 400), ...typing])!;
    expect(planned).toHaveLength(2);
    expect(planned[1]).toEqual({
      time: 5,
      x: 0.3,
      y: 0.6,
      scale: 2,
      duration: expect.closeTo(1, 12),
      easeIn: 0.3,
      easeOut: 0.35,
    });
  });

  it.each([
    {
      what: "no clicks but much typing",
      events: [move(0, 1, 1), ...[1, 1.2, 1.4, 1.6].map(keyDown)],
    },
    { what: "a click before any move", events: [press(1), move(2, 1, 1)] },
    { what: "no events", events: [] },
  ])("changes nothing with $what", ({ events }) => {
    expect(plan(events)).toBeNull();
  });
});

describe("makeKeyframe", () => {
  it.each([
    { given: { scale: 8 }, stored: { scale: 5 } },
    { given: { scale: 1 }, stored: { scale: 1.2 } },
    { given: { x: -1, y: 2 }, stored: { x: 0, y: 1 } },
    { given: {}, stored: { scale: 2, duration: 0.8, easeIn: 0.2, easeOut: 0.25 } },
  ])("stores $given as $stored, with a new id", ({ given, stored }) => {
    const k = makeKeyframe({ time: 3, x: 0.5, y: 0.5, ...given });
    expect(k).toMatchObject(stored);
    expect(k.id).toMatch(/^[0-9a-z]{1,7}$/);
  });
});
