import { describe, expect, it } from "vitest";
import type { ZoomKeyframe } from "../model/sessionRecords";
import { cursorSpring, springStep, ZOOM_SPRING } from "./springs";
import { applyDeadZone, easeInOutQuart, followCursor, NO_ZOOM, zoomAtTime } from "./zoom";

const DZ = { radius: 0.15, falloff: 0.1 };
const keyframe = (fields: Partial<ZoomKeyframe>): ZoomKeyframe => ({
  id: "k",
  time: 5,
  x: 0.2,
  y: 0.3,
  scale: 2,
  duration: 1,
  easeIn: 0.5,
  easeOut: 0.5,
  ...fields,
});

describe("easeInOutQuart", () => {
  it.each([
    [-1, 0],
    [0, 0],
    [0.25, 0.03125],
    [0.5, 0.5],
    [0.75, 0.96875],
    [1, 1],
    [2, 1],
  ])("at %f is %f", (t, eased) => {
    expect(easeInOutQuart(t)).toBeCloseTo(eased, 12);
  });
});

describe("dead zone and follow", () => {
  it.each([
    { what: "inside the radius", v: { x: 0.1, y: 0 }, out: { x: 0, y: 0 } },
    { what: "on the radius", v: { x: 0, y: 0.15 }, out: { x: 0, y: 0 } },
    // Halfway through the falloff the smoothstep is 0.5 of the 0.05 beyond the radius.
    { what: "in the falloff", v: { x: 0.2, y: 0 }, out: { x: 0.025, y: 0 } },
    { what: "at the falloff's end", v: { x: 0, y: -0.25 }, out: { x: 0, y: -0.1 } },
    { what: "beyond it", v: { x: 0.3, y: 0 }, out: { x: 0.15, y: 0 } },
  ])("applyDeadZone keeps what lies beyond: $what", ({ v, out }) => {
    const got = applyDeadZone(v, DZ);
    expect(got.x).toBeCloseTo(out.x, 12);
    expect(got.y).toBeCloseTo(out.y, 12);
  });

  it.each([
    { cursor: { x: 0.6, y: 0.5 }, focus: { x: 0.5, y: 0.5 } },
    { cursor: { x: 0.8, y: 0.5 }, focus: { x: 0.59, y: 0.5 } },
    { cursor: { x: 0.5, y: 0.2 }, focus: { x: 0.5, y: 0.41 } },
  ])("followCursor from (0.5, 0.5) towards $cursor reaches $focus", ({ cursor, focus }) => {
    const got = followCursor({ x: 0.5, y: 0.5 }, cursor, 0.6, DZ);
    expect(got.x).toBeCloseTo(focus.x, 12);
    expect(got.y).toBeCloseTo(focus.y, 12);
  });

  it("keeps the followed focus inside the frame", () => {
    expect(followCursor({ x: 0.95, y: 0.05 }, { x: 9, y: -9 }, 1, DZ)).toEqual({ x: 1, y: 0 });
  });
});

describe("zoomAtTime", () => {
  const one = [keyframe({})];

  it.each([
    { t: 4.4, zoom: NO_ZOOM },
    { t: 4.75, zoom: { scale: 1.5, offsetX: 0.35, offsetY: 0.4 } },
    { t: 5, zoom: { scale: 2, offsetX: 0.2, offsetY: 0.3 } },
    { t: 6, zoom: { scale: 2, offsetX: 0.2, offsetY: 0.3 } },
    { t: 6.25, zoom: { scale: 1.5, offsetX: 0.35, offsetY: 0.4 } },
    { t: 6.5, zoom: NO_ZOOM },
    { t: 9, zoom: NO_ZOOM },
  ])("one keyframe at 5 s, at $t s: $zoom.scale", ({ t, zoom }) => {
    // The cursor on the focus point: the hold does not move.
    const got = zoomAtTime(t, one, 0.2, 0.3, DZ, 0.6);
    expect(got.scale).toBeCloseTo(zoom.scale, 12);
    expect(got.offsetX).toBeCloseTo(zoom.offsetX, 12);
    expect(got.offsetY).toBeCloseTo(zoom.offsetY, 12);
  });

  it("follows the cursor during the hold only", () => {
    expect(zoomAtTime(5.5, one, 0.2, 0.8, DZ, 0.6)).toEqual({
      scale: 2,
      offsetX: 0.2,
      offsetY: expect.closeTo(0.3 + 0.35 * 0.6, 12),
    });
    expect(zoomAtTime(4.75, one, 0.2, 0.8, DZ, 0.6).offsetY).toBeCloseTo(0.4, 12);
  });

  it("blends straight from one keyframe to the next when their ramps overlap", () => {
    const a = keyframe({ time: 5, duration: 1, easeOut: 0.5, scale: 2, x: 0.2, y: 0.3 });
    const b = keyframe({ id: "b", time: 6.6, easeIn: 0.4, scale: 3, x: 0.7, y: 0.6 });
    const scales: number[] = [];
    for (let t = 6; t <= 6.6; t += 0.01) scales.push(zoomAtTime(t, [a, b], 0.5, 0.5, DZ).scale);
    expect(Math.min(...scales)).toBeGreaterThanOrEqual(2);
    expect(zoomAtTime(6.3, [a, b], 0.5, 0.5, DZ)).toEqual({
      scale: 2.5,
      offsetX: expect.closeTo(0.45, 12),
      offsetY: expect.closeTo(0.45, 12),
    });
    expect(zoomAtTime(6.6, [a, b], 0.7, 0.6, DZ)).toEqual({ scale: 3, offsetX: 0.7, offsetY: 0.6 });
  });

  it("without keyframes is no zoom", () => {
    expect(zoomAtTime(1, [], 0.9, 0.9, DZ)).toEqual(NO_ZOOM);
  });
});

describe("springStep", () => {
  it("takes one semi-implicit Euler step: the new velocity moves the value", () => {
    expect(springStep(0, 1, 0, ZOOM_SPRING, 0.1)).toEqual({
      velocity: expect.closeTo(17, 12),
      value: expect.closeTo(1.7, 12),
    });
  });

  it.each([
    { what: "zoom spring", config: ZOOM_SPRING },
    { what: "cursor spring at 0.35", config: cursorSpring(0.35) },
  ])("the $what settles on its target at display rate", ({ config }) => {
    let state = { value: 1, velocity: 0 };
    for (let i = 0; i < 120; i++)
      state = springStep(state.value, 2.5, state.velocity, config, 1 / 60);
    expect(state.value).toBeCloseTo(2.5, 3);
  });

  it("gives the cursor spring stiffness 295 and damping about 31 at smoothing 0.35", () => {
    const spring = cursorSpring(0.35);
    expect(spring.stiffness).toBeCloseTo(295, 12);
    expect(spring.damping).toBeCloseTo(31.0, 1);
  });
});
