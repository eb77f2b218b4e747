// Screen pixels of the tracking file to fractions of the recorded frame.

/** The captured area's top-left corner and size in the tracking file's screen pixels. */
export interface CaptureContext {
  offsetX: number;
  offsetY: number;
  width: number;
  height: number;
}

export interface FramePoint {
  x: number;
  y: number;
}

const FALLBACK_SIZE = { width: 1920, height: 1080 };
const CENTRE: FramePoint = { x: 0.5, y: 0.5 };

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/**
 * The session's capture area; without one the recording is taken to start at the screen's
 * origin with the video's own pixel size.
 */
export function captureContextOf(
  session: {
    captureOffsetX?: number;
    captureOffsetY?: number;
    captureWidth?: number;
    captureHeight?: number;
  } | null,
  video: { width: number; height: number } | null,
): CaptureContext {
  const size = video ?? FALLBACK_SIZE;
  return {
    offsetX: session?.captureOffsetX ?? 0,
    offsetY: session?.captureOffsetY ?? 0,
    width: session?.captureWidth ?? size.width,
    height: session?.captureHeight ?? size.height,
  };
}

export function isValidContext(c: CaptureContext): boolean {
  return (
    [c.offsetX, c.offsetY, c.width, c.height].every(Number.isFinite) && c.width > 0 && c.height > 0
  );
}

/**
 * A screen point as fractions 0..1 of the frame; an impossible context pins it to the centre
 * and calls `onInvalid`.
 */
export function transformCoordinates(
  x: number,
  y: number,
  context: CaptureContext,
  onInvalid?: (context: CaptureContext) => void,
): FramePoint {
  if (!isValidContext(context)) {
    onInvalid?.(context);
    return { ...CENTRE };
  }
  return {
    x: clamp01((x - context.offsetX) / context.width),
    y: clamp01((y - context.offsetY) / context.height),
  };
}

/** Warns about an impossible context once per mapper: one line per run, not one per frame. */
export function warnOnceAboutContext(
  warn: (...parts: unknown[]) => void = console.warn,
): (context: CaptureContext) => void {
  let warned = false;
  return (context) => {
    if (warned) return;
    warned = true;
    warn("[transformCoordinates] Invalid capture context:", context, "- using default (0.5, 0.5)");
  };
}
