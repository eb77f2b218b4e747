// Zoom keyframes as the engine makes them: new ids, clamped focus and scale, range filters.
import type { ZoomKeyframe } from "./sessionRecords";

export type KeyframeFields = Omit<ZoomKeyframe, "id">;

export interface TimeRange {
  start: number;
  end: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Up to seven random base-36 characters. */
export const newKeyframeId = (random: () => number = Math.random) =>
  random().toString(36).slice(2, 9);

/** A keyframe with a new id, its focus inside the frame and its scale within 1.2..5. */
export function makeKeyframe(
  {
    time,
    x,
    y,
    scale = 2,
    duration = 0.8,
    easeIn = 0.2,
    easeOut = 0.25,
  }: Partial<KeyframeFields> & Pick<KeyframeFields, "time" | "x" | "y">,
  random?: () => number,
): ZoomKeyframe {
  return {
    id: newKeyframeId(random),
    time,
    x: clamp(x, 0, 1),
    y: clamp(y, 0, 1),
    scale: clamp(scale, 1.2, 5),
    duration,
    easeIn,
    easeOut,
  };
}

/** The keyframes a range leaves: those strictly before or after it. */
export const keyframesOutside = (list: readonly ZoomKeyframe[], range: TimeRange) =>
  list.filter((k) => k.time < range.start || k.time > range.end);

export const sortedByTime = (list: readonly ZoomKeyframe[]) =>
  list.slice().sort((a, b) => a.time - b.time);
