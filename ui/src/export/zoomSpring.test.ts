import { describe, expect, it } from "vitest";
import { createZoomSpring, type ZoomPlan } from "./zoomSpring";

// Full zoom from 1 s to 4 s at (0.25, 0.75), ramps of 0.5 s.
const plan: ZoomPlan = {
  enabled: true,
  keyframes: [
    { id: "k", time: 1, x: 0.25, y: 0.75, scale: 2, duration: 3, easeIn: 0.5, easeOut: 0.5 },
  ],
  deadZone: { radius: 0.15, falloff: 0.1 },
  followStrength: 0.6,
};

/** The zoom after stepping frames at `fps` from `from` to `to` seconds of output time. */
function run(fps: number, from: number, to: number, spring = createZoomSpring(plan)) {
  let zoom = spring.smoothedZoomAt(from, 0.25, 0.75);
  for (let i = 1; from + i / fps <= to + 1e-9; i++) {
    zoom = spring.smoothedZoomAt(from + i / fps, 0.25, 0.75);
  }
  return zoom;
}

describe("the export's zoom spring", () => {
  it("starts from no zoom and settles on a held keyframe frame by frame", () => {
    const first = createZoomSpring(plan).smoothedZoomAt(2, 0.25, 0.75);
    expect(first.scale).toBeLessThan(1.1);
    const settled = run(30, 0, 3);
    expect(settled.scale).toBeCloseTo(2, 2);
    expect(settled.offsetX).toBeCloseTo(0.25, 2);
    expect(settled.offsetY).toBeCloseTo(0.75, 2);
  });

  it("runs at the export's rate: the same output time lags differently at 10 and 60 fps", () => {
    const slow = run(10, 0, 1.2);
    const fast = run(60, 0, 1.2);
    expect(Math.abs(slow.scale - fast.scale)).toBeGreaterThan(0.01);
    // Both still below the target: a spring, not the target itself.
    expect(fast.scale).toBeLessThan(2);
  });

  it("steps at most 0.05 s across a gap, so a far jump does not fling the zoom", () => {
    const spring = createZoomSpring(plan);
    spring.smoothedZoomAt(0, 0.25, 0.75);
    const after = spring.smoothedZoomAt(2.5, 0.25, 0.75);
    expect(after.scale).toBeGreaterThan(1);
    expect(after.scale).toBeLessThan(1.5);
  });

  it("takes the target at once when a retry starts again at an earlier time", () => {
    const spring = createZoomSpring(plan);
    expect(run(30, 0, 2.5, spring).scale).toBeCloseTo(2, 2);
    const still = { scale: 1, offsetX: 0.5, offsetY: 0.5 };
    expect(spring.smoothedZoomAt(0.2, 0.25, 0.75)).toEqual(still);
    // No velocity is left over from before the retry.
    expect(spring.smoothedZoomAt(0.2 + 1 / 30, 0.25, 0.75)).toEqual(still);
  });

  it("never shows less than scale 1 nor a focus outside the frame", () => {
    // A keyframe at the frame's corner ends with the spring swinging past it.
    const corner = createZoomSpring({
      ...plan,
      keyframes: [
        { ...plan.keyframes[0]!, x: 1, y: 0, time: 0.3, easeIn: 0.1, duration: 0.2, easeOut: 0.1 },
      ],
    });
    for (let i = 0; i < 60; i++) {
      const z = corner.smoothedZoomAt(i / 30, 1, 0);
      expect(z.scale).toBeGreaterThanOrEqual(1);
      expect(z.offsetX).toBeLessThanOrEqual(1);
      expect(z.offsetY).toBeGreaterThanOrEqual(0);
    }
  });

  it("holds no zoom without keyframes", () => {
    const none = createZoomSpring({ ...plan, keyframes: [] });
    expect(none.smoothedZoomAt(0, 0.9, 0.9)).toEqual({ scale: 1, offsetX: 0.5, offsetY: 0.5 });
    expect(none.smoothedZoomAt(1, 0.9, 0.9)).toEqual({ scale: 1, offsetX: 0.5, offsetY: 0.5 });
  });
});
