// The arithmetic of moving, resizing and turning a sticker; a drag is computed from the values
// at the press.
import type { Point } from "../../../viewport/zoomAtPoint";

export const MOVE_DEAD_ZONE = 3;
export const MIN_STICKER_SIZE = 0.01;
export const MAX_STICKER_SIZE = 0.5;

export interface MoveStart {
  pointer: Point;
  /** The sticker's centre as fractions of the layer. */
  x: number;
  y: number;
  /** The layer's on-screen size. */
  width: number;
  height: number;
}

/**
 * The sticker's new centre, or null while the pointer has not yet left the dead zone (`moved`
 * says whether it has before).
 */
export function movedTo(start: MoveStart, pointer: Point, moved: boolean): Point | null {
  const dx = pointer.x - start.pointer.x;
  const dy = pointer.y - start.pointer.y;
  if (!moved && Math.abs(dx) < MOVE_DEAD_ZONE && Math.abs(dy) < MOVE_DEAD_ZONE) return null;
  return { x: start.x + dx / (start.width || 1), y: start.y + dy / (start.height || 1) };
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** The size after the pointer went from `from` to `to` around `centre`, kept in bounds. */
export function resizedTo(size0: number, centre: Point, from: Point, to: Point): number {
  const d0 = distance(centre, from) || 1;
  const size = (size0 * distance(centre, to)) / d0;
  return Math.min(MAX_STICKER_SIZE, Math.max(MIN_STICKER_SIZE, size));
}

/** The rotation in degrees that points the sticker's top at the pointer. */
export function rotationTowards(centre: Point, pointer: Point): number {
  return (Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * 180) / Math.PI + 90;
}
