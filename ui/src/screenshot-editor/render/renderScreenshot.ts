// The edited screenshot as PNG bytes: background, shadow, rounded picture, blurs, arrows, stickers.
import { parseCanvasBackground } from "../../drawing/canvasBackground";
import { drawArrow } from "../tools/arrow/drawArrow";
import type { BlurRegion, ScreenshotArrow, Sticker } from "../store";
import { shadowRgba, type FrameStyle } from "../../drawing/frameStyle";
import { drawBlurredImage } from "../../drawing/gaussianBlur";
import { urlIsOpaque } from "./opaqueImage";
import { pixelate } from "../tools/blur/pixelate";
import { drawShaderBackground } from "../../drawing/shader/background";
import type { ShaderParams } from "../../drawing/shader/params";
import { loadImage, roundedRectPath } from "../../drawing/canvas";

import type { Context2D } from "../../drawing/canvas";

export interface ScreenshotRenderRequest extends Omit<FrameStyle, "shaderParams"> {
  imageData: string;
  shaderParams?: ShaderParams | null;
  blurs: BlurRegion[];
  arrows: ScreenshotArrow[];
  stickers: Sticker[];
}

type Rect = [x: number, y: number, w: number, h: number];

/**
 * The canvas outside the picture's corner-free middle, in four whole-pixel strips that do not
 * overlap; null when the picture is too small to have such a middle. Under an opaque picture
 * neither background nor shadow can be seen, and a blurred shadow over the whole canvas costs
 * most of a large render.
 */
export function stripsAround(W: number, H: number, p: number, n: number, r: number, c: number) {
  const x0 = Math.ceil(p + c);
  const x1 = Math.floor(p + n - c);
  const y0 = Math.ceil(p + c);
  const y1 = Math.floor(p + r - c);
  if (x1 <= x0 || y1 <= y0) return null;
  const strips: Rect[] = [
    [0, 0, W, y0],
    [0, y1, W, H - y1],
    [0, y0, x0, y1 - y0],
    [x1, y0, W - x1, y1 - y0],
  ];
  return strips.filter(([, , w, h]) => w > 0 && h > 0);
}

function newCanvas(width: number, height: number): HTMLCanvasElement {
  return Object.assign(document.createElement("canvas"), { width, height });
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas 2D not available");
  return ctx;
}

async function drawBackground(
  ctx: Context2D,
  req: ScreenshotRenderRequest,
  W: number,
  H: number,
  strips: Rect[] | null,
) {
  if (req.shaderEnabled && req.shaderParams) {
    const layer = newCanvas(W, H);
    drawShaderBackground(context2d(layer), W, H, performance.now() / 1000, req.shaderParams);
    ctx.drawImage(layer, 0, 0);
    releaseCanvas(layer);
    return;
  }
  if (req.backgroundImage) {
    const image = await loadImage(req.backgroundImage).catch(() => null);
    if (!image) return; // a missing background leaves the margins transparent
    const k = Math.max(W / image.naturalWidth, H / image.naturalHeight);
    const w = image.naturalWidth * k;
    const h = image.naturalHeight * k;
    drawBlurredImage(ctx, image, (W - w) / 2, (H - h) / 2, w, h, req.backgroundBlur);
    return;
  }
  ctx.fillStyle = parseCanvasBackground(ctx, req.background, W, H);
  for (const strip of strips ?? [[0, 0, W, H]]) ctx.fillRect(...strip);
}

// Paints only the shadow: the shape itself lies D pixels left of the canvas while the shadow is
// offset D pixels back into place.
function drawShadow(
  ctx: Context2D,
  req: ScreenshotRenderRequest,
  n: number,
  r: number,
  c: number,
  strips: Rect[] | null,
) {
  if (req.shadowInset || !(req.shadowOpacity > 0)) return;
  const { width: W, height: H } = ctx.canvas;
  const p = req.padding;
  const s = req.shadowSpread;
  const D = W + H + 4 * req.shadowBlur + 9999;
  // A shadow drawn under a rectangular clip is blurred over the clip's area only.
  for (const strip of strips ?? [null]) {
    ctx.save();
    if (strip) {
      ctx.beginPath();
      ctx.rect(...strip);
      ctx.clip();
    }
    ctx.shadowColor = shadowRgba(req.shadowColor, req.shadowOpacity);
    ctx.shadowBlur = req.shadowBlur;
    ctx.shadowOffsetX = req.shadowX + D;
    ctx.shadowOffsetY = req.shadowY;
    ctx.fillStyle = "#000000";
    roundedRectPath(ctx, p - s - D, p - s, n + 2 * s, r + 2 * s, c);
    ctx.fill();
    ctx.restore();
  }
}

/** The stickers' font family, in the editor's preview as in the render. */
export const STICKER_FONT_FAMILY = 'serif, "Noto Color Emoji"';

function drawStickers(ctx: Context2D, stickers: Sticker[], p: number, n: number, r: number) {
  for (const sticker of stickers) {
    ctx.save();
    ctx.translate(p + sticker.x * n, p + sticker.y * r);
    ctx.rotate((sticker.rotation * Math.PI) / 180);
    ctx.font = `${sticker.size * n}px ${STICKER_FONT_FAMILY}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    // Colour glyphs still take the fill's alpha, and the background may have left a
    // transparent fill behind.
    ctx.fillStyle = "#000000";
    ctx.fillText(sticker.emoji, 0, 0);
    ctx.restore();
  }
}

function toPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error("toBlob failed"))),
      "image/png",
    ),
  );
}

/** The decorated screenshot's PNG bytes. */
export async function renderScreenshot(req: ScreenshotRenderRequest): Promise<Uint8Array> {
  if (!req.imageData) throw new Error("No image data");
  const [image, opaque] = await Promise.all([loadImage(req.imageData), urlIsOpaque(req.imageData)]);
  const p = req.padding;
  const canvas = newCanvas(image.naturalWidth + 2 * p, image.naturalHeight + 2 * p);
  try {
    return await renderInto(canvas, image, opaque, req);
  } finally {
    releaseCanvas(canvas);
  }
}

// A render's canvas holds a full-size bitmap; giving it back at once keeps a run of large
// captures from piling bitmaps up until the collector comes by.
function releaseCanvas(canvas: HTMLCanvasElement) {
  canvas.width = 0;
  canvas.height = 0;
}

async function renderInto(
  canvas: HTMLCanvasElement,
  image: HTMLImageElement,
  opaque: boolean,
  req: ScreenshotRenderRequest,
): Promise<Uint8Array> {
  const n = image.naturalWidth;
  const r = image.naturalHeight;
  const p = req.padding;
  const ctx = context2d(canvas);
  const c = Math.min(req.borderRadius, n / 2, r / 2);
  const strips = opaque ? stripsAround(canvas.width, canvas.height, p, n, r, c) : null;

  await drawBackground(ctx, req, canvas.width, canvas.height, strips);
  drawShadow(ctx, req, n, r, c, strips);

  ctx.save();
  roundedRectPath(ctx, p, p, n, r, c);
  ctx.clip();
  ctx.drawImage(image, p, p);
  for (const b of req.blurs) pixelate(ctx, p + b.x, p + b.y, b.w, b.h);
  ctx.restore();

  for (const a of req.arrows) {
    drawArrow(ctx, p + a.x1, p + a.y1, p + a.x2, p + a.y2, a.color, a.width || 5);
  }
  drawStickers(ctx, req.stickers, p, n, r);

  const blob = await toPng(canvas);
  return new Uint8Array(await blob.arrayBuffer());
}
