// A blur on the zoom layer while the zoom changes fast, so that a zoom in or out reads as motion
// rather than as a jump of sharp pictures.

const FIRST_STEP_S = 1 / 60;
const SHORTEST_STEP_S = 1 / 120;
/** Scale change per second below which the picture stays sharp. */
const RATE_THRESHOLD = 0.5;
const BLUR_PER_RATE = 0.3;
const MAX_BLUR_PX = 2;
/** A zoom that has not changed for this long (ms) stands still: its picture is sharp. */
export const ZOOM_STILL_MS = 50;

export class ZoomMotionBlur {
  private scale: number;
  private changedAt: number | null = null;

  constructor(initialScale = 1) {
    this.scale = initialScale;
  }

  /** The CSS filter for a zoom whose scale is now `scale`, at `nowMs`; undefined for none. */
  next(scale: number, nowMs: number): string | undefined {
    const dt =
      this.changedAt === null
        ? FIRST_STEP_S
        : Math.max((nowMs - this.changedAt) / 1000, SHORTEST_STEP_S);
    const rate = Math.abs(scale - this.scale) / dt;
    this.scale = scale;
    this.changedAt = nowMs;
    if (rate < RATE_THRESHOLD) return undefined;
    const px = Math.min(Math.max(BLUR_PER_RATE * rate, 0), MAX_BLUR_PX);
    return `blur(${px.toFixed(1)}px)`;
  }

  /**
   * Whether the zoom stands still at `nowMs`. The blur is computed only when the zoom changes,
   * so the change that ends a movement (or a seek's jump) would otherwise keep its blur.
   */
  isStill(nowMs: number): boolean {
    return this.changedAt === null || nowMs - this.changedAt >= ZOOM_STILL_MS;
  }
}
