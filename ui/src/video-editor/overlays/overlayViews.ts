// How each overlay type looks in the preview: the styles of its box and the arrow's shapes,
// from its record and its geometry at the playhead, in CSS pixels of a layer W × H.
import type { OverlayGeometry, OverlayRecord, OverlayType } from "../model/overlayRecords";
import { unknownKind } from "../model/unknownKind";

type Style = Record<string, string | number | undefined>;
type Box = Pick<OverlayGeometry, "x" | "y" | "w" | "h">;

export const DEFAULT_FONT = "Arial";
const DEFAULT_FONT_SIZE = 0.06;
const DEFAULT_BLUR = 12;
const DEFAULT_WEBCAM_RADIUS = 16;
/** Strokes, radii and blurs are given for a frame this wide. */
export const REFERENCE_WIDTH = 720;
export const SELECTED_OUTSIDE_OPACITY = 0.4;
export const SELECTION_BLUE = "rgba(59, 130, 246, 0.95)";
const SELECTION_GLOW = "0 0 0 4px rgba(59, 130, 246, 0.18)";
const WEBCAM_SHADOW = "0 6px 24px rgba(0, 0, 0, 0.45)";

/**
 * How the preview draws each type: a new type takes one of these views or gets one of its own.
 * All but webcam boxes sit on the zoomed picture.
 */
export type OverlayView = "arrow" | "text" | "rect" | "blur" | "webcam";
export const OVERLAY_VIEWS: Record<OverlayType, OverlayView> = {
  arrow: "arrow",
  text: "text",
  rect: "rect",
  blur: "blur",
  webcam: "webcam",
};

const pct = (fraction: number) => `${fraction * 100}%`;

/** A font stack of the chosen family, ending in the machine's own sans-serif. */
export function fontStack(family: string | undefined): string {
  const name = (family || DEFAULT_FONT).replace(/["\\]/g, "");
  return `"${name}", sans-serif`;
}

export function boxPlacement(g: Box): Style {
  return { left: pct(g.x), top: pct(g.y), width: pct(g.w), height: pct(g.h) };
}

export function rectStyle(o: OverlayRecord): Style {
  return o.filled
    ? { borderRadius: `${o.radius}px`, background: o.color }
    : { borderRadius: `${o.radius}px`, border: `${o.strokeWidth}px solid ${o.color}` };
}

/** The blur radius in CSS pixels of a layer `width` wide. */
export const blurRadius = (o: OverlayRecord, width: number) =>
  ((o.blurAmount ?? DEFAULT_BLUR) * width) / REFERENCE_WIDTH;

/** A text box sits at its corner and takes the size of its lines; fs follows the layer's height. */
export function textStyle(o: OverlayRecord, g: Box, height: number): Style {
  const fs = (o.fontSize ?? DEFAULT_FONT_SIZE) * height;
  const style: Style = {
    left: pct(g.x),
    top: pct(g.y),
    fontFamily: fontStack(o.fontFamily),
    fontSize: `${fs}px`,
    color: o.color,
    lineHeight: 1.25,
    whiteSpace: "pre",
  };
  const bubble = o.bubble ?? "none";
  if (bubble === "none") return style;
  return {
    ...style,
    background: o.bubbleColor ?? "#000000",
    padding: `${0.3 * fs}px ${0.55 * fs}px`,
    borderRadius: `${bubble === "round" ? fs : 0.18 * fs}px`,
  };
}

export const textOf = (o: OverlayRecord) => (o.text ? o.text : "Text");

export function webcamStyle(o: OverlayRecord): Style {
  const radius =
    (o.shape ?? "circle") === "circle" ? "50%" : `${o.radius || DEFAULT_WEBCAM_RADIUS}px`;
  const border = o.borderWidth ?? 0;
  return {
    borderRadius: radius,
    border: border > 0 ? `${border}px solid ${o.borderColor ?? "#ffffff"}` : undefined,
    boxShadow: o.shadow ? WEBCAM_SHADOW : undefined,
  };
}

/** How far outside a selected box its outline sits: text keeps it 3 px outside its bubble. */
function selectionOffset(view: OverlayView): string {
  switch (view) {
    case "text":
      return "3px";
    case "arrow":
    case "rect":
    case "blur":
    case "webcam":
      return "0px";
    default:
      return unknownKind(view, "overlay view");
  }
}

/** The outline of a selected box. */
export function selectionStyle(view: OverlayView): Style {
  return {
    outline: `2px solid ${SELECTION_BLUE}`,
    outlineOffset: selectionOffset(view),
    boxShadow: SELECTION_GLOW,
  };
}

export interface ArrowShape {
  tail: { x: number; y: number };
  head: { x: number; y: number };
  /** SVG transform of the head triangle (0,0) (4,2) (0,4): its point (2.6, 2) on the end. */
  headTransform: string;
}

export function arrowShape(o: OverlayRecord, g: Box, width: number, height: number): ArrowShape {
  const tail = { x: g.x * width, y: g.y * height };
  const head = { x: (g.x + g.w) * width, y: (g.y + g.h) * height };
  const angle = (Math.atan2(head.y - tail.y, head.x - tail.x) * 180) / Math.PI;
  const s = o.strokeWidth;
  return {
    tail,
    head,
    headTransform: `translate(${head.x} ${head.y}) rotate(${angle}) scale(${s}) translate(-2.6 -2)`,
  };
}
