// One WebGL surface per window for the renderer and the export, reused across sizes.
import type { ShaderParams } from "./params";
import {
  createShaderContext,
  loseShaderContext,
  renderShaderFrame,
  type ShaderContext,
} from "./program";

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

// A canvas element rather than an OffscreenCanvas: this engine gives an OffscreenCanvas no
// WebGL unless its AllowWebGLInWorkers feature is on.
// One context is kept and its canvas resized: a context per size would pile up live contexts
// until the engine loses the oldest one, which may be a live editor layer.
class SharedShaderSurface {
  private canvas: HTMLCanvasElement | null = null;
  private context: ShaderContext | null = null;
  /** How many contexts this window has made, for tests that guard the reuse. */
  contextsMade = 0;

  draw(target: Context2D, width: number, height: number, seconds: number, params: ShaderParams) {
    // A canvas keeps its lost context for good, so a lost one needs a new canvas.
    if (this.context?.gl.isContextLost()) this.release();
    const canvas = (this.canvas ??= document.createElement("canvas"));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    if (!this.context) {
      this.context = createShaderContext(canvas);
      this.contextsMade += 1;
    }
    renderShaderFrame(this.context, width, height, seconds * params.speed, params);
    target.drawImage(canvas, 0, 0, width, height);
  }

  release() {
    if (this.context) loseShaderContext(this.context);
    this.context = null;
    this.canvas = null;
  }
}

export const sharedShaderSurface = new SharedShaderSurface();

/** One frame of the scene at `seconds` × speed, copied to `target` at (0, 0) over width × height. */
export function drawShaderBackground(
  target: Context2D,
  width: number,
  height: number,
  seconds: number,
  params: ShaderParams,
): void {
  sharedShaderSurface.draw(target, width, height, seconds, params);
}

/** Loses the shared context and forgets the surface; the next draw makes a new one. */
export function releaseShaderBackground(): void {
  sharedShaderSurface.release();
}
