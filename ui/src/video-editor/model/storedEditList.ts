// Edit lists from outside the running editor (the last-edit record, a project manifest): read
// whole or not at all, then held to limits, so that the preview, the export and the core's mix
// may trust any list the store holds. A stored hold of a billion seconds would otherwise make
// the export try to render that many frames.
import {
  normalizeEditList,
  renderedSegmentLength,
  segmentSpeed,
  type EditSegment,
  type PlaySegment,
  type SegmentKind,
} from "./editList";
import { finite, isObject, type Fields } from "./storedValues";
import { unknownKind } from "./unknownKind";

/** The speeds the timeline offers; a stored speed is held to them. */
export const MIN_SPEED = 0.25;
export const MAX_SPEED = 4;
/** The longest hold or card a stored list may have. */
export const MAX_HOLD_LENGTH = 3600;
/** The longest edit a stored list may render to. */
export const MAX_RENDERED_LENGTH = 24 * 3600;

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));
const holdLength = (duration: number) => clamp(duration, 0, MAX_HOLD_LENGTH);

/** A segment within the limits, or null when one of its numbers is not finite. */
function limitSegment(segment: EditSegment): EditSegment | null {
  switch (segment.kind) {
    case "play": {
      if (!finite(segment.start) || !finite(segment.end)) return null;
      const start = Math.max(0, segment.start);
      const play: PlaySegment = { kind: "play", start, end: segment.end };
      // Anything but a positive number plays at 1.
      const speed = finite(segment.speed) && segment.speed > 0 ? segment.speed : 1;
      if (speed !== 1) play.speed = clamp(speed, MIN_SPEED, MAX_SPEED);
      if (segment.preservePitch === false) play.preservePitch = false;
      return play;
    }
    case "hold":
      return finite(segment.duration) && finite(segment.source)
        ? {
            kind: "hold",
            source: Math.max(0, segment.source),
            duration: holdLength(segment.duration),
          }
        : null;
    case "card":
      return finite(segment.duration)
        ? { kind: "card", cardId: segment.cardId, duration: holdLength(segment.duration) }
        : null;
    default:
      return unknownKind(segment, "edit segment");
  }
}

/** The segment cut to render in at most `rest` seconds. */
function shortened(segment: EditSegment, rest: number): EditSegment {
  switch (segment.kind) {
    case "play":
      return { ...segment, end: segment.start + rest * segmentSpeed(segment) };
    case "hold":
    case "card":
      return { ...segment, duration: rest };
    default:
      return unknownKind(segment, "edit segment");
  }
}

/**
 * A list within the limits: segments with a number that is not finite dropped, speeds held
 * to the timeline's range, holds and cards to an hour each, and the rendered length to a day
 * (the end cut off); normalised.
 */
export function limitEditList(list: readonly EditSegment[]): EditSegment[] {
  const kept: EditSegment[] = [];
  let rendered = 0;
  for (const segment of normalizeEditList(
    list.map(limitSegment).filter((s): s is EditSegment => s !== null),
  )) {
    const rest = MAX_RENDERED_LENGTH - rendered;
    const length = renderedSegmentLength(segment);
    if (length > rest) {
      kept.push(shortened(segment, rest));
      break;
    }
    kept.push(segment);
    rendered += length;
  }
  return normalizeEditList(kept);
}

/** The reader of each kind: the stored segment with the members the kind needs, or null. */
const SEGMENT_READERS: {
  [K in SegmentKind]: (value: Fields) => Extract<EditSegment, { kind: K }> | null;
} = {
  play: (value) => {
    if (!finite(value.start) || !finite(value.end)) return null;
    const play: PlaySegment = { kind: "play", start: value.start, end: value.end };
    if (finite(value.speed)) play.speed = value.speed;
    if (value.preservePitch === false) play.preservePitch = false;
    return play;
  },
  hold: (value) =>
    finite(value.source) && finite(value.duration)
      ? { kind: "hold", source: value.source, duration: value.duration }
      : null,
  card: (value) =>
    typeof value.cardId === "string" && finite(value.duration)
      ? { kind: "card", cardId: value.cardId, duration: value.duration }
      : null,
};

/** One stored segment with the members its kind needs, or null (as for a kind not known). */
function readSegment(value: unknown): EditSegment | null {
  if (!isObject(value) || typeof value.kind !== "string") return null;
  if (!Object.hasOwn(SEGMENT_READERS, value.kind)) return null;
  return SEGMENT_READERS[value.kind as SegmentKind](value);
}

/**
 * A stored edit list, taken only whole: anything but a list, one segment without the members
 * its kind needs, or nothing left to play after the limits, is none.
 */
export function readEditList(value: unknown): EditSegment[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const segments = (value as unknown[]).map(readSegment);
  if (segments.some((s) => s === null)) return null;
  const list = limitEditList(segments as EditSegment[]);
  return list.length > 0 ? list : null;
}
