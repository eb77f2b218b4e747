// What a press or a hover at strip (x, y) is on. The targets are tried in a fixed order, and
// within one kind the first segment of the edit list wins, so overlapping grips always resolve
// the same way: trims, freeze edges and bodies, speed edges and bodies, card edges and bodies,
// zoom keyframes.
import { timeToX, type StripAxis } from "./stripAxis";
import { isSpeedRegion, type SegmentSpan } from "./segmentSpans";

export const TRIM_GRIP_PX = 12;
export const FREEZE_EDGE_PX = 8;
export const SPEED_EDGE_PX = 7;
export const CARD_EDGE_PX = 8;
export const KEYFRAME_GRIP_PX = 14;
/** The diamonds' centre line. */
export const KEYFRAME_Y = 74;
/** A body starts this far inside its left edge. */
const BODY_INSET_PX = 2;

export type SpeedSide = "left" | "right";

export type StripTarget =
  | { kind: "trim"; side: "head" | "tail" }
  | { kind: "freezeEdge"; index: number }
  | { kind: "freezeBody"; index: number }
  | { kind: "speedEdge"; index: number; side: SpeedSide }
  | { kind: "speedBody"; index: number }
  | { kind: "cardEdge"; index: number; cardId: string }
  | { kind: "cardBody"; index: number; cardId: string }
  | { kind: "keyframe"; id: string }
  | { kind: "none" };

export interface HitScene {
  axis: StripAxis;
  /** Output length; with 0 nothing but the strip itself is hit. */
  duration: number;
  spans: readonly SegmentSpan[];
  /** The keyframes drawn (none while zoom is off). */
  keyframes: readonly { id: string; time: number }[];
}

const NONE: StripTarget = { kind: "none" };

function trimAt(scene: HitScene, x: number): StripTarget | null {
  const { spans, axis, duration } = scene;
  const first = spans[0]?.segment;
  const last = spans[spans.length - 1]?.segment;
  const head = first?.kind === "play" ? Math.abs(x - timeToX(axis, 0)) : Infinity;
  const tail = last?.kind === "play" ? Math.abs(x - timeToX(axis, duration)) : Infinity;
  if (head < TRIM_GRIP_PX && head <= tail) return { kind: "trim", side: "head" };
  if (tail < TRIM_GRIP_PX) return { kind: "trim", side: "tail" };
  return null;
}

type SpanTest = (span: SegmentSpan, left: number, right: number) => StripTarget | null;

function firstSpan(scene: HitScene, test: SpanTest): StripTarget | null {
  for (const span of scene.spans) {
    const found = test(span, timeToX(scene.axis, span.start), timeToX(scene.axis, span.end));
    if (found) return found;
  }
  return null;
}

const insideBody = (x: number, left: number, right: number, rightInset: number) =>
  left + BODY_INSET_PX < x && x < right - rightInset;

export function hitTest(scene: HitScene, x: number, y: number): StripTarget {
  if (!(scene.duration > 0)) return NONE;
  const tests: (() => StripTarget | null)[] = [
    () => trimAt(scene, x),
    () =>
      firstSpan(scene, ({ segment, index }, _l, right) =>
        segment.kind === "hold" && Math.abs(x - right) < FREEZE_EDGE_PX
          ? { kind: "freezeEdge", index }
          : null,
      ),
    () =>
      firstSpan(scene, ({ segment, index }, left, right) =>
        segment.kind === "hold" && insideBody(x, left, right, FREEZE_EDGE_PX)
          ? { kind: "freezeBody", index }
          : null,
      ),
    () =>
      firstSpan(scene, ({ segment, index }, left, right) => {
        if (!isSpeedRegion(segment)) return null;
        if (Math.abs(x - left) < SPEED_EDGE_PX) return { kind: "speedEdge", index, side: "left" };
        if (Math.abs(x - right) < SPEED_EDGE_PX) return { kind: "speedEdge", index, side: "right" };
        return null;
      }),
    () =>
      firstSpan(scene, ({ segment, index }, left, right) =>
        isSpeedRegion(segment) && left + SPEED_EDGE_PX < x && x < right - SPEED_EDGE_PX
          ? { kind: "speedBody", index }
          : null,
      ),
    () =>
      firstSpan(scene, ({ segment, index }, _l, right) =>
        segment.kind === "card" && Math.abs(x - right) < CARD_EDGE_PX
          ? { kind: "cardEdge", index, cardId: segment.cardId }
          : null,
      ),
    () =>
      firstSpan(scene, ({ segment, index }, left, right) =>
        segment.kind === "card" && insideBody(x, left, right, CARD_EDGE_PX)
          ? { kind: "cardBody", index, cardId: segment.cardId }
          : null,
      ),
    () => {
      const k = scene.keyframes.find(
        (k) =>
          Math.abs(x - timeToX(scene.axis, k.time)) < KEYFRAME_GRIP_PX &&
          Math.abs(y - KEYFRAME_Y) < KEYFRAME_GRIP_PX,
      );
      return k ? { kind: "keyframe", id: k.id } : null;
    },
  ];
  for (const test of tests) {
    const found = test();
    if (found) return found;
  }
  return NONE;
}

/** The pointer over a target while nothing is dragged. */
export function hoverCursor(target: StripTarget): string {
  switch (target.kind) {
    case "trim":
    case "freezeEdge":
    case "speedEdge":
    case "cardEdge":
      return "ew-resize";
    case "freezeBody":
    case "speedBody":
    case "keyframe":
      return "grab";
    default:
      return "pointer";
  }
}
