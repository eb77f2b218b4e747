// The cursor and the keystroke chips painted into an exported frame. The cursor sits on the
// zoomed picture but keeps its size in pixels; the chip bar is placed on the whole frame.
import type { MotionEngine } from "../video-editor/motion/useMotionEngine";
import { keyChipLabels } from "../video-editor/model";
import { roundedRectPath } from "../drawing/canvas";
import type { FrameRect } from "./frameGeometry";
import type { FrameContext } from "./framedVideo";

/** The UI's own monospace first, so that a frame does not depend on the machine's fonts. */
export const KEY_CHIP_FONT_FAMILY = '"Geist Mono", "Roboto Mono", monospace';

/** The motion engine's values the painters read. */
export type CursorAndKeys = Pick<
  MotionEngine,
  | "cursorEnabled"
  | "cursorVisible"
  | "cursorX"
  | "cursorY"
  | "cursorClicking"
  | "cursorStyle"
  | "keysEnabled"
  | "activeKeys"
>;

/** The store's key-overlay settings, as texts. */
export interface KeyChipSettings {
  color: string;
  size: string;
  position: string;
}

export interface BarTheme {
  fill: string;
  border: string;
}

export interface ChipTheme {
  top: string;
  bottom: string;
  border: string;
  text: string;
  strip: string;
}

export const KEY_BAR_THEMES: Readonly<Record<string, BarTheme>> = {
  light: { fill: "rgba(0,0,0,0.6)", border: "rgba(255,255,255,0.1)" },
  dark: { fill: "rgba(255,255,255,0.8)", border: "rgba(0,0,0,0.1)" },
  accent: { fill: "rgba(0,0,0,0.8)", border: "rgba(0,150,255,0.3)" },
};

export const KEY_CHIP_THEMES: Readonly<Record<string, ChipTheme>> = {
  light: { top: "#ffffff", bottom: "#e0e0e0", border: "#bbb", text: "#333", strip: "#bbb" },
  dark: { top: "#444444", bottom: "#222222", border: "#000", text: "#eee", strip: "#000" },
  accent: { top: "#4facfe", bottom: "#00f2fe", border: "#0077aa", text: "#003", strip: "#0077aa" },
};

export interface ChipSizes {
  chipHeight: number;
  textMargin: number;
  gap: number;
  barAcross: number;
  barUpDown: number;
  fontSize: number;
}

/** The chip bar's measures for a size name, in whole pixels. */
export function keyChipSizes(size: string): ChipSizes {
  const f = size === "small" ? 0.8 : size === "large" ? 1.2 : 1;
  return {
    chipHeight: Math.round(32 * f),
    textMargin: Math.round(10 * f),
    gap: Math.round(8 * f),
    barAcross: Math.round(20 * f),
    barUpDown: Math.round(12 * f),
    fontSize: Math.round(14 * f),
  };
}

/** The centre of a BW × BH bar on a W × H frame: 5 % in from the side, 10 % from top or bottom. */
export function keyBarCentre(
  position: string,
  W: number,
  H: number,
  BW: number,
  BH: number,
): { x: number; y: number } {
  const m = Math.round(0.05 * W);
  const v = Math.round(0.1 * H);
  const top = v + BH / 2;
  const bottom = H - v - BH / 2;
  const left = m + BW / 2;
  const right = W - m - BW / 2;
  switch (position) {
    case "top-left":
      return { x: left, y: top };
    case "top-right":
      return { x: right, y: top };
    case "bottom-left":
      return { x: left, y: bottom };
    case "bottom-right":
      return { x: right, y: bottom };
    default:
      return { x: W / 2, y: bottom };
  }
}

const ARROW: readonly [number, number][] = [
  [0, 0],
  [0, 20],
  [5, 15],
  [9, 23],
  [12, 21],
  [8, 13],
  [15, 13],
];
const CLICK_SCALE = 0.85;
const HALO_RADIUS = 20;

function strokeLine(ctx: FrameContext, x0: number, y0: number, x1: number, y1: number) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
}

/** The arrow with its tip on (x, y), or the text cursor centred there; a halo while clicking. */
export function drawExportCursor(
  ctx: FrameContext,
  x: number,
  y: number,
  clicking: boolean,
  style: string,
): void {
  ctx.save();
  ctx.shadowColor = "rgba(0, 0, 0, 0.5)";
  ctx.shadowBlur = 4;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 2;
  ctx.translate(x, y);
  if (style === "text") {
    ctx.lineCap = "round";
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = 3;
    strokeLine(ctx, 0, -10, 0, 10);
    strokeLine(ctx, -3, -10, 3, -10);
    strokeLine(ctx, -3, 10, 3, 10);
    ctx.strokeStyle = "#000000";
    ctx.lineWidth = 1;
    strokeLine(ctx, -3, 10, 3, 10);
  } else {
    const k = clicking ? CLICK_SCALE : 1;
    ctx.beginPath();
    ARROW.forEach(([px, py], i) =>
      i === 0 ? ctx.moveTo(px * k, py * k) : ctx.lineTo(px * k, py * k),
    );
    ctx.closePath();
    ctx.fillStyle = "#ffffff";
    ctx.fill();
    ctx.strokeStyle = "#000000";
    ctx.lineWidth = 1;
    ctx.stroke();
  }
  if (clicking) {
    ctx.beginPath();
    ctx.arc(0, 0, HALO_RADIUS, 0, 2 * Math.PI);
    ctx.fillStyle = "rgba(255, 200, 50, 0.3)";
    ctx.fill();
  }
  ctx.restore();
}

/** A box whose two bottom corners only are rounded. */
function bottomRoundedPath(
  ctx: FrameContext,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
) {
  const k = Math.max(0, Math.min(r, w / 2, h));
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x + w, y);
  ctx.lineTo(x + w, y + h - k);
  ctx.arcTo(x + w, y + h, x + w - k, y + h, k);
  ctx.lineTo(x + k, y + h);
  ctx.arcTo(x, y + h, x, y + h - k, k);
  ctx.closePath();
}

/** The bar of chips for `labels`, placed and coloured as the settings say. */
export function drawKeyChips(
  ctx: FrameContext,
  labels: readonly string[],
  W: number,
  H: number,
  settings: KeyChipSettings,
): void {
  if (labels.length === 0) return;
  const s = keyChipSizes(settings.size);
  const bar = KEY_BAR_THEMES[settings.color] ?? KEY_BAR_THEMES.light!;
  const chip = KEY_CHIP_THEMES[settings.color] ?? KEY_CHIP_THEMES.light!;
  ctx.save();
  ctx.font = `bold ${s.fontSize}px ${KEY_CHIP_FONT_FAMILY}`;
  const widths = labels.map((l) =>
    Math.max(s.chipHeight, ctx.measureText(l).width + 2 * s.textMargin),
  );
  const BW = widths.reduce((a, b) => a + b, 0) + s.gap * (labels.length - 1) + 2 * s.barAcross;
  const BH = s.chipHeight + 2 * s.barUpDown;
  const c = keyBarCentre(settings.position, W, H, BW, BH);

  roundedRectPath(ctx, c.x - BW / 2, c.y - BH / 2, BW, BH, 12);
  ctx.fillStyle = bar.fill;
  ctx.fill();
  ctx.strokeStyle = bar.border;
  ctx.lineWidth = 1;
  ctx.stroke();

  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  let x = c.x - BW / 2 + s.barAcross;
  const y = c.y - s.chipHeight / 2;
  labels.forEach((label, i) => {
    const w = widths[i]!;
    const face = ctx.createLinearGradient(0, y, 0, y + s.chipHeight);
    face.addColorStop(0, chip.top);
    face.addColorStop(1, chip.bottom);
    roundedRectPath(ctx, x, y, w, s.chipHeight, 6);
    ctx.fillStyle = face;
    ctx.fill();
    ctx.strokeStyle = chip.border;
    ctx.stroke();
    bottomRoundedPath(ctx, x, y + s.chipHeight - 3, w, 3, 6);
    ctx.fillStyle = chip.strip;
    ctx.fill();
    ctx.fillStyle = chip.text;
    ctx.fillText(label, x + w / 2, c.y);
    x += w + s.gap;
  });
  ctx.restore();
}

/** The cursor on the zoomed picture R (or the frame without one) and the chips over the frame. */
export function drawCursorAndKeys(
  ctx: FrameContext,
  W: number,
  H: number,
  motion: CursorAndKeys,
  settings: KeyChipSettings,
  R: FrameRect | null,
): void {
  if (motion.cursorEnabled.value && motion.cursorVisible.value) {
    const x = R ? R.x + motion.cursorX.value * R.w : motion.cursorX.value * W;
    const y = R ? R.y + motion.cursorY.value * R.h : motion.cursorY.value * H;
    drawExportCursor(ctx, x, y, motion.cursorClicking.value, motion.cursorStyle.value);
  }
  const keys = motion.activeKeys.value;
  if (motion.keysEnabled.value && keys.length > 0) {
    const labels = keyChipLabels(keys);
    if (labels.length > 0) drawKeyChips(ctx, labels, W, H, settings);
  }
}
