import { describe, expect, it } from "vitest";
import type { CaptureContext } from "./coordinates";
import { catmullRom, cursorAt, findMoveNeighbours, isClickingAt } from "./cursorPath";
import { indexTracking } from "./trackingEvents";

// Screen pixels equal frame thousandths: a move at (100, 300) is the point (0.1, 0.3).
const CONTEXT: CaptureContext = { offsetX: 0, offsetY: 0, width: 1000, height: 1000 };
const move = (timestamp: number, x: number, y: number, cursorStyle?: string) => ({
  type: "move",
  timestamp,
  x,
  y,
  ...(cursorStyle ? { cursorStyle } : {}),
});
const key = (timestamp: number, name = "a") => ({
  type: "key",
  timestamp,
  key: name,
  pressed: true,
});
const click = (timestamp: number, pressed = true) => ({ type: "click", timestamp, pressed });

describe("cursorAt", () => {
  const tracking = indexTracking([
    move(0, 100, 300),
    move(100, 500, 500, "text"),
    move(200, 900, 400),
  ]);
  // Between the first two moves the spline's first point repeats the first move.
  const between = (u: number) => ({
    x: catmullRom(0.1, 0.1, 0.5, 0.9, u),
    y: catmullRom(0.3, 0.3, 0.5, 0.4, u),
  });

  it.each([
    { t: -50, point: { x: 0.1, y: 0.3 }, style: "default" },
    { t: 0, point: { x: 0.1, y: 0.3 }, style: "default" },
    { t: 50, point: between(0.5), style: "default" },
    { t: 100, point: { x: 0.5, y: 0.5 }, style: "text" },
    { t: 200, point: { x: 0.9, y: 0.4 }, style: "default" },
    { t: 250, point: { x: 0.9, y: 0.4 }, style: "default" },
  ])("at $t ms is at $point.x, $point.y with the $style cursor", ({ t, point, style }) => {
    const sample = cursorAt(tracking, t, CONTEXT);
    expect(sample.point!.x).toBeCloseTo(point.x, 12);
    expect(sample.point!.y).toBeCloseTo(point.y, 12);
    expect(sample.style).toBe(style);
  });

  it("passes through both ends of a segment and lies strictly between them halfway", () => {
    const half = between(0.5);
    expect(half.x).toBeGreaterThan(0.1);
    expect(half.x).toBeLessThan(0.5);
  });

  it("keeps an overshooting spline inside the frame", () => {
    const edge = indexTracking([move(0, 0, 0), move(100, 1000, 0), move(200, 0, 0)]);
    for (let t = 0; t <= 200; t += 10) {
      const { point } = cursorAt(edge, t, CONTEXT);
      expect(point!.x).toBeGreaterThanOrEqual(0);
      expect(point!.x).toBeLessThanOrEqual(1);
    }
  });

  it("with a single move has no position before it and that move's after it", () => {
    const one = indexTracking([move(500, 250, 750)]);
    expect(cursorAt(one, 499, CONTEXT).point).toBeNull();
    expect(cursorAt(one, 900, CONTEXT).point).toEqual({ x: 0.25, y: 0.75 });
  });
});

describe("findMoveNeighbours", () => {
  it("gives the latest move at or before the time even after other events", () => {
    // Halving over all the events would meet P (index 3) and step past Q (index 4).
    const events = [
      move(0, 0, 0),
      move(10, 0, 0),
      move(20, 0, 0),
      move(30, 300, 300),
      move(40, 400, 400),
      key(50),
      key(60),
      move(100, 900, 900),
    ];
    const { before, after } = findMoveNeighbours(indexTracking(events).moves, 70);
    expect(before).toMatchObject({ timestamp: 40, x: 400 });
    expect(after).toMatchObject({ timestamp: 100, x: 900 });
  });

  it.each([
    { t: -1, before: null, after: 0 },
    { t: 0, before: 0, after: 100 },
    { t: 150, before: 100, after: null },
  ])("at $t ms: before $before, after $after", ({ t, before, after }) => {
    const moves = indexTracking([move(0, 0, 0), move(100, 1, 1)]).moves;
    const found = findMoveNeighbours(moves, t);
    expect(found.before?.timestamp ?? null).toBe(before);
    expect(found.after?.timestamp ?? null).toBe(after);
  });
});

describe("isClickingAt", () => {
  const { presses } = indexTracking([
    move(0, 0, 0),
    click(2000),
    click(2080, false),
    move(3000, 0, 0),
  ]);

  it.each([
    { t: 1849, clicking: false },
    { t: 1850, clicking: true },
    { t: 2000, clicking: true },
    { t: 2150, clicking: true },
    { t: 2151, clicking: false },
  ])("a press at 2000 ms shows at $t ms: $clicking", ({ t, clicking }) => {
    expect(isClickingAt(presses, t, 150)).toBe(clicking);
  });

  it("does not count a release", () => {
    const released = indexTracking([click(2000, false)]).presses;
    expect(isClickingAt(released, 2000, 150)).toBe(false);
  });
});

describe("indexTracking", () => {
  it("takes only events with what their lookups need, and puts them in time order", () => {
    const tracking = indexTracking([
      null,
      "move",
      { type: "move", timestamp: "5", x: 1, y: 1 },
      { type: "move", timestamp: 7, x: 1 },
      { type: "scroll", timestamp: 8 },
      { type: "key", timestamp: 9, key: "", pressed: true },
      move(300, 3, 3),
      move(100, 1, 1),
      click(50, false),
      click(60),
      key(40, "b"),
    ]);
    expect(tracking.moves.map((m) => m.timestamp)).toEqual([100, 300]);
    expect(tracking.presses.map((p) => p.timestamp)).toEqual([60]);
    expect(tracking.keys.map((k) => k.key)).toEqual(["b"]);
  });
});
