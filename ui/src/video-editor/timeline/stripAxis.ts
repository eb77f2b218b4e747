// The strip's horizontal axis: the whole recording (head and tail trims undone) at a scale in
// pixels per second, scrolled to a full-extent time at its left edge. Output time t lies at
// full-extent time `trimHead` + t.

export interface StripAxis {
  /** Width of the strip in CSS pixels. */
  viewW: number;
  /** Pixels per second; 0 until the first draw with a width sets it. */
  pxPerSec: number;
  /** Full-extent time at the left edge. */
  scrollSec: number;
  /** The full extent F, seconds. */
  fullExtent: number;
  /** The trimmed-away head, seconds of full extent. */
  trimHead: number;
}

export type AxisView = Pick<StripAxis, "pxPerSec" | "scrollSec">;

/** Zoom steps: the wheel, the buttons and the keys; the deepest zoom over the fit scale. */
export const WHEEL_ZOOM_STEP = 1.15;
export const BUTTON_ZOOM_STEP = 1.5;
export const MAX_ZOOM = 40;

/** F: the full extent, else the output's length, else 1; never below 0.0001 s. */
export function fullExtentOf(fullExtentDuration: number, duration: number): number {
  const f = fullExtentDuration > 0 ? fullExtentDuration : duration > 0 ? duration : 1;
  return Math.max(0.0001, f);
}

export const fitScale = (a: StripAxis) => a.viewW / a.fullExtent;

/** The effective scale: the one set, else the fit. */
export const scaleOf = (a: StripAxis) => (a.pxPerSec > 0 ? a.pxPerSec : fitScale(a));

/** Strip x of an output time. */
export const timeToX = (a: StripAxis, t: number) => (a.trimHead + t - a.scrollSec) * scaleOf(a);

/** Output time at a strip x. */
export const xToTime = (a: StripAxis, x: number) => x / scaleOf(a) + a.scrollSec - a.trimHead;

/** Full-extent time at a strip x. */
export const fullTimeAt = (a: StripAxis, x: number) => a.scrollSec + x / scaleOf(a);

export const maxScroll = (a: StripAxis) => Math.max(0, a.fullExtent - a.viewW / scaleOf(a));

export const clampScroll = (a: StripAxis, scrollSec: number) =>
  Math.min(Math.max(scrollSec, 0), maxScroll(a));

/** More than the whole recording's width: the wheel scrolls. */
export const isZoomed = (a: StripAxis) => a.fullExtent * scaleOf(a) > a.viewW + 1;

/** The output time under a pointer at strip x, within the strip and the output. */
export function timeUnder(a: StripAxis, x: number, duration: number): number {
  const t = xToTime(a, Math.min(Math.max(x, 0), a.viewW));
  return Math.min(Math.max(t, 0), Math.max(0, duration));
}

/** Zoom by `factor` within fit..40 × fit, the full-extent time `anchor` staying on its pixel. */
export function zoomAbout(a: StripAxis, factor: number, anchor: number): AxisView {
  const fit = fitScale(a);
  const s = scaleOf(a);
  const next = Math.min(Math.max(s * factor, fit), MAX_ZOOM * fit);
  if (!(next > 0)) return { pxPerSec: a.pxPerSec, scrollSec: a.scrollSec };
  const scrollSec = anchor - ((anchor - a.scrollSec) * s) / next;
  return { pxPerSec: next, scrollSec: clampScroll({ ...a, pxPerSec: next }, scrollSec) };
}

/** The whole recording across the strip. */
export function zoomToFit(a: StripAxis): AxisView {
  if (!(a.viewW > 0)) return { pxPerSec: a.pxPerSec, scrollSec: a.scrollSec };
  return { pxPerSec: fitScale(a), scrollSec: 0 };
}

/**
 * The scroll after a plain wheel step (the larger of the two deltas, in pixels), or null when
 * the strip is not zoomed and the page should scroll instead.
 */
export function wheelScroll(a: StripAxis, deltaX: number, deltaY: number): number | null {
  if (!isZoomed(a)) return null;
  const d = Math.abs(deltaX) > Math.abs(deltaY) ? deltaX : deltaY;
  return clampScroll(a, a.scrollSec + d / scaleOf(a));
}

/** The zoom bar's thumb, in percent of its track. */
export function scrollThumb(a: StripAxis): { left: number; width: number } {
  return {
    left: Math.max(0, (a.scrollSec / a.fullExtent) * 100),
    width: Math.min(100, (a.viewW / scaleOf(a) / a.fullExtent) * 100),
  };
}

/** The scroll while the thumb is dragged `dx` pixels along a track of `trackWidth`. */
export function thumbDragScroll(
  a: StripAxis,
  scrollAtPress: number,
  dx: number,
  trackWidth: number,
) {
  return clampScroll(a, scrollAtPress + (dx / Math.max(1, trackWidth)) * a.fullExtent);
}
