// The camera zoom at a time, from the session's keyframes and the cursor: pure, so the preview
// and the export compute the same zoom from the same keyframes.
import type { ZoomKeyframe } from "../model/sessionRecords";

/** A scale and its focus point in frame fractions. */
export interface Zoom {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export interface Vector {
  x: number;
  y: number;
}

/** The cursor must leave `radius` before the view moves; the pull grows over `falloff`. */
export interface DeadZone {
  radius: number;
  falloff: number;
}

export const NO_ZOOM: Readonly<Zoom> = { scale: 1, offsetX: 0.5, offsetY: 0.5 };
export const DEAD_ZONE_FALLOFF = 0.1;
export const DEFAULT_FOLLOW_STRENGTH = 0.6;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function easeInOutQuart(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return t < 0.5 ? 8 * t ** 4 : 1 - (2 - 2 * t) ** 4 / 2;
}

/** The part of `v` beyond the dead zone, eased in with a smoothstep over the falloff. */
export function applyDeadZone(v: Vector, { radius, falloff }: DeadZone): Vector {
  const d = Math.hypot(v.x, v.y);
  if (d <= radius) return { x: 0, y: 0 };
  const beyond = (d - radius) / d;
  if (d >= radius + falloff) return { x: v.x * beyond, y: v.y * beyond };
  const r = (d - radius) / falloff;
  const ease = r * r * (3 - 2 * r) * beyond;
  return { x: v.x * ease, y: v.y * ease };
}

/** A focus point pulled towards the cursor by `strength` of what lies beyond the dead zone. */
export function followCursor(p: Vector, c: Vector, strength: number, dz: DeadZone): Vector {
  const s = applyDeadZone({ x: c.x - p.x, y: c.y - p.y }, dz);
  return { x: clamp(p.x + s.x * strength, 0, 1), y: clamp(p.y + s.y * strength, 0, 1) };
}

/**
 * The zoom at output time `t` from keyframes sorted by time: eased in over `easeIn` before a
 * keyframe's time, held (following the cursor) for `duration`, eased out over `easeOut`; a
 * keyframe whose ramp out runs into the next one's ramp in blends straight to it instead.
 */
export function zoomAtTime(
  t: number,
  keyframes: readonly ZoomKeyframe[],
  cx: number,
  cy: number,
  dz: DeadZone,
  strength = DEFAULT_FOLLOW_STRENGTH,
): Zoom {
  for (let i = 0; i < keyframes.length; i++) {
    const a = keyframes[i]!;
    const b = keyframes[i + 1];
    const rampStart = a.time - a.easeIn;
    const holdEnd = a.time + a.duration;
    const rampEnd = holdEnd + a.easeOut;
    if (t < rampStart) continue;
    if (t < a.time) {
      const g = easeInOutQuart(clamp((t - rampStart) / a.easeIn, 0, 1));
      return {
        scale: 1 + (a.scale - 1) * g,
        offsetX: 0.5 + (a.x - 0.5) * g,
        offsetY: 0.5 + (a.y - 0.5) * g,
      };
    }
    if (t <= holdEnd) {
      const p = followCursor({ x: a.x, y: a.y }, { x: cx, y: cy }, strength, dz);
      return { scale: a.scale, offsetX: p.x, offsetY: p.y };
    }
    if (b && rampEnd > b.time - b.easeIn) {
      if (t >= b.time) continue;
      const span = b.time - holdEnd;
      const g = easeInOutQuart(span > 0 ? clamp((t - holdEnd) / span, 0, 1) : 1);
      return {
        scale: a.scale + (b.scale - a.scale) * g,
        offsetX: a.x + (b.x - a.x) * g,
        offsetY: a.y + (b.y - a.y) * g,
      };
    }
    if (t < rampEnd) {
      const g = 1 - easeInOutQuart(clamp((t - holdEnd) / a.easeOut, 0, 1));
      return {
        scale: 1 + (a.scale - 1) * g,
        offsetX: a.x + (0.5 - a.x) * (1 - g),
        offsetY: a.y + (0.5 - a.y) * (1 - g),
      };
    }
  }
  return { ...NO_ZOOM };
}
