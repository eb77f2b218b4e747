// Where the capture bar sits: centred, a little below the top edge of the primary monitor.
import type { Monitor } from "../shell/window";

export const BAR_WIDTH = 800;
export const BAR_HEIGHT = 80;
export const BAR_OPEN_HEIGHT = 600;
export const BAR_TOP_GAP = 12;

/**
 * The bar's top-left corner in physical pixels. `scale` is the one the shell applies to the
 * bar's logical sizes (its window's integer toolkit scale), not the monitor's `scaleFactor`:
 * on X11 that one is the font DPI over 96, which the shell never uses for windows.
 */
export function barPosition(monitor: Monitor, scale: number): { x: number; y: number } {
  const k = scale > 0 ? scale : 1;
  return {
    x: Math.round(monitor.position.x + (monitor.size.width - BAR_WIDTH * k) / 2),
    y: Math.round(monitor.position.y + BAR_TOP_GAP * k),
  };
}
