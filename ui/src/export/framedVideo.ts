// The video in its frame: the rounded rectangle's shadow alone, then the picture clipped to it.
import { roundedRectPath } from "../drawing/canvas";
import type { FrameRect } from "./frameGeometry";

export type FrameContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
/** A decoded picture: WebCodecs' frame, a canvas, an image or a video element. */
export type Picture = VideoFrame | CanvasImageSource;

export interface ShadowStyle {
  borderRadius: number;
  shadowColor: string;
  shadowBlur: number;
  shadowOpacity: number;
  shadowX: number;
  shadowY: number;
}

export const cornerRadius = (R: FrameRect, borderRadius: number) =>
  Math.max(0, Math.min(borderRadius, R.w / 2, R.h / 2));

/**
 * Only the shadow is painted: the shape is filled far right of the canvas, with the shadow
 * offset back by the same distance.
 */
export function drawFrameShadow(ctx: FrameContext, R: FrameRect, style: ShadowStyle): void {
  if (!(style.shadowOpacity > 0) || !(R.w > 0 && R.h > 0)) return;
  const away = ctx.canvas.width + R.w + 1000;
  ctx.save();
  ctx.globalAlpha = Math.min(1, style.shadowOpacity);
  ctx.shadowColor = style.shadowColor;
  ctx.shadowBlur = style.shadowBlur;
  ctx.shadowOffsetX = style.shadowX - away;
  ctx.shadowOffsetY = style.shadowY;
  ctx.fillStyle = "#000000";
  roundedRectPath(ctx, R.x + away, R.y, R.w, R.h, cornerRadius(R, style.borderRadius));
  ctx.fill();
  ctx.restore();
}

/** The picture scaled to R, clipped to its rounded corners. */
export function drawClippedVideo(
  ctx: FrameContext,
  picture: Picture,
  R: FrameRect,
  borderRadius: number,
): void {
  if (!(R.w > 0 && R.h > 0)) return;
  ctx.save();
  roundedRectPath(ctx, R.x, R.y, R.w, R.h, cornerRadius(R, borderRadius));
  ctx.clip();
  ctx.drawImage(picture as CanvasImageSource, R.x, R.y, R.w, R.h);
  ctx.restore();
}
