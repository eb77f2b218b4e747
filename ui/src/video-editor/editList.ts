// The edit list: segments played one after another. Source time is seconds into the recorded
// file; output time is seconds along the edit, where a play segment spans its source length
// whatever its speed, and holds and cards span their duration.
import type { EditSegment } from "../shell/commands";

export type { EditSegment };

/** Segments no longer than this are dropped, and play segments this close together touch. */
export const EDIT_EPSILON = 0.0001;

export function segmentLength(segment: EditSegment): number {
  return segment.kind === "play"
    ? Math.max(0, segment.end - segment.start)
    : Math.max(0, segment.duration);
}

export function segmentSpeed(segment: EditSegment): number {
  return segment.kind === "play" && typeof segment.speed === "number" && segment.speed > 0
    ? segment.speed
    : 1;
}

export const timelineLength = (list: readonly EditSegment[]): number =>
  list.reduce((sum, segment) => sum + segmentLength(segment), 0);

export const identityEditList = (duration: number): EditSegment[] => [
  { kind: "play", start: 0, end: Math.max(0, duration) },
];

const keepsPitch = (segment: EditSegment) =>
  segment.kind !== "play" || segment.preservePitch !== false;

/** Without empty segments, and touching play segments of one speed and pitch mode joined. */
export function normalizeEditList(list: readonly EditSegment[]): EditSegment[] {
  const kept: EditSegment[] = [];
  for (const segment of list) {
    if (segmentLength(segment) <= EDIT_EPSILON) continue;
    const previous = kept[kept.length - 1];
    if (
      previous?.kind === "play" &&
      segment.kind === "play" &&
      Math.abs(previous.end - segment.start) < EDIT_EPSILON &&
      segmentSpeed(previous) === segmentSpeed(segment) &&
      keepsPitch(previous) === keepsPitch(segment)
    ) {
      previous.end = segment.end;
      continue;
    }
    kept.push({ ...segment });
  }
  return kept;
}

/**
 * The source frame shown at output time `t`. A time at a boundary, or just before it, belongs
 * to the later segment; a card shows the last frame before it.
 */
export function sourceAtTimeline(
  list: readonly EditSegment[],
  t: number,
): { source: number; frozen: boolean } {
  if (list.length === 0) return { source: 0, frozen: false };
  const time = Math.min(Math.max(t, 0), timelineLength(list));
  let start = 0;
  let lastFrame = 0;
  for (const [index, segment] of list.entries()) {
    const length = segmentLength(segment);
    if (time < start + length - EDIT_EPSILON || index === list.length - 1) {
      if (segment.kind === "play") return { source: segment.start + (time - start), frozen: false };
      if (segment.kind === "hold") return { source: segment.source, frozen: true };
      return { source: lastFrame, frozen: true };
    }
    if (segment.kind === "play") lastFrame = segment.end;
    else if (segment.kind === "hold") lastFrame = segment.source;
    start += length;
  }
  return { source: lastFrame, frozen: false };
}

/** The output time at which source time `s` plays, or null when no play segment holds it. */
export function timelineAtSource(list: readonly EditSegment[], s: number): number | null {
  let start = 0;
  for (const segment of list) {
    if (
      segment.kind === "play" &&
      segment.start - EDIT_EPSILON <= s &&
      s <= segment.end + EDIT_EPSILON
    ) {
      return start + Math.max(0, s - segment.start);
    }
    start += segmentLength(segment);
  }
  return null;
}
