// The export's own zoom spring: stepped once per exported frame over the output times the road
// passes, so the zoom depends on the frame rate and the edit, never on the page's clock.
import {
  springStep,
  zoomAtTime,
  NO_ZOOM,
  ZOOM_SPRING,
  type DeadZone,
  type Zoom,
} from "../video-editor/motion/exportMotion";
import type { ZoomKeyframe } from "../video-editor/model";

/** What the zoom is computed from, fixed when the export starts. */
export interface ZoomPlan {
  enabled: boolean;
  /** Sorted by time. */
  keyframes: readonly ZoomKeyframe[];
  deadZone: DeadZone;
  followStrength: number;
}

const FIRST_STEP = 1 / 60;
const MAX_STEP = 0.05;

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

interface Axis {
  value: number;
  velocity: number;
}

export function createZoomSpring(plan: ZoomPlan) {
  let scale: Axis = { value: 1, velocity: 0 };
  let offsetX: Axis = { value: 0.5, velocity: 0 };
  let offsetY: Axis = { value: 0.5, velocity: 0 };
  let last: number | null = null;

  /** The smoothed zoom at output time t, the cursor at (cx, cy) for the follow. */
  function smoothedZoomAt(t: number, cx: number, cy: number): Zoom {
    const target =
      plan.keyframes.length > 0
        ? zoomAtTime(t, plan.keyframes, cx, cy, plan.deadZone, plan.followStrength)
        : { ...NO_ZOOM };
    const dt = last === null ? FIRST_STEP : Math.min(t - last, MAX_STEP);
    last = t;
    if (dt <= 0) {
      // A retry starts over at a time not after the last one: it takes the target at once.
      scale = { value: target.scale, velocity: 0 };
      offsetX = { value: target.offsetX, velocity: 0 };
      offsetY = { value: target.offsetY, velocity: 0 };
    } else {
      const step = (a: Axis, to: number) => springStep(a.value, to, a.velocity, ZOOM_SPRING, dt);
      scale = step(scale, target.scale);
      offsetX = step(offsetX, target.offsetX);
      offsetY = step(offsetY, target.offsetY);
    }
    return {
      scale: Math.max(1, scale.value),
      offsetX: clamp01(offsetX.value),
      offsetY: clamp01(offsetY.value),
    };
  }

  return { smoothedZoomAt };
}

export type ZoomSpring = ReturnType<typeof createZoomSpring>;
