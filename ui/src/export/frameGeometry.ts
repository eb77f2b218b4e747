// Where the video lies in an exported frame: fitted inside the padding with its own aspect, and
// scaled about the zoom's focus point, which may carry it over the padding and past the edges.
import type { Zoom } from "../video-editor/motion/useMotionEngine";

/** A rectangle in output pixels. */
export interface FrameRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface VideoSize {
  width: number;
  height: number;
}

/** A zoom at or below this scale leaves the picture where it is. */
export const NO_ZOOM_SCALE = 1.0001;

/** The video's rectangle centred in the box inside the padding; the box itself without a size. */
export function fittedVideoRect(
  W: number,
  H: number,
  padding: number,
  video: VideoSize | null,
): FrameRect {
  const iw = Math.max(0, W - 2 * padding);
  const ih = Math.max(0, H - 2 * padding);
  if (!video || !(video.width > 0 && video.height > 0) || !(iw > 0 && ih > 0)) {
    return { x: padding, y: padding, w: iw, h: ih };
  }
  const a = video.width / video.height;
  const w = a > iw / ih ? iw : ih * a;
  const h = a > iw / ih ? iw / a : ih;
  return { x: padding + (iw - w) / 2, y: padding + (ih - h) / 2, w, h };
}

/** The rectangle scaled about its point (offsetX, offsetY), which stays in place. */
export function zoomedRect(rect: FrameRect, zoom: Zoom): FrameRect {
  if (zoom.scale <= NO_ZOOM_SCALE) return rect;
  const fx = rect.x + zoom.offsetX * rect.w;
  const fy = rect.y + zoom.offsetY * rect.h;
  const w = rect.w * zoom.scale;
  const h = rect.h * zoom.scale;
  return { x: fx - zoom.offsetX * w, y: fy - zoom.offsetY * h, w, h };
}
