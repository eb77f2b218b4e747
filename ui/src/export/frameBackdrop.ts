// What lies behind the video in an exported frame: the background and the frame's shadow. The
// shadow's blur is the dearest drawing of a frame (about 40 ms at 1080p in WebKitGTK's software
// canvas, most of a frame's time), so it is painted once per video rectangle: with a plain
// background into one opaque canvas with it, over the shader into a see-through layer of its
// own. A frame whose video covers the canvas corners and all draws neither.
import { drawShaderBackground, releaseShaderBackground } from "../drawing/shader/background";
import type { FrameRect } from "./frameGeometry";
import { newSurface, type Surface } from "../drawing/canvas";
import {
  paintFrameBackground,
  type BackgroundCanvas,
  type PlainBackground,
} from "./frameBackground";
import { cornerRadius, drawFrameShadow, type FrameContext, type ShadowStyle } from "./framedVideo";

type ShaderParams = Parameters<typeof drawShaderBackground>[4];

export interface BackdropStyle extends PlainBackground, ShadowStyle {
  shaderEnabled: boolean;
  shaderParams: ShaderParams | null;
}

export interface Backdrop {
  /** Background and shadow of a frame whose video lies at R, at output time t. */
  draw(ctx: FrameContext, R: FrameRect, t: number): void;
  forget(): void;
}

/** Whether the rounded video rectangle hides every pixel of a W × H canvas. */
export function coversCanvas(R: FrameRect, W: number, H: number, borderRadius: number): boolean {
  const r = cornerRadius(R, borderRadius);
  return R.x + r <= 0 && R.y + r <= 0 && R.x + R.w - r >= W && R.y + R.h - r >= H;
}

/**
 * Whole-pixel rectangles of a W × H canvas holding every pixel the opaque rounded video at R
 * does not surely hide: all but its middle band, a pixel in from its sides and clear of its
 * corners' rows. Only they need the backdrop: the video drawn over covers the rest whole, so
 * the frame comes out the same as with the backdrop drawn everywhere.
 */
export function uncoveredRects(
  R: FrameRect,
  W: number,
  H: number,
  borderRadius: number,
): FrameRect[] {
  const r = cornerRadius(R, borderRadius);
  const within = (v: number, most: number) => Math.max(0, Math.min(most, v));
  const x1 = within(Math.ceil(R.x) + 1, W);
  const x2 = within(Math.floor(R.x + R.w) - 1, W);
  const y1 = within(Math.ceil(R.y + r) + 1, H);
  const y2 = within(Math.floor(R.y + R.h - r) - 1, H);
  if (!(R.w > 0 && R.h > 0) || x2 <= x1 || y2 <= y1) return [{ x: 0, y: 0, w: W, h: H }];
  return [
    { x: 0, y: 0, w: W, h: y1 },
    { x: 0, y: y2, w: W, h: H - y2 },
    { x: 0, y: y1, w: x1, h: y2 - y1 },
    { x: x2, y: y1, w: W - x2, h: y2 - y1 },
  ].filter((rect) => rect.w > 0 && rect.h > 0);
}

const sameRect = (a: FrameRect, b: FrameRect) =>
  a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

interface Painted {
  canvas: Surface;
  rect: FrameRect;
}

function release(painted: Painted | null): null {
  if (painted) painted.canvas.width = 0;
  return null;
}

export function createBackdrop(style: BackdropStyle, image: CanvasImageSource | null): Backdrop {
  let background: BackgroundCanvas | null = null;
  // The background with the shadow of `rect`, or over the shader the shadow alone.
  let painted: Painted | null = null;
  const shader = style.shaderEnabled && style.shaderParams ? style.shaderParams : null;

  function plainBackground(W: number, H: number): BackgroundCanvas {
    if (!background || background.width !== W || background.height !== H) {
      if (background) background.width = 0;
      background = paintFrameBackground(W, H, style, image);
    }
    return background;
  }

  function paint(W: number, H: number, R: FrameRect): Surface {
    const fits = painted && painted.canvas.width === W && painted.canvas.height === H;
    if (fits && sameRect(painted!.rect, R)) return painted!.canvas;
    const canvas = fits ? painted!.canvas : newSurface(W, H);
    if (!fits) {
      release(painted);
      Object.assign(canvas, { width: W, height: H });
    }
    const ctx = canvas.getContext("2d", { alpha: shader !== null }) as FrameContext | null;
    if (!ctx) throw new Error("Canvas 2D not available");
    if (shader) ctx.clearRect(0, 0, W, H);
    else ctx.drawImage(plainBackground(W, H), 0, 0);
    drawFrameShadow(ctx, R, style);
    painted = { canvas, rect: { ...R } };
    return canvas;
  }

  return {
    draw(ctx, R, t) {
      const { width: W, height: H } = ctx.canvas;
      if (coversCanvas(R, W, H, style.borderRadius)) return;
      if (shader) {
        drawShaderBackground(ctx, W, H, t, shader);
        if (style.shadowOpacity > 0) ctx.drawImage(paint(W, H, R), 0, 0);
        return;
      }
      const painted = paint(W, H, R);
      // One to one, whole pixels: each piece is the same copy the whole drawing makes there.
      for (const { x, y, w, h } of uncoveredRects(R, W, H, style.borderRadius)) {
        ctx.drawImage(painted, x, y, w, h, x, y, w, h);
      }
    },
    forget() {
      if (background) background.width = 0;
      background = null;
      painted = release(painted);
      releaseShaderBackground();
    },
  };
}
