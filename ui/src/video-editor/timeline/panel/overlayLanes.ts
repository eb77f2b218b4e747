// The overlay rows: overlays of one type stacked into lanes, and the time drag of a clip with its
// snap to the playhead, the only snap target of the panel.
import { MIN_OVERLAY_LENGTH } from "../../model/overlayRecords";

/** Touching clips (one ends where the next starts) share a lane up to this much overlap. */
const TOUCH_S = 0.001;
export const SNAP_PX = 7;

export interface TimeSpan {
  start: number;
  end: number;
}

/** Sorted by start, each into the first lane whose last clip ends by its start, else a new lane. */
export function packLanes<T extends TimeSpan>(items: readonly T[]): T[][] {
  const lanes: T[][] = [];
  for (const item of [...items].sort((a, b) => a.start - b.start)) {
    const lane = lanes.find((l) => l[l.length - 1]!.end <= item.start + TOUCH_S);
    if (lane) lane.push(item);
    else lanes.push([item]);
  }
  return lanes;
}

/** The playhead when `t` lies within 7 px of it at `scale` px/s, else `t`. */
export function snapToPlayhead(t: number, playhead: number, scale: number): number {
  // Compared in pixels with a hair of slack, so that exactly 7 px snaps despite rounding.
  return Math.abs(t - playhead) * scale <= SNAP_PX + 1e-9 ? playhead : t;
}

export type OverlayDragPart = "body" | "start" | "end";

export interface OverlayDragStart {
  part: OverlayDragPart;
  start: number;
  end: number;
  keyframes: readonly { id: string; time: number }[];
}

export interface OverlayDragContext {
  /** Pixels per second of the strip. */
  scale: number;
  /** Output duration; 1 when 0. */
  duration: number;
  playhead: number;
}

export interface OverlayDragResult {
  start: number;
  end: number;
  /** Moved with the body; absent for a handle. */
  keyframes?: { id: string; time: number }[];
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

/** Where the clip lies after the pointer travelled `dx` px since the press. */
export function dragOverlay(
  press: OverlayDragStart,
  dx: number,
  ctx: OverlayDragContext,
): OverlayDragResult {
  const delta = dx / ctx.scale;
  const total = ctx.duration > 0 ? ctx.duration : 1;
  const { start: s0, end: e0 } = press;
  const snap = (t: number) => snapToPlayhead(t, ctx.playhead, ctx.scale);
  if (press.part === "start") {
    const start = Math.min(
      snap(clamp(s0 + delta, 0, e0 - MIN_OVERLAY_LENGTH)),
      e0 - MIN_OVERLAY_LENGTH,
    );
    return { start, end: e0 };
  }
  if (press.part === "end") {
    const end = Math.min(total, Math.max(e0 + delta, s0 + MIN_OVERLAY_LENGTH));
    return { start: s0, end: Math.max(snap(end), s0 + MIN_OVERLAY_LENGTH) };
  }
  const length = e0 - s0;
  let start = clamp(s0 + delta, 0, total - length);
  if (snap(start) !== start) start = clamp(ctx.playhead, 0, total - length);
  else if (snap(start + length) !== start + length) {
    start = clamp(ctx.playhead - length, 0, total - length);
  }
  const shift = start - s0;
  return {
    start,
    end: start + length,
    keyframes: press.keyframes.map((k) => ({ ...k, time: k.time + shift })),
  };
}
