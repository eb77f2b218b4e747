// The frame's background text (a colour or a CSS-like gradient) as a Canvas 2D fill.

export interface GradientStop {
  offset: number;
  color: string;
}

export type BackgroundFill =
  | { kind: "color"; color: string }
  | {
      kind: "linear";
      angle: number;
      x0: number;
      y0: number;
      x1: number;
      y1: number;
      stops: GradientStop[];
    }
  | { kind: "radial"; cx: number; cy: number; radius: number; stops: GradientStop[] };

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

const DIRECTIONS: Record<string, number> = {
  top: 0,
  "right top": 45,
  right: 90,
  "right bottom": 135,
  bottom: 180,
  "left bottom": 225,
  left: 270,
  "left top": 315,
};

const DEFAULT_ANGLE = 135;

/** Splits at commas that are not inside parentheses, so an rgba colour stays in its stop. */
export function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "(") depth++;
    else if (c === ")") depth = Math.max(0, depth - 1);
    else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

function directionAngle(f: string): number {
  if (f.startsWith("to ")) return DIRECTIONS[f.slice(3).trim()] ?? DEFAULT_ANGLE;
  return parseFloat(f);
}

const POSITIONED = /^(.*?)\s+(-?(?:\d+(?:\.\d*)?|\.\d+))(%|px)$/s;
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

function parseStops(parts: string[], pixelLength: number): GradientStop[] {
  return parts.map((raw, i) => {
    const part = raw.trim();
    const m = POSITIONED.exec(part);
    if (!m) return { offset: clamp01(i / Math.max(parts.length - 1, 1)), color: part };
    const value = Number(m[2]);
    const offset = m[3] === "%" ? value / 100 : value / pixelLength;
    return { offset: clamp01(offset), color: m[1]!.trim() };
  });
}

/** The fill that `text` describes over a W × H canvas, without touching a context. */
export function parseBackground(text: string, width: number, height: number): BackgroundFill {
  const linear = /^linear-gradient\((.+)\)$/s.exec(text);
  if (linear) {
    const parts = splitTopLevel(linear[1]!.trim());
    const f = parts[0]!.trim();
    const directed = f.startsWith("to ") || /^-?\d/.test(f);
    const angle = directed ? directionAngle(f) : DEFAULT_ANGLE;
    const a = ((angle - 90) * Math.PI) / 180;
    const cos = Math.cos(a);
    const sin = Math.sin(a);
    const length = Math.abs(width * cos) + Math.abs(height * sin);
    return {
      kind: "linear",
      angle,
      x0: width / 2 - (cos * length) / 2,
      y0: height / 2 - (sin * length) / 2,
      x1: width / 2 + (cos * length) / 2,
      y1: height / 2 + (sin * length) / 2,
      stops: parseStops(directed ? parts.slice(1) : parts, length),
    };
  }
  const radial = /^radial-gradient\((.+)\)$/s.exec(text);
  if (radial) {
    const radius = Math.max(width, height) / 2;
    const stops = parseStops(splitTopLevel(radial[1]!.trim()), radius);
    return { kind: "radial", cx: width / 2, cy: height / 2, radius, stops };
  }
  return { kind: "color", color: text };
}

/**
 * A gradient or colour for `fillStyle`. A gradient with a stop the context cannot read gives back
 * the text itself, which the context refuses, so the fill stays at its default (opaque black).
 */
export function parseCanvasBackground(
  ctx: Context2D,
  text: string,
  width: number,
  height: number,
): string | CanvasGradient {
  const fill = parseBackground(text, width, height);
  if (fill.kind === "color") return fill.color;
  const gradient =
    fill.kind === "linear"
      ? ctx.createLinearGradient(fill.x0, fill.y0, fill.x1, fill.y1)
      : ctx.createRadialGradient(fill.cx, fill.cy, 0, fill.cx, fill.cy, fill.radius);
  try {
    for (const stop of fill.stops) gradient.addColorStop(stop.offset, stop.color);
  } catch {
    return text;
  }
  return gradient;
}
