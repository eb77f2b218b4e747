// Zooming a transformed view about the pointer, shared by the screenshot canvas and the video
// preview. The view shows a point at offset p from its centre at s × (p + t) from it.
import { MAX_SCALE, MIN_SCALE } from "./viewport";

export const ZOOM_STEP = 0.1;

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Zoom {
  scale: number;
  translate: Point;
}

const clampScale = (s: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));

/**
 * One wheel step towards `direction` (+1 in, −1 out, 0 none) keeping the point under the pointer
 * in place. `box` is the zoomed element's on-screen box, which already holds s × t; without it
 * only the scale changes.
 */
export function zoomAtPoint(
  px: number,
  py: number,
  direction: number,
  box: Box | null,
  scale: number,
  translate: Point,
): Zoom {
  // Rounded so that ten steps in from 1 land on 2 exactly.
  const next = clampScale(Math.round((scale + ZOOM_STEP * direction) * 1e6) / 1e6);
  if (!box) return { scale: next, translate };
  if (next === scale) return { scale, translate };
  const cx = box.left + box.width / 2;
  const cy = box.top + box.height / 2;
  const u = (px - cx) / scale;
  const v = (py - cy) / scale;
  return {
    scale: next,
    translate: {
      x: (px - cx + scale * translate.x) / next - u,
      y: (py - cy + scale * translate.y) / next - v,
    },
  };
}

/**
 * Several steps in a row, the box following each one as the layout would: its untransformed
 * centre stays put and its size goes with the scale.
 */
export function zoomSteps(
  px: number,
  py: number,
  steps: number,
  box: Box | null,
  scale: number,
  translate: Point,
): Zoom {
  let zoom: Zoom = { scale, translate };
  let current = box;
  const direction = Math.sign(steps);
  for (let i = 0; i < Math.abs(steps); i++) {
    const next = zoomAtPoint(px, py, direction, current, zoom.scale, zoom.translate);
    if (current) {
      const k = next.scale / zoom.scale;
      const cx = current.left + current.width / 2 - zoom.scale * zoom.translate.x;
      const cy = current.top + current.height / 2 - zoom.scale * zoom.translate.y;
      const width = current.width * k;
      const height = current.height * k;
      current = {
        left: cx + next.scale * next.translate.x - width / 2,
        top: cy + next.scale * next.translate.y - height / 2,
        width,
        height,
      };
    }
    zoom = next;
  }
  return zoom;
}

/** The translation while panning: the grabbed point stays under the pointer at any zoom. */
export function panTranslate(start: Point, dx: number, dy: number, scale: number): Point {
  return { x: start.x + dx / scale, y: start.y + dy / scale };
}

// How much wheel delta one notch of a mouse wheel makes, by deltaMode (pixels, lines, pages).
// Engines differ in pixels: WebKitGTK sends 86 for a notch, others 100 or 120.
const NOTCH = [100, 3, 1];

/**
 * Turns wheel deltas into zoom steps, positive to zoom in. An event of half a notch or more is
 * a mouse wheel's: one step per notch, rounded, at least one. Smaller deltas come from touchpads,
 * many to a flick: they add up, a step per whole notch, so that a flick does not race to the
 * limit.
 */
export class WheelStepper {
  private rest = 0;

  push(deltaY: number, deltaMode: number): number {
    const notches = -deltaY / (NOTCH[deltaMode] ?? NOTCH[0]!);
    if (notches === 0) return 0;
    if (Math.abs(notches) >= 0.5) {
      this.rest = 0;
      return Math.sign(notches) * Math.max(1, Math.round(Math.abs(notches)));
    }
    if (Math.sign(notches) !== Math.sign(this.rest)) this.rest = 0;
    this.rest += notches;
    const steps = Math.trunc(this.rest) || 0;
    this.rest -= steps;
    return steps;
  }
}
