// What a press or a hover at strip (x, y) is on. The targets are tried in a fixed order, and
// within one kind the first segment of the edit list wins, so overlapping grips always resolve
// the same way: trims, freeze edges and bodies, speed edges and bodies, card edges and bodies,
// zoom keyframes.
import type { SegmentKind } from "../model/editList";
import { unknownKind } from "../model/unknownKind";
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

const insideBody = (x: number, left: number, right: number, rightInset: number) =>
  left + BODY_INSET_PX < x && x < right - rightInset;

type GripHits = [edge: StripTarget | null, body: StripTarget | null];

/** The grips of one span under x, its edge before its body; a play at its own speed has none. */
function spanGrips(span: SegmentSpan, x: number, left: number, right: number): GripHits {
  const { segment, index } = span;
  switch (segment.kind) {
    case "play": {
      if (!isSpeedRegion(segment)) return [null, null];
      const edge: StripTarget | null =
        Math.abs(x - left) < SPEED_EDGE_PX
          ? { kind: "speedEdge", index, side: "left" }
          : Math.abs(x - right) < SPEED_EDGE_PX
            ? { kind: "speedEdge", index, side: "right" }
            : null;
      const inside = left + SPEED_EDGE_PX < x && x < right - SPEED_EDGE_PX;
      return [edge, inside ? { kind: "speedBody", index } : null];
    }
    case "hold":
      return [
        Math.abs(x - right) < FREEZE_EDGE_PX ? { kind: "freezeEdge", index } : null,
        insideBody(x, left, right, FREEZE_EDGE_PX) ? { kind: "freezeBody", index } : null,
      ];
    case "card": {
      const { cardId } = segment;
      return [
        Math.abs(x - right) < CARD_EDGE_PX ? { kind: "cardEdge", index, cardId } : null,
        insideBody(x, left, right, CARD_EDGE_PX) ? { kind: "cardBody", index, cardId } : null,
      ];
    }
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** Where grips of two kinds overlap, the lower rank wins. */
const GRIP_RANK: Record<SegmentKind, number> = { hold: 0, play: 1, card: 2 };

/** The grip of the lowest rank under x, edges before bodies, the first span on a tie. */
function gripAt(scene: HitScene, x: number): StripTarget | null {
  let best: { rank: number; target: StripTarget } | null = null;
  for (const span of scene.spans) {
    const left = timeToX(scene.axis, span.start);
    const right = timeToX(scene.axis, span.end);
    for (const [body, target] of spanGrips(span, x, left, right).entries()) {
      const rank = 2 * GRIP_RANK[span.segment.kind] + body;
      if (target && (!best || rank < best.rank)) best = { rank, target };
    }
  }
  return best?.target ?? null;
}

export function hitTest(scene: HitScene, x: number, y: number): StripTarget {
  if (!(scene.duration > 0)) return NONE;
  const trim = trimAt(scene, x);
  if (trim) return trim;
  const grip = gripAt(scene, x);
  if (grip) return grip;
  const k = scene.keyframes.find(
    (k) =>
      Math.abs(x - timeToX(scene.axis, k.time)) < KEYFRAME_GRIP_PX &&
      Math.abs(y - KEYFRAME_Y) < KEYFRAME_GRIP_PX,
  );
  return k ? { kind: "keyframe", id: k.id } : NONE;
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
