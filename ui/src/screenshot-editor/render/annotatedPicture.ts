// The picture with its blur regions and arrows, as the editor canvas shows it and the renderer
// draws it inside the frame.
import { drawArrow } from "../tools/arrow/drawArrow";
import type { BlurRegion, ScreenshotArrow } from "../store";
import { pixelate } from "../tools/blur/pixelate";

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export const DEFAULT_ARROW_WIDTH = 5;

export function drawAnnotatedPicture(
  ctx: Context2D,
  image: CanvasImageSource,
  blurs: readonly BlurRegion[],
  arrows: readonly ScreenshotArrow[],
) {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.drawImage(image, 0, 0);
  for (const b of blurs) pixelate(ctx, b.x, b.y, b.w, b.h);
  for (const a of arrows) {
    drawArrow(ctx, a.x1, a.y1, a.x2, a.y2, a.color, a.width || DEFAULT_ARROW_WIDTH);
  }
}
