// Pixelated blur regions, shared by the live editor canvas and the screenshot renderer.

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type Surface = HTMLCanvasElement | OffscreenCanvas;

export interface Size {
  width: number;
  height: number;
}

const MIN_SCRATCH = 64;

/**
 * The scratch surface's size for a request of need.width × need.height: grown by half again
 * when too small in either direction, shrunk when more than three times too large in both, so
 * that pixelating many regions allocates nothing and one huge region is not kept for ever.
 */
export function scratchSize(current: Size | null, need: Size): Size {
  if (!current) {
    return { width: Math.max(MIN_SCRATCH, need.width), height: Math.max(MIN_SCRATCH, need.height) };
  }
  if (need.width > current.width || need.height > current.height) {
    return {
      width: Math.ceil(Math.max(1.5 * need.width, current.width)),
      height: Math.ceil(Math.max(1.5 * need.height, current.height)),
    };
  }
  if (current.width > 3 * need.width && current.height > 3 * need.height) {
    return { width: Math.ceil(1.5 * need.width), height: Math.ceil(1.5 * need.height) };
  }
  return current;
}

// One per window, made on first use.
class PixelateScratch {
  private surface: Surface | null = null;
  private ctx: Context2D | null = null;

  take(need: Size): Context2D {
    const current = this.surface
      ? { width: this.surface.width, height: this.surface.height }
      : null;
    const next = scratchSize(current, need);
    if (!this.surface) {
      this.surface =
        typeof OffscreenCanvas !== "undefined"
          ? new OffscreenCanvas(next.width, next.height)
          : Object.assign(document.createElement("canvas"), next);
      this.ctx = this.surface.getContext("2d", { alpha: true }) as Context2D | null;
      if (!this.ctx) throw new Error("Canvas 2D not available");
    } else if (next !== current) {
      this.surface.width = next.width;
      this.surface.height = next.height;
    }
    // Resizing resets the surface's state, smoothing included.
    this.ctx!.imageSmoothingEnabled = false;
    return this.ctx!;
  }

  /** The surface's current size, or null before first use. */
  get size(): Size | null {
    return this.surface ? { width: this.surface.width, height: this.surface.height } : null;
  }
}

export const pixelateScratch = new PixelateScratch();

/**
 * Pixelates (x, y, w, h) of the context's canvas in place with nearest-neighbour scaling: a block
 * of `block` pixels becomes one sample, at least one per side. A clip in force stays in force.
 */
export function pixelate(ctx: Context2D, x: number, y: number, w: number, h: number, block = 10) {
  if (w <= 0 || h <= 0 || block <= 0) return;
  const sw = Math.max(1, Math.floor(w / block));
  const sh = Math.max(1, Math.floor(h / block));
  const scratch = pixelateScratch.take({ width: sw, height: sh });
  scratch.clearRect(0, 0, sw, sh);
  scratch.drawImage(ctx.canvas, x, y, w, h, 0, 0, sw, sh);
  ctx.save();
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(scratch.canvas, 0, 0, sw, sh, x, y, w, h);
  ctx.restore();
}
