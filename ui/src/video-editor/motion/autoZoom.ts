// Zoom keyframes made from the tracking data: one per burst of nearby clicks, and one per
// burst of typing, each at the point the cursor was last seen before it.
import { timelineAtSource, type EditSegment } from "../model/editList";
import type { CaptureContext, FramePoint } from "../tracking/coordinates";
import { transformCoordinates } from "../tracking/coordinates";
import { findMoveNeighbours } from "../tracking/cursorPath";
import type { TrackingIndex } from "../tracking/trackingEvents";
import type { KeyframeFields, TimeRange } from "../model/zoomKeyframes";

/** Clicks closer than this in time (s) and in frame fractions zoom together. */
const CLICK_GROUP_GAP_S = 1.5;
const CLICK_GROUP_DISTANCE = 0.15;
/** Key presses closer than this (s) are one burst of typing; three or more zoom. */
const TYPING_GAP_S = 1;
const TYPING_MIN_PRESSES = 3;
/** A return to the full frame shorter than this is bridged by a longer ramp out. */
const MIN_FULL_FRAME_S = 1.2;
const HOLD_PAST_LAST_S = 0.4;
const MIN_HOLD_S = 0.5;
const RAMPS = { easeIn: 0.3, easeOut: 0.35 };

interface Placed {
  time: number;
  point: FramePoint;
}

export interface AutoZoomInput {
  tracking: TrackingIndex;
  editList: readonly EditSegment[];
  context: CaptureContext;
  range?: TimeRange | null;
  onInvalidContext?: (context: CaptureContext) => void;
}

/** Tight clusters of many clicks zoom further: 1.5, growing with clicks per area, up to 2.5. */
function groupScale(group: readonly Placed[]): number {
  const xs = group.map((c) => c.point.x);
  const ys = group.map((c) => c.point.y);
  const box = (Math.max(...xs) - Math.min(...xs)) * (Math.max(...ys) - Math.min(...ys));
  const density = group.length / Math.max(0.01, box);
  const scale = 1.5 + Math.min(1, Math.log10(Math.max(1, density)) / 2);
  return Math.min(3.5, Math.max(1.3, scale));
}

/** Splits a time-ordered list where `joins` says a member does not follow its predecessor. */
function groupsOf<T>(items: readonly T[], joins: (previous: T, item: T) => boolean): T[][] {
  const groups: T[][] = [];
  for (const item of items) {
    const current = groups[groups.length - 1];
    const previous = current?.[current.length - 1];
    if (current && previous !== undefined && joins(previous, item)) current.push(item);
    else groups.push([item]);
  }
  return groups;
}

const holdFor = (first: number, last: number) =>
  Math.max(MIN_HOLD_S, last - first + HOLD_PAST_LAST_S);

/**
 * The keyframes to put in place of those in the range, clicks first, then typing; null when
 * no click can be placed, and then nothing is to change.
 */
export function planAutoZoom(input: AutoZoomInput): KeyframeFields[] | null {
  const { tracking, editList, context, range } = input;
  const inRange = (t: number) => !range || (t >= range.start && t <= range.end);
  const outputAt = (ms: number) => timelineAtSource(editList, ms / 1000);
  const pointAt = (ms: number): FramePoint | null => {
    const { before } = findMoveNeighbours(tracking.moves, ms);
    return before
      ? transformCoordinates(before.x, before.y, context, input.onInvalidContext)
      : null;
  };

  const clicks: Placed[] = [];
  for (const press of tracking.presses) {
    const time = outputAt(press.timestamp);
    if (time === null || !inRange(time)) continue;
    const point = pointAt(press.timestamp);
    if (point) clicks.push({ time, point });
  }
  if (clicks.length === 0) return null;

  const planned: KeyframeFields[] = groupsOf(
    clicks,
    (a, b) =>
      b.time - a.time < CLICK_GROUP_GAP_S &&
      Math.hypot(b.point.x - a.point.x, b.point.y - a.point.y) < CLICK_GROUP_DISTANCE,
  ).map((group) => {
    const first = group[0]!;
    const last = group[group.length - 1]!;
    return {
      time: first.time,
      x: last.point.x,
      y: last.point.y,
      scale: groupScale(group),
      duration: holdFor(first.time, last.time),
      ...RAMPS,
    };
  });
  for (let i = 0; i + 1 < planned.length; i++) {
    const k = planned[i]!;
    const next = planned[i + 1]!;
    const gap = next.time - next.easeIn - (k.time + k.duration + k.easeOut);
    if (gap > 0 && gap < MIN_FULL_FRAME_S) k.easeOut += gap;
  }

  const presses = tracking.keys.filter((k) => k.pressed);
  const bursts = groupsOf(presses, (a, b) => b.timestamp - a.timestamp < TYPING_GAP_S * 1000);
  for (const burst of bursts) {
    if (burst.length < TYPING_MIN_PRESSES) continue;
    const first = burst[0]!;
    const a = outputAt(first.timestamp);
    const b = outputAt(burst[burst.length - 1]!.timestamp);
    if (a === null || b === null || !inRange(a)) continue;
    const point = pointAt(first.timestamp);
    if (!point) continue;
    planned.push({ time: a, x: point.x, y: point.y, scale: 2, duration: holdFor(a, b), ...RAMPS });
  }
  return planned;
}
