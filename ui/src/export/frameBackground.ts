// The frame's plain background at the output size: the custom picture, else the background
// text, painted once per export into a canvas without alpha and copied under every frame. The
// text is read with the screenshot renderer's grammar, so that a gradient runs as the preview's
// CSS shows it; what the canvas cannot paint ("transparent", an unknown colour) stays black,
// since MP4 and WebM carry no alpha.
import { parseCanvasBackground } from "../drawing/canvasBackground";
import { drawBlurredImage } from "../drawing/gaussianBlur";
import { newSurface, type Context2D, type Surface } from "../drawing/canvas";

export type BackgroundCanvas = Surface;

/** The background text as a fill over a W × H frame: a gradient or a colour. */
export { parseBackground as parseFrameBackground } from "../drawing/canvasBackground";

/** A picture's size, whatever kind of picture it is. */
export function pictureSize(picture: CanvasImageSource): { w: number; h: number } {
  if (typeof VideoFrame !== "undefined" && picture instanceof VideoFrame) {
    return { w: picture.displayWidth, h: picture.displayHeight };
  }
  if (typeof HTMLVideoElement !== "undefined" && picture instanceof HTMLVideoElement) {
    return { w: picture.videoWidth, h: picture.videoHeight };
  }
  if (typeof HTMLImageElement !== "undefined" && picture instanceof HTMLImageElement) {
    return { w: picture.naturalWidth, h: picture.naturalHeight };
  }
  if (typeof SVGImageElement !== "undefined" && picture instanceof SVGImageElement) {
    return { w: picture.width.baseVal.value, h: picture.height.baseVal.value };
  }
  const sized = picture as { width: number; height: number };
  return { w: sized.width, h: sized.height };
}

function opaqueContext(canvas: Surface): Context2D {
  const ctx = canvas.getContext("2d", { alpha: false }) as Context2D | null;
  if (!ctx) throw new Error("Canvas 2D not available");
  return ctx;
}

/**
 * A blur of b spreads the black beyond a fill into it; drawn over this much more on every side,
 * the frame's edges keep their colour, as in the preview, whose blurred layer is larger too.
 */
const blurMargin = (b: number) => (b > 0 ? Math.ceil(3 * b) : 0);

/**
 * The picture drawn over the frame as `cover` does, centred and cut to the frame's aspect; when
 * blurred, over the blur's margin more on every side, so that its blurred edges lie outside.
 */
function paintImage(ctx: Context2D, W: number, H: number, image: CanvasImageSource, b: number) {
  const { w: iw, h: ih } = pictureSize(image);
  if (!(iw > 0 && ih > 0)) return;
  const cw = iw / ih > W / H ? ih * (W / H) : iw;
  const ch = iw / ih > W / H ? ih : iw / (W / H);
  const margin = blurMargin(b);
  const sx = (W + 2 * margin) / cw;
  const sy = (H + 2 * margin) / ch;
  const x = -margin - ((iw - cw) / 2) * sx;
  const y = -margin - ((ih - ch) / 2) * sy;
  drawBlurredImage(ctx, image, x, y, iw * sx, ih * sy, b);
}

/** The background text's fill; blurred, painted larger by the margin and blurred as a picture. */
function paintFill(ctx: Context2D, W: number, H: number, text: string, b: number) {
  if (!(b > 0)) {
    ctx.fillStyle = parseCanvasBackground(ctx, text, W, H);
    ctx.fillRect(0, 0, W, H);
    return;
  }
  const m = blurMargin(b);
  const layer = newSurface(W + 2 * m, H + 2 * m);
  const lctx = opaqueContext(layer);
  lctx.translate(m, m);
  lctx.fillStyle = parseCanvasBackground(lctx, text, W, H);
  lctx.fillRect(-m, -m, W + 2 * m, H + 2 * m);
  drawBlurredImage(ctx, layer, -m, -m, W + 2 * m, H + 2 * m, b);
  layer.width = 0;
  layer.height = 0;
}

export interface PlainBackground {
  background: string;
  backgroundBlur: number;
}

/** The background canvas of a W × H frame: black, then the picture or the background's fill. */
export function paintFrameBackground(
  W: number,
  H: number,
  style: PlainBackground,
  image: CanvasImageSource | null,
): BackgroundCanvas {
  const canvas = newSurface(W, H);
  const ctx = opaqueContext(canvas);
  ctx.fillStyle = "#000000";
  ctx.fillRect(0, 0, W, H);
  const b = Math.max(0, style.backgroundBlur || 0);
  if (image) paintImage(ctx, W, H, image, b);
  else paintFill(ctx, W, H, style.background, b);
  return canvas;
}
