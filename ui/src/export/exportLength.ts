// The length readout of the export dialog: the edit's length, and the file's when speed
// changes make them differ. A GIF is made from the rendered video and lasts as long as it.
import { renderedLength, timelineLength, type EditSegment } from "../video-editor/model";

/** Whole minutes and two-digit seconds, rounded to the second: 95.4 → "1:35". */
export function formatLength(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function lengthReadout(list: readonly EditSegment[]): string {
  const edit = timelineLength(list);
  const file = renderedLength(list);
  if (Math.abs(edit - file) <= 0.05) return formatLength(edit);
  return `${formatLength(edit)} → ${formatLength(file)}`;
}
