import { describe, expect, it } from "vitest";
import { panTranslate, WheelStepper, zoomAtPoint, zoomSteps, type Point } from "./zoomAtPoint";

// A 400 × 300 view laid out with its centre at (500, 400): its on-screen box at scale s and
// translation t, and the unzoomed offset from the centre of the point under (px, py).
const CENTRE = { x: 500, y: 400 };
const boxAt = (s: number, t: Point) => ({
  left: CENTRE.x + s * t.x - 200 * s,
  top: CENTRE.y + s * t.y - 150 * s,
  width: 400 * s,
  height: 300 * s,
});
const under = (px: number, py: number, s: number, t: Point) => ({
  x: (px - CENTRE.x) / s - t.x,
  y: (py - CENTRE.y) / s - t.y,
});

describe("zoomAtPoint", () => {
  it.each([
    { what: "no pan, zoom in", s: 1, t: { x: 0, y: 0 }, dir: 1, p: [650, 300], s2: 1.1 },
    { what: "no pan, zoom out", s: 2, t: { x: 0, y: 0 }, dir: -1, p: [420, 520], s2: 1.9 },
    { what: "after a 200 px pan", s: 1, t: { x: 200, y: 0 }, dir: 1, p: [750, 400], s2: 1.1 },
    { what: "panned and zoomed", s: 2.5, t: { x: -40, y: 30 }, dir: 1, p: [300, 610], s2: 2.6 },
  ])("keeps the point under the pointer: $what", ({ s, t, dir, p, s2 }) => {
    const [px, py] = p as [number, number];
    const before = under(px, py, s, t);
    const next = zoomAtPoint(px, py, dir, boxAt(s, t), s, t);
    expect(next.scale).toBeCloseTo(s2, 9);
    const after = under(px, py, next.scale, next.translate);
    expect(after.x).toBeCloseTo(before.x, 6);
    expect(after.y).toBeCloseTo(before.y, 6);
  });

  it.each([
    { what: "at 5× towards zoom-in", s: 5, dir: 1 },
    { what: "at 0.1× towards zoom-out", s: 0.1, dir: -1 },
    { what: "a horizontal wheel", s: 1.3, dir: 0 },
  ])("changes nothing $what", ({ s, dir }) => {
    const t = { x: 12, y: -7 };
    expect(zoomAtPoint(640, 330, dir, boxAt(s, t), s, t)).toEqual({ scale: s, translate: t });
  });

  it("lands on whole tenths however many steps are taken", () => {
    const t = { x: 0, y: 0 };
    const zoom = zoomSteps(500, 400, 10, boxAt(1, t), 1, t);
    expect(zoom.scale).toBe(2);
  });

  it("changes only the scale, clamped, without a container", () => {
    const t = { x: 3, y: 4 };
    expect(zoomAtPoint(10, 10, 1, null, 1, t)).toEqual({ scale: 1.1, translate: t });
    expect(zoomAtPoint(10, 10, 1, null, 4.95, t).scale).toBe(5);
    expect(zoomAtPoint(10, 10, -1, null, 0.15, t).scale).toBe(0.1);
  });
});

describe("zoomSteps", () => {
  it("keeps the point under the pointer over several steps, stopping at the limit", () => {
    const t = { x: 30, y: -20 };
    const before = under(580, 350, 4.7, t);
    const next = zoomSteps(580, 350, 6, boxAt(4.7, t), 4.7, t);
    expect(next.scale).toBe(5);
    const after = under(580, 350, next.scale, next.translate);
    expect(after.x).toBeCloseTo(before.x, 6);
    expect(after.y).toBeCloseTo(before.y, 6);
  });
});

describe("panTranslate", () => {
  it.each([
    { s: 1, d: [40, -10], want: { x: 50, y: 10 } },
    { s: 2, d: [40, -10], want: { x: 30, y: 15 } },
    { s: 0.5, d: [40, -10], want: { x: 90, y: 0 } },
  ])("at zoom $s keeps the grabbed point under the pointer", ({ s, d, want }) => {
    const start = { x: 10, y: 20 };
    const [dx, dy] = d as [number, number];
    const t = panTranslate(start, dx, dy, s);
    expect(t).toEqual(want);
    // On screen the picture moved exactly as far as the pointer.
    expect(s * (t.x - start.x)).toBeCloseTo(dx, 9);
    expect(s * (t.y - start.y)).toBeCloseTo(dy, 9);
  });
});

describe("WheelStepper", () => {
  const run = (events: [number, number][]) => {
    const stepper = new WheelStepper();
    return events.map(([delta, mode]) => stepper.push(delta, mode));
  };

  it.each([
    { what: "a mouse notch in pixels", events: [[-100, 0]], want: [1] },
    {
      what: "a WebKitGTK notch",
      events: [
        [-86, 0],
        [86, 0],
        [-86, 0],
      ],
      want: [1, -1, 1],
    },
    { what: "a larger notch", events: [[120, 0]], want: [-1] },
    { what: "a notch away from the user", events: [[100, 0]], want: [-1] },
    { what: "three lines", events: [[-3, 1]], want: [1] },
    { what: "one page", events: [[1, 2]], want: [-1] },
    { what: "two notches at once", events: [[-200, 0]], want: [2] },
    { what: "a horizontal turn", events: [[0, 0]], want: [0] },
  ] as { what: string; events: [number, number][]; want: number[] }[])(
    "steps once per notch: $what",
    ({ events, want }) => expect(run(events)).toEqual(want),
  );

  it("adds up a touchpad flick of many small deltas", () => {
    const flick = Array.from({ length: 60 }, () => [-5, 0] as [number, number]);
    const steps = run(flick);
    expect(steps.reduce((a, b) => a + b, 0)).toBe(3);
    expect(Math.max(...steps)).toBe(1);
  });

  it("forgets what was left over when the direction turns", () => {
    expect(
      run([
        [-45, 0],
        [10, 0],
        [-45, 0],
        [-45, 0],
      ]),
    ).toEqual([0, 0, 0, 0]);
  });
});
