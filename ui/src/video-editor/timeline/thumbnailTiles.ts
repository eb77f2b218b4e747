// The thumbnail row: n tiles across the strip, each showing the picture of the source time at
// its centre, cropped about its middle to the tile's shape.
import { sourceAtTimeline, type EditSegment } from "../model/editList";
import { scaleOf, type StripAxis } from "./stripAxis";

/** Which of the n thumbnails each of the n tiles shows. */
export function tileThumbnails(
  axis: StripAxis,
  n: number,
  fullExtentList: readonly EditSegment[],
  sourceDuration: number,
): number[] {
  const span = axis.viewW / scaleOf(axis);
  const length = sourceDuration > 0 ? sourceDuration : 1;
  return Array.from({ length: n }, (_, i) => {
    const c = axis.scrollSec + ((i + 0.5) / n) * span;
    const source = sourceAtTimeline(fullExtentList, c).source;
    return Math.min(Math.max(Math.floor((source / length) * n), 0), n - 1);
  });
}

/** The part of a w × h picture that covers a tile of tileW × tileH, about its centre. */
export function coverCrop(w: number, h: number, tileW: number, tileH: number) {
  const aspect = tileW / tileH;
  if (!(aspect > 0) || !(w > 0) || !(h > 0)) return { sx: 0, sy: 0, sw: w, sh: h };
  if (w / h > aspect) {
    const sw = h * aspect;
    return { sx: (w - sw) / 2, sy: 0, sw, sh: h };
  }
  const sh = w / aspect;
  return { sx: 0, sy: (h - sh) / 2, sw: w, sh };
}
