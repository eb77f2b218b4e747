// Picture-space arithmetic of the editor canvas: corner radius, drag rectangles and arrows.
import type { Box } from "../../viewport/zoomAtPoint";

/** Drags of this many picture pixels or fewer are taken for clicks. */
export const MIN_SHAPE = 5;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * The corner radius on screen: `borderRadius` picture pixels scaled to the display, at most half
 * the display's sides; the plain radius while any size is still unknown.
 */
export function cornerRadius(
  borderRadius: number,
  naturalWidth: number,
  naturalHeight: number,
  displayWidth: number,
  displayHeight: number,
): number {
  if (!naturalWidth || !naturalHeight || !displayWidth || !displayHeight) return borderRadius;
  const k = Math.min(displayWidth / naturalWidth, displayHeight / naturalHeight);
  return Math.min(borderRadius * k, displayWidth / 2, displayHeight / 2);
}

/** A client point in picture pixels of a canvas shown in `box`. */
export function toPicture(
  clientX: number,
  clientY: number,
  box: Box,
  canvasWidth: number,
  canvasHeight: number,
) {
  return {
    x: ((clientX - box.left) * canvasWidth) / box.width,
    y: ((clientY - box.top) * canvasHeight) / box.height,
  };
}

/** The rectangle with its origin moved so that width and height are positive. */
export function normaliseRect({ x, y, w, h }: Rect): Rect {
  return { x: w < 0 ? x + w : x, y: h < 0 ? y + h : y, w: Math.abs(w), h: Math.abs(h) };
}

/** A blur region worth keeping, normalised, or null. */
export function blurFromDrag(rect: Rect): Rect | null {
  const r = normaliseRect(rect);
  return r.w > MIN_SHAPE && r.h > MIN_SHAPE ? r : null;
}

/** Whether an arrow drag went far enough in either direction. */
export function arrowLongEnough(x1: number, y1: number, x2: number, y2: number): boolean {
  return Math.abs(x2 - x1) > MIN_SHAPE || Math.abs(y2 - y1) > MIN_SHAPE;
}
