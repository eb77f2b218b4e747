// The recording's picture over the whole frame, nothing else drawn.
import type { FrameDrawer, Picture } from "./encodeRoads";

type Context2D = OffscreenCanvasRenderingContext2D;

function drawPlain(ctx: Context2D, picture: Picture): void {
  ctx.drawImage(picture as CanvasImageSource, 0, 0, ctx.canvas.width, ctx.canvas.height);
}

export const plainDrawer: FrameDrawer = {
  full: (ctx, picture) => drawPlain(ctx, picture),
  edited: (ctx, picture) => drawPlain(ctx, picture),
};
