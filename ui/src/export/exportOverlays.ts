// The overlays in an exported frame, laid on the video's rectangle: boxes, text, arrows and
// blurred areas on the zoomed one, webcam pictures on the unzoomed one. Their sizes are pixels of
// a 720-pixel-wide frame, scaled by the rectangle's width.
import {
  overlayGeometryAt,
  overlayOpacityAt,
  type AddedOverlayType,
  type OverlayRecord,
} from "../video-editor/model";
import { roundedRectPath, type Surface } from "../drawing/canvas";
import { blurCanvasRegion, blurScratch } from "../drawing/gaussianBlur";
import type { FrameRect } from "./frameGeometry";
import { pictureSize } from "./frameBackground";
import type { FrameContext, Picture } from "./framedVideo";

/** The unit of overlay sizes: the width of the rectangle they are laid on over 720. */
export const overlayUnit = (R: FrameRect) => R.w / 720;

/** Surfaces kept from frame to frame, so that a blurred area allocates nothing per frame. */
export interface OverlayScratch {
  blur?: Surface;
}

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const fontName = (family: string) => (/\s/.test(family) ? `"${family}"` : family);

function drawRect(ctx: FrameContext, o: OverlayRecord, b: Box, u: number) {
  roundedRectPath(ctx, b.x, b.y, b.w, b.h, Math.min(o.radius * u, b.w / 2, b.h / 2));
  if (o.filled) {
    ctx.fillStyle = o.color;
    ctx.fill();
  } else {
    ctx.strokeStyle = o.color;
    ctx.lineWidth = Math.max(1, o.strokeWidth * u);
    ctx.stroke();
  }
}

function drawText(ctx: FrameContext, o: OverlayRecord, b: Box, R: FrameRect) {
  if (!o.text) return;
  const s = (o.fontSize ?? 0.06) * R.h;
  ctx.font = `${s}px ${fontName(o.fontFamily ?? "Arial")}`;
  ctx.textBaseline = "top";
  ctx.textAlign = "left";
  const lines = o.text.split(/\r\n|\r|\n/);
  const lineHeight = 1.25 * s;
  let x = b.x;
  let y = b.y;
  if (o.bubble && o.bubble !== "none") {
    const widest = Math.max(...lines.map((line) => ctx.measureText(line).width));
    const bw = widest + 2 * 0.55 * s;
    const bh = lines.length * lineHeight + 2 * 0.3 * s;
    const r = Math.min(o.bubble === "round" ? s : 0.18 * s, bw / 2, bh / 2);
    roundedRectPath(ctx, b.x, b.y, bw, bh, r);
    ctx.fillStyle = o.bubbleColor ?? "#000000";
    ctx.fill();
    x += 0.55 * s;
    y += 0.3 * s;
  }
  ctx.fillStyle = o.color;
  lines.forEach((line, i) => ctx.fillText(line, x, y + i * lineHeight));
}

function drawArrowOverlay(ctx: FrameContext, o: OverlayRecord, b: Box, u: number) {
  const hx = b.x + b.w;
  const hy = b.y + b.h;
  const length = Math.hypot(b.w, b.h);
  if (!(length > 0.5)) return;
  const lw = Math.max(1, o.strokeWidth * u);
  const k = 4 * lw;
  const ux = b.w / length;
  const uy = b.h / length;
  ctx.strokeStyle = o.color;
  ctx.fillStyle = o.color;
  ctx.lineWidth = lw;
  ctx.lineCap = "round";
  ctx.beginPath();
  ctx.moveTo(b.x, b.y);
  ctx.lineTo(hx - ux * 0.6 * k, hy - uy * 0.6 * k);
  ctx.stroke();
  const bx = hx - ux * k;
  const by = hy - uy * k;
  ctx.beginPath();
  ctx.moveTo(hx, hy);
  ctx.lineTo(bx - uy * 2 * lw, by + ux * 2 * lw);
  ctx.lineTo(bx + uy * 2 * lw, by - ux * 2 * lw);
  ctx.closePath();
  ctx.fill();
}

function drawBlurOverlay(
  ctx: FrameContext,
  o: OverlayRecord,
  b: Box,
  u: number,
  scratch: OverlayScratch,
) {
  if (!(b.w > 1 && b.h > 1)) return;
  const r = Math.min((o.radius || 0) * u, b.w / 2, b.h / 2);
  const amount = Math.max(1, (o.blurAmount ?? 12) * u);
  const m = Math.ceil(3 * amount);
  const { width: W, height: H } = ctx.canvas;
  const x0 = Math.max(0, Math.floor(b.x - m));
  const y0 = Math.max(0, Math.floor(b.y - m));
  const x1 = Math.min(W, Math.ceil(b.x + b.w + m));
  const y1 = Math.min(H, Math.ceil(b.y + b.h + m));
  if (x1 <= x0 || y1 <= y0) return;
  roundedRectPath(ctx, b.x, b.y, b.w, b.h, r);
  ctx.clip();
  blurCanvasRegion(ctx, x0, y0, x1 - x0, y1 - y0, amount, (scratch.blur ??= blurScratch()));
}

/** Every overlay but the webcam ones, in list order, laid on R at output time t. */
export function drawExportOverlays(
  ctx: FrameContext,
  R: FrameRect,
  t: number,
  overlays: readonly OverlayRecord[],
  scratch: OverlayScratch = {},
): void {
  const u = overlayUnit(R);
  for (const o of overlays) {
    if (o.type === "webcam") continue;
    const alpha = overlayOpacityAt(o, t);
    if (!(alpha > 0)) continue;
    const g = overlayGeometryAt(o, t);
    const box = { x: R.x + g.x * R.w, y: R.y + g.y * R.h, w: g.w * R.w, h: g.h * R.h };
    ctx.save();
    ctx.globalAlpha = alpha;
    try {
      PAINTERS[o.type](ctx, o, box, { u, R, scratch });
    } finally {
      ctx.restore();
    }
  }
}

interface PaintContext {
  /** Pixels of the frame per pixel of a 720-pixel-wide frame. */
  u: number;
  R: FrameRect;
  scratch: OverlayScratch;
}

/** The painter of each overlay type drawn with the frame; the webcam's has its picture. */
const PAINTERS: Record<
  AddedOverlayType,
  (ctx: FrameContext, o: OverlayRecord, b: Box, p: PaintContext) => void
> = {
  rect: (ctx, o, b, { u }) => drawRect(ctx, o, b, u),
  text: (ctx, o, b, { R }) => drawText(ctx, o, b, R),
  arrow: (ctx, o, b, { u }) => drawArrowOverlay(ctx, o, b, u),
  blur: (ctx, o, b, { u, scratch }) => drawBlurOverlay(ctx, o, b, u, scratch),
};

function shapePath(ctx: FrameContext, o: OverlayRecord, b: Box, u: number) {
  if ((o.shape ?? "circle") === "circle") {
    ctx.beginPath();
    ctx.ellipse(b.x + b.w / 2, b.y + b.h / 2, b.w / 2, b.h / 2, 0, 0, 2 * Math.PI);
    return;
  }
  const radius = Math.min((o.radius || 16) * u, b.w / 2, b.h / 2);
  roundedRectPath(ctx, b.x, b.y, b.w, b.h, Math.max(0, radius));
}

/** One webcam overlay's picture in its box on the unzoomed rectangle F, mirrored unless told. */
export function drawWebcamPip(
  ctx: FrameContext,
  F: FrameRect,
  o: OverlayRecord,
  picture: Picture,
  t: number,
): void {
  const alpha = overlayOpacityAt(o, t);
  if (!(alpha > 0)) return;
  const g = overlayGeometryAt(o, t);
  const b = { x: F.x + g.x * F.w, y: F.y + g.y * F.h, w: g.w * F.w, h: g.h * F.h };
  if (!(b.w >= 1 && b.h >= 1)) return;
  const u = overlayUnit(F);
  const bw = Math.max(0, (o.borderWidth ?? 0) * u);
  ctx.save();
  ctx.globalAlpha = alpha;
  if (o.shadow === true) {
    ctx.save();
    ctx.shadowColor = "rgba(0, 0, 0, 0.45)";
    ctx.shadowBlur = 24 * u;
    ctx.shadowOffsetY = 6 * u;
    shapePath(ctx, o, b, u);
    ctx.fillStyle = "#000000";
    ctx.fill();
    ctx.restore();
  }
  ctx.save();
  shapePath(ctx, o, b, u);
  ctx.clip();
  const { w: pw, h: ph } = pictureSize(picture as CanvasImageSource);
  if (pw > 0 && ph > 0) {
    const c = Math.max(b.w / pw, b.h / ph);
    const sw = b.w / c;
    const sh = b.h / c;
    const sx = (pw - sw) / 2;
    const sy = (ph - sh) / 2;
    if (o.mirror === false) {
      ctx.drawImage(picture as CanvasImageSource, sx, sy, sw, sh, b.x, b.y, b.w, b.h);
    } else {
      ctx.translate(b.x + b.w, b.y);
      ctx.scale(-1, 1);
      ctx.drawImage(picture as CanvasImageSource, sx, sy, sw, sh, 0, 0, b.w, b.h);
    }
  }
  ctx.restore();
  if (bw > 0 && b.w > bw && b.h > bw) {
    shapePath(ctx, o, { x: b.x + bw / 2, y: b.y + bw / 2, w: b.w - bw, h: b.h - bw }, u);
    ctx.strokeStyle = o.borderColor ?? "#ffffff";
    ctx.lineWidth = bw;
    ctx.stroke();
  }
  ctx.restore();
}
