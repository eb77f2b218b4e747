// Overlays: rectangles, text, arrows, blurred areas and the webcam picture, laid over the video
// for a span of output time. Positions and sizes are fractions of the frame; strokes, radii and
// blurs are pixels of a 720-pixel-wide frame. The preview and the export draw them from the
// same geometry and opacity functions here.
import type { VideoInfo } from "../../shell/commands";
import { unknownKind } from "./unknownKind";

export const OVERLAY_TYPES = ["rect", "text", "arrow", "blur", "webcam"] as const;
export type OverlayType = (typeof OVERLAY_TYPES)[number];
/** The types the timeline's buttons add; the webcam's overlay comes with its recording. */
export type AddedOverlayType = Exclude<OverlayType, "webcam">;

/**
 * Each type's name in the catalogue, its panel's title and its timeline row's label, in the
 * order of the timeline's rows.
 */
export const OVERLAY_NAMES: Record<OverlayType, string> = {
  text: "video_editor.overlay_text",
  rect: "video_editor.overlay_rectangle",
  arrow: "video_editor.overlay_arrow",
  blur: "video_editor.overlay_blur",
  webcam: "video_editor.overlay_webcam",
};

/** Overlays an edit shortens below this are removed; the span fields keep at least this. */
export const MIN_OVERLAY_LENGTH = 0.2;
/** Editing at a time changes the keyframe this close to it instead of adding one. */
export const OVERLAY_KEYFRAME_TOLERANCE = 0.03;
/** Length of an overlay added without a selection. */
export const NEW_OVERLAY_LENGTH = 3;

export interface OverlayKeyframe {
  id: string;
  time: number;
  x: number;
  y: number;
  w: number;
  h: number;
  opacity: number;
  /** Easing of the stretch ending here: "smooth" when absent, anything else is linear. */
  ease?: string;
}

export interface OverlayRecord {
  id: string;
  type: OverlayType;
  start: number;
  end: number;
  fadeIn: number;
  fadeOut: number;
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
  strokeWidth: number;
  filled: boolean;
  radius: number;
  text?: string;
  fontFamily?: string;
  fontSize?: number;
  bubble?: "none" | "square" | "round";
  bubbleColor?: string;
  blurAmount?: number;
  shape?: "circle" | "rounded";
  borderWidth?: number;
  borderColor?: string;
  shadow?: boolean;
  mirror?: boolean;
  keyframes?: OverlayKeyframe[];
}

export type OverlayGeometry = Pick<OverlayKeyframe, "x" | "y" | "w" | "h" | "opacity">;
export type OverlayFields = Omit<OverlayRecord, "id" | "type" | "start" | "end">;

/** What a new overlay of each type starts with besides its id, type and span. */
export function overlayDefaults(type: AddedOverlayType): OverlayFields {
  const common = { fadeIn: 0.3, fadeOut: 0.3, filled: false };
  switch (type) {
    case "rect":
      return {
        ...common,
        x: 0.3,
        y: 0.3,
        w: 0.4,
        h: 0.3,
        color: "#ff3b30",
        strokeWidth: 4,
        radius: 6,
      };
    case "text":
      return {
        ...common,
        x: 0.35,
        y: 0.45,
        w: 0.4,
        h: 0.3,
        color: "#ffffff",
        strokeWidth: 4,
        radius: 6,
        text: "Text",
        fontFamily: "Arial",
        fontSize: 0.06,
        bubble: "none",
        bubbleColor: "#000000",
      };
    case "arrow":
      return {
        ...common,
        x: 0.35,
        y: 0.5,
        w: 0.25,
        h: 0,
        color: "#ff3b30",
        strokeWidth: 6,
        radius: 6,
      };
    case "blur":
      return {
        ...common,
        x: 0.35,
        y: 0.35,
        w: 0.3,
        h: 0.2,
        color: "#ff3b30",
        strokeWidth: 4,
        radius: 8,
        blurAmount: 12,
      };
  }
}

/** The default picture-in-picture of a webcam recording, square in pixels, bottom right. */
export function defaultWebcamOverlay(
  info: VideoInfo | null,
  nowMs = Date.now(),
): OverlayRecord & Required<Pick<OverlayRecord, "shape" | "shadow">> {
  const aspect = info && info.height > 0 ? info.width / info.height : 16 / 9;
  const h = Math.min(0.9, 0.2 * aspect);
  const duration = info?.duration ?? 0;
  return {
    id: `ovl_webcam_${nowMs}`,
    type: "webcam",
    start: 0,
    end: duration > 0 ? duration : 999_999,
    fadeIn: 0,
    fadeOut: 0,
    x: 1 - 0.2 - 0.03,
    y: 1 - h - 0.03,
    w: 0.2,
    h,
    color: "#ffffff",
    strokeWidth: 0,
    filled: false,
    radius: 0,
    shape: "circle",
    borderWidth: 3,
    borderColor: "#ffffff",
    shadow: true,
    mirror: true,
  };
}

export const overlayActiveAt = (record: OverlayRecord, t: number): boolean =>
  record.start <= t && t <= record.end;

export const canSplitOverlayAt = (record: OverlayRecord, t: number): boolean =>
  t > record.start + MIN_OVERLAY_LENGTH && t < record.end - MIN_OVERLAY_LENGTH;

const hasKeyframes = (
  record: OverlayRecord,
): record is OverlayRecord & {
  keyframes: OverlayKeyframe[];
} => Array.isArray(record.keyframes) && record.keyframes.length > 0;

const byTime = (a: OverlayKeyframe, b: OverlayKeyframe) => a.time - b.time;
/** Sorted by time, ties in their order (the sort is stable). */
export const sortedKeyframes = (keyframes: readonly OverlayKeyframe[]): OverlayKeyframe[] =>
  [...keyframes].sort(byTime);

const smoothstep = (f: number) => f * f * (3 - 2 * f);

/** Geometry and keyframe opacity at time t: the base geometry until keyframes exist. */
export function overlayGeometryAt(record: OverlayRecord, t: number): OverlayGeometry {
  if (!hasKeyframes(record)) {
    return { x: record.x, y: record.y, w: record.w, h: record.h, opacity: 1 };
  }
  const keys = sortedKeyframes(record.keyframes);
  const pick = ({ x, y, w, h, opacity }: OverlayKeyframe) => ({ x, y, w, h, opacity });
  const first = keys[0]!;
  const last = keys[keys.length - 1]!;
  if (t <= first.time) return pick(first);
  if (t >= last.time) return pick(last);
  let i = 0;
  while (keys[i + 1]!.time <= t) i++;
  const a = keys[i]!;
  const b = keys[i + 1]!;
  const gap = b.time - a.time;
  let f = gap > 0.000001 ? (t - a.time) / gap : 0;
  if (b.ease === undefined || b.ease === "smooth") f = smoothstep(f);
  const mix = (from: number, to: number) => from + (to - from) * f;
  return {
    x: mix(a.x, b.x),
    y: mix(a.y, b.y),
    w: mix(a.w, b.w),
    h: mix(a.h, b.h),
    opacity: mix(a.opacity, b.opacity),
  };
}

/** 0..1: zero outside the span, the linear fades at its ends, times the keyframe opacity. */
export function overlayOpacityAt(record: OverlayRecord, t: number): number {
  if (t < record.start || t > record.end) return 0;
  let o = 1;
  const fadeIn = Math.max(0, record.fadeIn);
  const fadeOut = Math.max(0, record.fadeOut);
  if (fadeIn > 0 && t < record.start + fadeIn) o = Math.min(o, (t - record.start) / fadeIn);
  if (fadeOut > 0 && t > record.end - fadeOut) o = Math.min(o, (record.end - t) / fadeOut);
  if (hasKeyframes(record)) o *= overlayGeometryAt(record, t).opacity;
  return Math.min(1, Math.max(0, o));
}

/** The first keyframe within the tolerance of time t. */
export function overlayKeyframeAt(record: OverlayRecord, t: number): OverlayKeyframe | null {
  return record.keyframes?.find((k) => Math.abs(k.time - t) <= OVERLAY_KEYFRAME_TOLERANCE) ?? null;
}

/**
 * The record's keyframes with `fields` written at time t: into the keyframe already there
 * (which keeps its time), or into a new one made from the geometry at t; sorted.
 */
export function upsertKeyframe(
  record: OverlayRecord,
  time: number,
  fields: Partial<Omit<OverlayKeyframe, "id" | "time">>,
  makeId: () => string,
): OverlayKeyframe[] {
  const t = Math.max(0, time);
  const keys = (record.keyframes ?? []).map((k) => ({ ...k }));
  const near = keys.find((k) => Math.abs(k.time - t) <= OVERLAY_KEYFRAME_TOLERANCE);
  if (near) Object.assign(near, fields, { id: near.id, time: near.time });
  else keys.push({ ...overlayGeometryAt(record, t), ...fields, id: makeId(), time: t });
  return keys.sort(byTime);
}

/** Two pieces at time t; with keyframes, both meet at a new keyframe of the geometry at t. */
export function splitOverlayAt(
  record: OverlayRecord,
  t: number,
  newId: string,
  makeId: () => string,
): { left: OverlayRecord; right: OverlayRecord } {
  const left: OverlayRecord = { ...record, end: t, fadeOut: 0 };
  const right: OverlayRecord = { ...record, id: newId, start: t, fadeIn: 0 };
  if (hasKeyframes(record)) {
    const g = overlayGeometryAt(record, t);
    left.keyframes = [
      ...record.keyframes.filter((k) => k.time < t).map((k) => ({ ...k })),
      { id: makeId(), time: t, ...g },
    ];
    right.keyframes = [
      { id: makeId(), time: t, ...g },
      ...record.keyframes.filter((k) => k.time > t).map((k) => ({ ...k })),
    ];
  } else if (record.keyframes) {
    left.keyframes = [];
    right.keyframes = [];
  }
  return { left, right };
}

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

/** The overlay's corner moved by dx, dy, kept inside the frame (an arrow by both its ends). */
export function nudgeOverlay(
  record: OverlayRecord,
  dx: number,
  dy: number,
): { x: number; y: number } {
  const { x, y, w, h } = record;
  switch (record.type) {
    case "text":
      return { x: clamp(x + dx, 0, 1), y: clamp(y + dy, 0, 1) };
    case "arrow": {
      const x2 = x + w;
      const y2 = y + h;
      return {
        x: x + clamp(dx, -Math.min(x, x2), 1 - Math.max(x, x2)),
        y: y + clamp(dy, -Math.min(y, y2), 1 - Math.max(y, y2)),
      };
    }
    case "rect":
    case "blur":
    case "webcam":
      return { x: clamp(x + dx, 0, 1 - w), y: clamp(y + dy, 0, 1 - h) };
    default:
      return unknownKind(record.type, "overlay type");
  }
}

/** The span of a copy: right after the source when it fits, else a little later, inside. */
export function duplicateRange(
  start: number,
  end: number,
  total: number,
): { start: number; end: number } {
  const limit = total > 0 ? total : end;
  const length = Math.max(MIN_OVERLAY_LENGTH, end - start);
  const from = end + length <= limit ? end : Math.max(0, Math.min(start + 0.3, limit - length));
  return { start: from, end: Math.min(limit, from + length) };
}

/** A start field's value: at least `margin` before the end, never before 0. */
export const clampOverlayStart = (time: number, end: number, margin = MIN_OVERLAY_LENGTH) =>
  Math.max(0, Math.min(time, end - margin));

/** An end field's value: at least `margin` after the start, never past the edit. */
export const clampOverlayEnd = (
  time: number,
  start: number,
  total: number,
  margin = MIN_OVERLAY_LENGTH,
) => Math.min(total, Math.max(time, start + margin));
