// A card drawn into a rectangle of a 2-D canvas: the preview, the timeline's miniatures and the
// export all call this, so a card looks the same everywhere. Sizes are fractions of the
// rectangle's height, so a miniature is the full card scaled down.
import type { CardRecord } from "./cardRecords";

export type CardContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export type CardDrawable =
  HTMLImageElement | HTMLVideoElement | HTMLCanvasElement | OffscreenCanvas | ImageBitmap;

/** Answers what to draw for a file, or null while it is not (yet) available. */
export interface CardMediaSource {
  get(path: string): CardDrawable | null;
}

export interface CardRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

const DEFAULT_COLOR = "#0a0a0a";
const DEFAULT_GRADIENT = { angle: 135, from: "#1e293b", to: "#0a0a0a" };
const DEFAULT_TEXT_COLOR = "#ffffff";
const DEFAULT_FONT = "Arial";
const DEFAULT_TITLE_SIZE = 0.12;
const DEFAULT_LOGO_SCALE = 0.2;
/** No text or logo smaller than this many pixels, however small the rectangle. */
const MIN_PIXELS = 8;
const LOGO_CENTRE = 0.34;
const TEXT_CENTRE = 0.47;
const TEXT_CENTRE_UNDER_LOGO = 0.56;
const TITLE_LINE_SPACING = 1.2;
const SUBTITLE_RATIO = 0.55;
const SUBTITLE_GAP = 0.9;
const SUBTITLE_LINE_SPACING = 1.25;

/** Opacity of an item `d` seconds long at local time `t`, with linear fades at both ends. */
export function fadeFactor(t: number, d: number, fadeIn: number, fadeOut: number): number {
  let f = 1;
  if (fadeIn > 0 && t < fadeIn) f = Math.min(f, t / fadeIn);
  if (fadeOut > 0 && t > d - fadeOut) f = Math.min(f, (d - t) / fadeOut);
  return Math.min(1, Math.max(0, f));
}

/**
 * The background video's own time at local time `t` of its card: it starts at the in-point and
 * loops back there at the file's end (never in less than 0.05 s); unprobed (duration 0), it
 * simply runs on from the in-point.
 */
export function bgVideoTime(
  card: Pick<CardRecord, "bgVideoInPoint" | "bgVideoDuration">,
  t: number,
): number {
  const start = Math.max(0, card.bgVideoInPoint || 0);
  const duration = Math.max(0, card.bgVideoDuration || 0);
  if (duration <= 0) return start + t;
  const loop = Math.max(0.05, duration - start);
  return start + (((t % loop) + loop) % loop);
}

/** A source's picture size; a video's intrinsic size, an image's natural one. */
export function drawableSize(source: CardDrawable): { w: number; h: number } {
  if (typeof HTMLVideoElement !== "undefined" && source instanceof HTMLVideoElement) {
    return { w: source.videoWidth, h: source.videoHeight };
  }
  if (typeof HTMLImageElement !== "undefined" && source instanceof HTMLImageElement) {
    return { w: source.naturalWidth || source.width, h: source.naturalHeight || source.height };
  }
  return { w: source.width, h: source.height };
}

const finiteOr = (value: unknown, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

const fontName = (family: string) => (/\s/.test(family) ? `"${family}"` : family);

/** The source drawn over the whole rectangle, cropped to it: false when it has no picture. */
function drawCover(ctx: CardContext, r: CardRect, source: CardDrawable): boolean {
  const { w: sw, h: sh } = drawableSize(source);
  if (!(sw > 0 && sh > 0)) return false;
  const scale = Math.max(r.w / sw, r.h / sh);
  const w = sw * scale;
  const h = sh * scale;
  ctx.save();
  ctx.beginPath();
  ctx.rect(r.x, r.y, r.w, r.h);
  ctx.clip();
  ctx.drawImage(source, r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h);
  ctx.restore();
  return true;
}

function drawGradient(ctx: CardContext, r: CardRect, card: CardRecord): void {
  const g = card.bgGradient ?? DEFAULT_GRADIENT;
  const a = ((finiteOr(g.angle, DEFAULT_GRADIENT.angle) - 90) * Math.PI) / 180;
  const cx = r.x + r.w / 2;
  const cy = r.y + r.h / 2;
  const half = Math.max(r.w, r.h) / 2;
  const dx = Math.cos(a) * half;
  const dy = Math.sin(a) * half;
  const gradient = ctx.createLinearGradient(cx - dx, cy - dy, cx + dx, cy + dy);
  gradient.addColorStop(0, g.from || DEFAULT_GRADIENT.from);
  gradient.addColorStop(1, g.to || DEFAULT_GRADIENT.to);
  ctx.fillStyle = gradient;
  ctx.fillRect(r.x, r.y, r.w, r.h);
}

function backgroundPath(card: CardRecord): string | undefined {
  if (card.bgType === "video") return card.bgVideoPath;
  if (card.bgType === "image") return card.bgImagePath;
  return undefined;
}

function drawBackground(ctx: CardContext, r: CardRect, card: CardRecord, media: CardMediaSource) {
  const path = backgroundPath(card);
  const source = path ? media.get(path) : null;
  if (source && drawCover(ctx, r, source)) return;
  if (card.bgType === "gradient") {
    drawGradient(ctx, r, card);
    return;
  }
  // A colour card, or a picture that is missing or not loaded yet.
  ctx.fillStyle = card.bgColor || DEFAULT_COLOR;
  ctx.fillRect(r.x, r.y, r.w, r.h);
}

/** The logo in its square box above the text: false when there is none to draw. */
function drawLogo(ctx: CardContext, r: CardRect, card: CardRecord, media: CardMediaSource) {
  const source = card.logoPath ? media.get(card.logoPath) : null;
  if (!source) return false;
  const { w: sw, h: sh } = drawableSize(source);
  if (!(sw > 0 && sh > 0)) return false;
  const box = Math.max(MIN_PIXELS, finiteOr(card.logoScale, DEFAULT_LOGO_SCALE) * r.h);
  const scale = Math.min(box / sw, box / sh);
  const w = sw * scale;
  const h = sh * scale;
  ctx.drawImage(source, r.x + r.w / 2 - w / 2, r.y + LOGO_CENTRE * r.h - h / 2, w, h);
  return true;
}

const linesOf = (text: string) => text.split(/\r\n|\r|\n/);

function drawText(ctx: CardContext, r: CardRect, card: CardRecord, underLogo: boolean): void {
  const title = typeof card.title === "string" ? card.title : "";
  const subtitle = typeof card.subtitle === "string" ? card.subtitle : "";
  if (title === "" && subtitle === "") return;
  const x = r.x + r.w / 2;
  const yc = r.y + r.h * (underLogo ? TEXT_CENTRE_UNDER_LOGO : TEXT_CENTRE);
  const size = Math.max(MIN_PIXELS, finiteOr(card.titleSize, DEFAULT_TITLE_SIZE) * r.h);
  const family = fontName(card.fontFamily || DEFAULT_FONT);
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillStyle = card.textColor || DEFAULT_TEXT_COLOR;
  if (title !== "") {
    ctx.font = `600 ${size}px ${family}`;
    const lines = linesOf(title);
    const step = TITLE_LINE_SPACING * size;
    lines.forEach((line, i) => ctx.fillText(line, x, yc + (i - (lines.length - 1) / 2) * step));
  }
  if (subtitle !== "") {
    const small = SUBTITLE_RATIO * size;
    ctx.font = `400 ${small}px ${family}`;
    const first = title !== "" ? yc + SUBTITLE_GAP * size + small : yc;
    linesOf(subtitle).forEach((line, i) =>
      ctx.fillText(line, x, first + i * SUBTITLE_LINE_SPACING * small),
    );
  }
}

/** Draws the card into `r` at the overall opacity `alpha`; nothing at all when that is 0. */
export function drawCard(
  ctx: CardContext,
  r: CardRect,
  card: CardRecord,
  alpha: number,
  media: CardMediaSource,
): void {
  if (!(alpha > 0)) return;
  ctx.save();
  ctx.globalAlpha = Math.min(1, alpha);
  try {
    drawBackground(ctx, r, card, media);
    const underLogo = drawLogo(ctx, r, card, media);
    drawText(ctx, r, card, underLogo);
  } finally {
    ctx.restore();
  }
}
