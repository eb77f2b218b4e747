// The live shader layer's clock and frame loop over one canvas.
import type { ShaderParams } from "./params";
import {
  createShaderContext,
  loseShaderContext,
  renderShaderFrame,
  type ShaderContext,
} from "./program";

export class ShaderAnimator {
  readonly params: ShaderParams;
  private readonly canvas: HTMLCanvasElement;
  private readonly context: ShaderContext;
  private readonly createdAt = performance.now();
  private frameId: number | null = null;
  // Bound once: a closure per frame would be an allocation per frame.
  private readonly onFrame = (now: number) => {
    this.frameId = requestAnimationFrame(this.onFrame);
    this.renderAt(((now - this.createdAt) / 1000) * this.params.speed);
  };

  /** Fails with "WebGL2 not available" or the driver's log when the program cannot be built. */
  constructor(canvas: HTMLCanvasElement, params: ShaderParams) {
    this.canvas = canvas;
    this.params = params;
    this.context = createShaderContext(canvas);
  }

  get running(): boolean {
    return this.frameId !== null;
  }

  start(): void {
    if (this.frameId === null) this.frameId = requestAnimationFrame(this.onFrame);
  }

  stop(): void {
    if (this.frameId !== null) cancelAnimationFrame(this.frameId);
    this.frameId = null;
  }

  destroy(): void {
    this.stop();
    loseShaderContext(this.context);
  }

  /** Draws the scene at scene time `t` on the canvas's current pixel size. */
  renderAt(t: number): void {
    const { width, height } = this.canvas;
    if (width === 0 || height === 0) return;
    renderShaderFrame(this.context, width, height, t, this.params);
  }
}
