// The bars of a row in source time (system audio, microphone): drawn through the edit list on the
// strip's axis, so a cut takes its audio out, a freeze or card leaves a silent gap, and the
// microphone's sync offset shifts its bars. Only the visible bars are computed, one per 6 px.
import { sourceAtTimeline, type EditSegment } from "../../model/editList";
import { PEAKS_PER_SECOND } from "./peaks";

export const BAR_WIDTH = 3;
export const BAR_STEP = 6;

export interface WarpedRow {
  viewW: number;
  height: number;
  pxPerSec: number;
  /** Full-extent time at the left edge. */
  scrollSec: number;
  fullExtentDuration: number;
  /** The edit list with its head and tail trims undone. */
  fullExtentList: readonly EditSegment[];
  /** Seconds added to the source time. */
  syncOffset: number;
  /** Decoded length of the file. */
  audioDuration: number;
  peaks: Float32Array;
  /** Full-extent time of the playhead: bars up to it are drawn as played. */
  playedUntil: number;
}

export interface Bar {
  /** Left edge, CSS px. */
  x: number;
  y: number;
  height: number;
  played: boolean;
}

export function warpedBars(row: WarpedRow): Bar[] {
  const bars: Bar[] = [];
  if (row.pxPerSec <= 0 || row.peaks.length === 0) return bars;
  const last = row.peaks.length - 1;
  for (let centre = BAR_WIDTH / 2; centre < row.viewW; centre += BAR_STEP) {
    const tau = row.scrollSec + centre / row.pxPerSec;
    if (row.fullExtentDuration > 0 && tau > row.fullExtentDuration) break;
    const { source, frozen } = sourceAtTimeline(row.fullExtentList, tau);
    if (frozen) continue;
    const u = source + row.syncOffset;
    if (u < 0 || u > row.audioDuration) continue;
    const peak = row.peaks[Math.min(last, Math.floor(u * PEAKS_PER_SECOND))]!;
    if (peak === 0) continue;
    const height = Math.max(1, peak * 0.9 * row.height);
    bars.push({
      x: centre - BAR_WIDTH / 2,
      y: (row.height - height) / 2,
      height,
      played: tau <= row.playedUntil,
    });
  }
  return bars;
}
