// The edit list: segments played one after another. Three time axes meet here: source time is
// seconds into the recorded file; output time is seconds along the edit, where a play segment
// spans its source length whatever its speed, and holds and cards span their duration; rendered
// time is seconds of the exported file, where a play segment lasts its length over its speed.
// Every function returns a new list and leaves its argument alone.
import type { EditSegment } from "../../shell/commands";
import { unknownKind } from "./unknownKind";

export type { EditSegment };

export type PlaySegment = Extract<EditSegment, { kind: "play" }>;
export type HoldSegment = Extract<EditSegment, { kind: "hold" }>;
export type CardSegment = Extract<EditSegment, { kind: "card" }>;
export type SegmentKind = EditSegment["kind"];

/** Segments no longer than this are dropped, and play segments this close together touch. */
export const EDIT_EPSILON = 0.0001;
export const DEFAULT_FREEZE_LENGTH = 3;
export const DEFAULT_CARD_LENGTH = 3;
export const MIN_HOLD_LENGTH = 0.1;
export const MIN_CARD_LENGTH = 0.3;
export const MIN_SPEED_REGION = 0.1;
/** What a trim leaves of its segment. */
export const MIN_TRIM_REMAINDER = 0.1;
/** The shortest selection a cut or a speed change acts on. */
export const MIN_SELECTION = 0.05;
/** A cut must leave at least this much, or one frame when that is longer. */
export const MIN_CUT_REMAINDER = 0.1;

/** Differences below this are rounding, far below any length the editor keeps. */
const ROUNDING = 1e-9;

/** A time mapping of an edit: the new output time of an old one, or null when it is gone. */
export type TimeMap = (t: number) => number | null;

export function segmentLength(segment: EditSegment): number {
  switch (segment.kind) {
    case "play":
      return Math.max(0, segment.end - segment.start);
    case "hold":
    case "card":
      return Math.max(0, segment.duration);
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** Source seconds per output second; holds and cards stand still at 1. */
export function segmentSpeed(segment: EditSegment): number {
  switch (segment.kind) {
    case "play":
      return typeof segment.speed === "number" && segment.speed > 0 ? segment.speed : 1;
    case "hold":
    case "card":
      return 1;
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** Absent means the pitch is kept; holds and cards have no sound of their own to bend. */
export function keepsPitch(segment: EditSegment): boolean {
  switch (segment.kind) {
    case "play":
      return segment.preservePitch !== false;
    case "hold":
    case "card":
      return true;
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** The frame a segment shows first or last, or null when it shows none of its own (a card). */
export function shownFrame(segment: EditSegment, end: "first" | "last"): number | null {
  switch (segment.kind) {
    case "play":
      return end === "first" ? segment.start : segment.end;
    case "hold":
      return segment.source;
    case "card":
      return null;
    default:
      return unknownKind(segment, "edit segment");
  }
}

export const timelineLength = (list: readonly EditSegment[]): number =>
  list.reduce((sum, segment) => sum + segmentLength(segment), 0);

export const renderedSegmentLength = (segment: EditSegment): number =>
  segmentLength(segment) / segmentSpeed(segment);

export const renderedLength = (list: readonly EditSegment[]): number =>
  list.reduce((sum, segment) => sum + renderedSegmentLength(segment), 0);

export const identityEditList = (duration: number): EditSegment[] => [
  { kind: "play", start: 0, end: Math.max(0, duration) },
];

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

interface Located {
  segment: EditSegment;
  index: number;
  /** Its output start. */
  start: number;
  /** The last source frame shown before it. */
  frameBefore: number;
}

/**
 * The segment under output time `t`: a time at a boundary, or just before it, belongs to the
 * later segment; times at or past the end belong to the last one. Null for an empty list.
 */
function locate(list: readonly EditSegment[], t: number): Located | null {
  if (list.length === 0) return null;
  const time = Math.min(Math.max(t, 0), timelineLength(list));
  let start = 0;
  let frameBefore = 0;
  for (const [index, segment] of list.entries()) {
    const length = segmentLength(segment);
    if (time < start + length - EDIT_EPSILON || index === list.length - 1) {
      return { segment, index, start, frameBefore };
    }
    frameBefore = shownFrame(segment, "last") ?? frameBefore;
    start += length;
  }
  return null;
}

/** The segment under an output time and its index, as the boundary rule places it. */
export function segmentAt(
  list: readonly EditSegment[],
  t: number,
): { segment: EditSegment; index: number; start: number } | null {
  const found = locate(list, t);
  return found && { segment: found.segment, index: found.index, start: found.start };
}

/** The source frame shown at output time `t`; a card shows the last frame before it. */
export function sourceAtTimeline(
  list: readonly EditSegment[],
  t: number,
): { source: number; frozen: boolean } {
  const found = locate(list, t);
  if (!found) return { source: 0, frozen: false };
  const { segment, start, frameBefore } = found;
  const time = Math.min(Math.max(t, 0), timelineLength(list));
  switch (segment.kind) {
    case "play":
      return { source: segment.start + (time - start), frozen: false };
    case "hold":
      return { source: segment.source, frozen: true };
    case "card":
      return { source: frameBefore, frozen: true };
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** The card shown at output time `t`, with its output start and the time into it. */
export function cardAtTimeline(
  list: readonly EditSegment[],
  t: number,
): { seg: CardSegment; start: number; local: number } | null {
  const found = locate(list, t);
  if (found?.segment.kind !== "card") return null;
  return { seg: found.segment, start: found.start, local: t - found.start };
}

/**
 * The output time at which source time `s` plays, or null when no play segment holds it; at
 * the joint of two play segments the earlier one answers.
 */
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

/** A plain play segment over start..end carrying only the speed and pitch mode that differ. */
function playPiece(start: number, end: number, speed: number, keepPitch: boolean): PlaySegment {
  const piece: PlaySegment = { kind: "play", start, end };
  if (speed !== 1) piece.speed = speed;
  if (!keepPitch) piece.preservePitch = false;
  return piece;
}

/** The part of a segment at output start c that lies between output times f and d. */
function slicePiece(segment: EditSegment, c: number, f: number, d: number): EditSegment {
  switch (segment.kind) {
    case "play": {
      // An end the slice does not move keeps its own value: recomputed through output time it
      // would drift by rounding with every edit.
      const length = segmentLength(segment);
      const start = f - c < ROUNDING ? segment.start : segment.start + (f - c);
      const end = c + length - d < ROUNDING ? segment.end : segment.start + (d - c);
      return playPiece(start, end, segmentSpeed(segment), keepsPitch(segment));
    }
    case "hold":
      return { kind: "hold", source: segment.source, duration: d - f };
    case "card":
      return { kind: "card", cardId: segment.cardId, duration: d - f };
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** The part of the edit between output times a and b, in either order. */
export function sliceEditList(list: readonly EditSegment[], a: number, b: number): EditSegment[] {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  const pieces: EditSegment[] = [];
  let c = 0;
  for (const segment of list) {
    const length = segmentLength(segment);
    const f = Math.max(c, lo);
    const d = Math.min(c + length, hi);
    if (d - f > EDIT_EPSILON) pieces.push(slicePiece(segment, c, f, d));
    c += length;
  }
  return normalizeEditList(pieces);
}

/** The output range of a cut or speed change, within the edit; null when it is empty. */
function rangeWithin(list: readonly EditSegment[], a: number, b: number) {
  const total = timelineLength(list);
  const lo = Math.max(0, Math.min(a, b));
  const hi = Math.min(total, Math.max(a, b));
  return hi - lo <= EDIT_EPSILON ? null : { lo, hi, total };
}

/** The edit without output range a..b. */
export function cutRange(list: readonly EditSegment[], a: number, b: number): EditSegment[] {
  const range = rangeWithin(list, a, b);
  if (!range) return normalizeEditList(list);
  return normalizeEditList([
    ...sliceEditList(list, 0, range.lo),
    ...sliceEditList(list, range.hi, range.total),
  ]);
}

/** The edit with `piece` put in at output time t (clamped to the edit). */
function insertAt(
  list: readonly EditSegment[],
  t: number,
  piece: (frame: number) => EditSegment,
): EditSegment[] {
  const total = timelineLength(list);
  const at = Math.min(Math.max(t, 0), total);
  return normalizeEditList([
    ...sliceEditList(list, 0, at),
    piece(sourceAtTimeline(list, at).source),
    ...sliceEditList(list, at, total),
  ]);
}

/** The edit with the frame under output time t held for d seconds there. */
export function insertHold(list: readonly EditSegment[], t: number, d: number): EditSegment[] {
  if (d <= EDIT_EPSILON) return normalizeEditList(list);
  return insertAt(list, t, (frame) => ({ kind: "hold", source: frame, duration: d }));
}

/** The edit with card `cardId` shown for d seconds at output time t. */
export function insertCard(
  list: readonly EditSegment[],
  t: number,
  d: number,
  cardId: string,
): EditSegment[] {
  if (d <= EDIT_EPSILON) return normalizeEditList(list);
  return insertAt(list, t, () => ({ kind: "card", cardId, duration: d }));
}

/** The edit with its play segments in output range a..b at `speed`; holds and cards stay. */
export function setSpeedInRange(
  list: readonly EditSegment[],
  a: number,
  b: number,
  speed: number,
  preservePitch: boolean,
): EditSegment[] {
  const range = rangeWithin(list, a, b);
  if (!range) return normalizeEditList(list);
  const v = speed > 0 ? speed : 1;
  const middle = sliceEditList(list, range.lo, range.hi).map((segment) =>
    segment.kind === "play" ? playPiece(segment.start, segment.end, v, preservePitch) : segment,
  );
  return normalizeEditList([
    ...sliceEditList(list, 0, range.lo),
    ...middle,
    ...sliceEditList(list, range.hi, range.total),
  ]);
}

/** Where time t goes when output range a..b is cut: null when it lay inside. */
export function mapTimeAfterCut(t: number, a: number, b: number): number | null {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  if (t <= lo + EDIT_EPSILON) return t;
  if (t >= hi - EDIT_EPSILON) return t - (hi - lo);
  return null;
}

/** Where time t goes when `length` seconds are put in at `at`; a time at `at` stays before. */
export function mapTimeAfterInsert(t: number, at: number, length: number): number {
  return t > at + EDIT_EPSILON ? t + length : t;
}

/** The output time shown at rendered time r of the export. */
export function outputAtRendered(list: readonly EditSegment[], r: number): number {
  let rendered = 0;
  let output = 0;
  for (const [index, segment] of list.entries()) {
    const length = renderedSegmentLength(segment);
    if (r < rendered + length - EDIT_EPSILON || index === list.length - 1) {
      const into = Math.max(0, r - rendered);
      return output + into * segmentSpeed(segment);
    }
    rendered += length;
    output += segmentLength(segment);
  }
  return 0;
}
