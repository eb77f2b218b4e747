// Drags of overlays in the preview, as pure functions: the pointer's travel in frame fractions
// and the patch a move makes of the geometry at the drag's start.
import type {
  OverlayGeometry,
  OverlayKeyframe,
  OverlayRecord,
  OverlayType,
} from "../model/overlayRecords";
import { unknownKind } from "../model/unknownKind";

export type DragMode = "move" | "nw" | "ne" | "se" | "sw" | "tail" | "head";
export type GeometryPatch = Partial<Pick<OverlayKeyframe, "x" | "y" | "w" | "h">>;
type Box = Pick<OverlayGeometry, "x" | "y" | "w" | "h">;

/** The smallest side of a box resized by a corner. */
export const MIN_BOX_SIDE = 0.03;
/** Below this the zoom counts as none, as the zoom layer treats it. */
const ZOOM_EPSILON = 1.001;

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

/** How many screen pixels a frame pixel of the overlay spans: webcam boxes do not zoom. */
export function visualScale(type: OverlayType, zoomScale: number): number {
  switch (type) {
    case "webcam":
      return 1;
    case "rect":
    case "text":
    case "arrow":
    case "blur":
      return zoomScale > ZOOM_EPSILON ? zoomScale : 1;
    default:
      return unknownKind(type, "overlay type");
  }
}

/** The pointer's travel as fractions of the layer, undoing the zoom the overlay is seen at. */
export function pointerDelta(
  travelX: number,
  travelY: number,
  layer: { width: number; height: number },
  scale: number,
): { dx: number; dy: number } {
  return {
    dx: layer.width > 0 ? travelX / (layer.width * scale) : 0,
    dy: layer.height > 0 ? travelY / (layer.height * scale) : 0,
  };
}

function arrowPatch(mode: DragMode, g: Box, dx: number, dy: number): GeometryPatch {
  if (mode === "tail") {
    const x = clamp(g.x + dx, 0, 1);
    const y = clamp(g.y + dy, 0, 1);
    return { x, y, w: g.x + g.w - x, h: g.y + g.h - y };
  }
  if (mode === "head") {
    return { w: clamp(g.x + g.w + dx, 0, 1) - g.x, h: clamp(g.y + g.h + dy, 0, 1) - g.y };
  }
  // Both ends stay inside, so the arrow keeps its length and angle at an edge.
  const x2 = g.x + g.w;
  const y2 = g.y + g.h;
  return {
    x: g.x + clamp(dx, -Math.min(g.x, x2), 1 - Math.max(g.x, x2)),
    y: g.y + clamp(dy, -Math.min(g.y, y2), 1 - Math.max(g.y, y2)),
  };
}

function cornerPatch(mode: DragMode, g: Box, dx: number, dy: number): GeometryPatch {
  let { x, y, w, h } = g;
  if (mode === "se") [w, h] = [w + dx, h + dy];
  else if (mode === "nw") [x, y, w, h] = [x + dx, y + dy, w - dx, h - dy];
  else if (mode === "ne") [y, w, h] = [y + dy, w + dx, h - dy];
  else [x, w, h] = [x + dx, w - dx, h + dy];
  w = Math.max(MIN_BOX_SIDE, w);
  h = Math.max(MIN_BOX_SIDE, h);
  x = clamp(x, 0, 1 - MIN_BOX_SIDE);
  y = clamp(y, 0, 1 - MIN_BOX_SIDE);
  return { x, y, w: Math.min(w, 1 - x), h: Math.min(h, 1 - y) };
}

/** What a drag of `mode` by (dx, dy) frame fractions makes of the geometry `g` it began at. */
export function dragPatch(
  type: OverlayType,
  mode: DragMode,
  g: Box,
  dx: number,
  dy: number,
): GeometryPatch {
  switch (type) {
    case "arrow":
      return arrowPatch(mode, g, dx, dy);
    case "text":
      // Its size follows its lines: only its corner is kept inside.
      if (mode !== "move") return cornerPatch(mode, g, dx, dy);
      return { x: clamp(g.x + dx, 0, 1), y: clamp(g.y + dy, 0, 1), w: g.w, h: g.h };
    case "rect":
    case "blur":
    case "webcam":
      if (mode !== "move") return cornerPatch(mode, g, dx, dy);
      return { x: clamp(g.x + dx, 0, 1 - g.w), y: clamp(g.y + dy, 0, 1 - g.h), w: g.w, h: g.h };
    default:
      return unknownKind(type, "overlay type");
  }
}

/** Where a geometry edit goes: with keyframes, into the keyframe at the playhead. */
export interface GeometryTarget {
  readonly currentTime: number;
  updateOverlay(id: string, patch: GeometryPatch): void;
  upsertOverlayKeyframe(id: string, time: number, patch: GeometryPatch): void;
}

export function writeGeometry(
  store: GeometryTarget,
  record: OverlayRecord,
  patch: GeometryPatch,
): void {
  if (record.keyframes && record.keyframes.length > 0) {
    store.upsertOverlayKeyframe(record.id, store.currentTime, patch);
  } else {
    store.updateOverlay(record.id, patch);
  }
}
