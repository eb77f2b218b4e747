// Where each segment of the edit list lies on the output axis, and the pieces the strip and
// the timeline panel draw and edit: speed regions and cut marks.
import { segmentLength, segmentSpeed, shownFrame, type EditSegment } from "../model/editList";

export interface SegmentSpan {
  index: number;
  segment: EditSegment;
  /** Output times. */
  start: number;
  end: number;
}

export function segmentSpans(list: readonly EditSegment[]): SegmentSpan[] {
  let start = 0;
  return list.map((segment, index) => {
    const end = start + segmentLength(segment);
    const span = { index, segment, start, end };
    start = end;
    return span;
  });
}

export const isSpeedRegion = (segment: EditSegment) =>
  segment.kind === "play" && segmentSpeed(segment) !== 1;

/** A play segment whose speed is not 1: its index, output and source span and speed. */
export interface SpeedRegion {
  index: number;
  outputStart: number;
  outputEnd: number;
  sourceStart: number;
  sourceEnd: number;
  speed: number;
}

export function speedRegions(list: readonly EditSegment[]): SpeedRegion[] {
  return segmentSpans(list).flatMap(({ index, segment, start, end }) =>
    segment.kind === "play" && isSpeedRegion(segment)
      ? [
          {
            index,
            outputStart: start,
            outputEnd: end,
            sourceStart: segment.start,
            sourceEnd: segment.end,
            speed: segmentSpeed(segment),
          },
        ]
      : [],
  );
}

/** The region a selection names: both ends within 0.05 s of the region's. */
export function regionOfSelection(
  regions: readonly SpeedRegion[],
  range: { start: number; end: number } | null,
): SpeedRegion | null {
  if (!range) return null;
  const near = (a: number, b: number) => Math.abs(a - b) <= 0.05;
  return (
    regions.find((r) => near(r.outputStart, range.start) && near(r.outputEnd, range.end)) ?? null
  );
}

/** Nothing to decorate: no list, no length, or the recording played once at its own speed. */
export function drawsSegments(list: readonly EditSegment[], duration: number): boolean {
  if (!(duration > 0) || list.length === 0) return false;
  const only = list[0]!;
  return !(list.length === 1 && only.kind === "play" && segmentSpeed(only) === 1);
}

const CUT_GAP = 0.001;

/**
 * Output times where a play segment starts at another source time than the one before ends
 * (a play's end, a hold's frame); after a card there is no picture to jump from.
 */
export function cutMarks(spans: readonly SegmentSpan[]): number[] {
  const marks: number[] = [];
  for (let i = 1; i < spans.length; i++) {
    const { segment, start } = spans[i]!;
    if (segment.kind !== "play") continue;
    const before = shownFrame(spans[i - 1]!.segment, "last");
    if (before !== null && Math.abs(segment.start - before) > CUT_GAP) marks.push(start);
  }
  return marks;
}
