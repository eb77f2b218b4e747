// Overlays from outside the running editor (the last-edit record, a project manifest). Every
// draw loop reads their numbers and keyframes without asking, so a stored overlay is rebuilt
// member by member: a member of the wrong type takes its type's default, and an overlay with
// no type or span to draw is dropped. Text stays a plain string: the views bind it as text.
import { makeEditorId } from "./editorId";
import {
  OVERLAY_TYPES,
  defaultWebcamOverlay,
  overlayDefaults,
  sortedKeyframes,
  type OverlayFields,
  type OverlayKeyframe,
  type OverlayRecord,
  type OverlayType,
} from "./overlayRecords";
import { finite, isObject, type Fields } from "./storedValues";

const isColor = (value: unknown): value is string =>
  typeof value === "string" && /^#[0-9a-fA-F]{6}$/.test(value);

/** A member's check and repair: the value to keep, or undefined for the default. */
type Reader = (value: unknown) => unknown;
const number: Reader = (v) => (finite(v) ? v : undefined);
const length: Reader = (v) => (finite(v) ? Math.max(0, v) : undefined);
const positive: Reader = (v) => (finite(v) && v > 0 ? v : undefined);
const flag: Reader = (v) => (typeof v === "boolean" ? v : undefined);
const string: Reader = (v) => (typeof v === "string" ? v : undefined);
const color: Reader = (v) => (isColor(v) ? v : undefined);
const oneOf =
  (...values: string[]): Reader =>
  (v) =>
    typeof v === "string" && values.includes(v) ? v : undefined;

const MEMBERS: Record<keyof OverlayFields, Reader> = {
  fadeIn: length,
  fadeOut: length,
  x: number,
  y: number,
  w: number,
  h: number,
  color,
  strokeWidth: length,
  filled: flag,
  radius: length,
  text: string,
  fontFamily: string,
  fontSize: positive,
  bubble: oneOf("none", "square", "round"),
  bubbleColor: color,
  blurAmount: length,
  shape: oneOf("circle", "rounded"),
  borderWidth: length,
  borderColor: color,
  shadow: flag,
  mirror: flag,
  keyframes: () => undefined, // read on their own below
};

function defaultsOf(type: OverlayType): OverlayFields {
  if (type !== "webcam") return overlayDefaults(type);
  const { id: _id, type: _type, start: _start, end: _end, ...fields } = defaultWebcamOverlay(null);
  return fields;
}

/** A stored keyframe, its geometry completed from the overlay's; null without a time. */
function readKeyframe(value: unknown, base: OverlayRecord): OverlayKeyframe | null {
  if (!isObject(value) || !finite(value.time)) return null;
  const at = (key: "x" | "y" | "w" | "h") => (finite(value[key]) ? value[key] : base[key]);
  const keyframe: OverlayKeyframe = {
    id: typeof value.id === "string" && value.id !== "" ? value.id : makeEditorId("kf"),
    time: Math.max(0, value.time),
    x: at("x"),
    y: at("y"),
    w: at("w"),
    h: at("h"),
    opacity: finite(value.opacity) ? Math.min(1, Math.max(0, value.opacity)) : 1,
  };
  if (typeof value.ease === "string") keyframe.ease = value.ease;
  return keyframe;
}

/** Why a stored overlay cannot be kept, or null when it can. */
function unusable(entry: unknown): string | null {
  if (!isObject(entry)) return "not an object";
  if (!OVERLAY_TYPES.includes(entry.type as OverlayType)) {
    return `unknown type ${JSON.stringify(entry.type) ?? "undefined"}`;
  }
  if (!finite(entry.start) || !finite(entry.end) || entry.end < Math.max(0, entry.start)) {
    return "no usable time range";
  }
  return null;
}

/**
 * The overlays of a stored list, each complete; `report` hears a line for each one dropped.
 * Missing or repeated ids are replaced, so that each overlay can be selected on its own.
 */
export function readOverlays(
  value: unknown,
  report: (line: string) => void = () => {},
): OverlayRecord[] {
  if (!Array.isArray(value)) return [];
  const overlays: OverlayRecord[] = [];
  const ids = new Set<string>();
  for (const [index, entry] of (value as unknown[]).entries()) {
    const reason = unusable(entry);
    if (reason !== null) {
      report(`[VideoEditor] stored overlay ${index} dropped: ${reason}`);
      continue;
    }
    const e = entry as Fields & { type: OverlayType; start: number; end: number };
    const id =
      typeof e.id === "string" && e.id !== "" && !ids.has(e.id) ? e.id : makeEditorId("ovl");
    ids.add(id);
    const record = { id, type: e.type, start: Math.max(0, e.start), end: e.end } as OverlayRecord;
    const defaults = defaultsOf(e.type) as Fields;
    const fields = record as unknown as Fields;
    for (const [key, read] of Object.entries(MEMBERS)) {
      const kept = read(e[key]);
      if (kept !== undefined) fields[key] = kept;
      else if (defaults[key] !== undefined) fields[key] = defaults[key];
    }
    if (Array.isArray(e.keyframes)) {
      record.keyframes = sortedKeyframes(
        (e.keyframes as unknown[])
          .map((k) => readKeyframe(k, record))
          .filter((k): k is OverlayKeyframe => k !== null),
      );
    }
    overlays.push(record);
  }
  return overlays;
}
