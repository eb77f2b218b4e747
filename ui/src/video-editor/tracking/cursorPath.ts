// Where the tracked cursor is at a time (ms), and whether it is clicking: the recorded moves
// joined by a Catmull-Rom spline, every lookup a bisection of the time-ordered lists.
import { countAtOrBefore, partitionPoint } from "./bisect";
import { transformCoordinates, type CaptureContext, type FramePoint } from "./coordinates";
import type { ClickEvent, MoveEvent, TrackingIndex } from "./trackingEvents";

/** A press shows as a click this long on either side of it. */
export const CLICK_WINDOW_MS = 150;

/** The uniform Catmull-Rom spline through p1 (u = 0) and p2 (u = 1). */
export function catmullRom(p0: number, p1: number, p2: number, p3: number, u: number): number {
  return (
    0.5 *
    (2 * p1 +
      (p2 - p0) * u +
      (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
      (3 * p1 - p0 - 3 * p2 + p3) * u * u * u)
  );
}

export interface SplineWindow {
  p0: MoveEvent;
  p1: MoveEvent;
  p2: MoveEvent;
  p3: MoveEvent;
  /** 0..1 between p1 and p2. */
  t: number;
}

/** The four moves around `t` and the fraction between the middle two; none at or after the last. */
export function catmullRomWindow(moves: readonly MoveEvent[], t: number): SplineWindow | null {
  if (moves.length < 2) return null;
  const last = moves.length - 1;
  const i = Math.max(0, countAtOrBefore(moves, t) - 1);
  const j = Math.min(i + 1, last);
  if (i === j) return null;
  const p1 = moves[i]!;
  const p2 = moves[j]!;
  const span = p2.timestamp - p1.timestamp;
  return {
    p0: moves[Math.max(i - 1, 0)]!,
    p1,
    p2,
    p3: moves[Math.min(j + 1, last)]!,
    t: span === 0 ? 0 : Math.min(1, Math.max(0, (t - p1.timestamp) / span)),
  };
}

/** The latest move at or before `t` and the first after it. */
export function findMoveNeighbours(
  moves: readonly MoveEvent[],
  t: number,
): { before: MoveEvent | null; after: MoveEvent | null } {
  const split = countAtOrBefore(moves, t);
  return { before: moves[split - 1] ?? null, after: moves[split] ?? null };
}

/** Whether a button press lies within `w` ms of `t`. */
export function isClickingAt(presses: readonly ClickEvent[], t: number, w: number): boolean {
  const first = presses[partitionPoint(presses, (p) => p.timestamp >= t - w)];
  return first !== undefined && first.timestamp <= t + w;
}

/** The cursor at a time: its point in the frame, or null before any move; style and click. */
export interface CursorSample {
  point: FramePoint | null;
  style: string;
  clicking: boolean;
}

const styleOf = (move: MoveEvent) => move.cursorStyle ?? "default";
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/**
 * The cursor at `t` (ms): on the spline between the moves around it; before the first move on
 * the first one's point, after the last on the last one's.
 */
export function cursorAt(
  tracking: TrackingIndex,
  t: number,
  context: CaptureContext,
  onInvalid?: (context: CaptureContext) => void,
): CursorSample {
  const clicking = isClickingAt(tracking.presses, t, CLICK_WINDOW_MS);
  const map = (m: MoveEvent) => transformCoordinates(m.x, m.y, context, onInvalid);
  const window = catmullRomWindow(tracking.moves, t);
  if (window) {
    const [a, b, c, d] = [window.p0, window.p1, window.p2, window.p3].map(map) as [
      FramePoint,
      FramePoint,
      FramePoint,
      FramePoint,
    ];
    const point = {
      x: clamp01(catmullRom(a.x, b.x, c.x, d.x, window.t)),
      y: clamp01(catmullRom(a.y, b.y, c.y, d.y, window.t)),
    };
    return { point, style: styleOf(window.p1), clicking };
  }
  const { before } = findMoveNeighbours(tracking.moves, t);
  if (!before) return { point: null, style: "default", clicking };
  return { point: map(before), style: styleOf(before), clicking };
}
