// The recording's clicks and key presses as marks along the strip, and the tooltip of the mark
// under the pointer.
import { timelineAtSource, type EditSegment } from "../model/editList";
import { timeToX, type StripAxis } from "./stripAxis";

export interface MarkEvent {
  type: "click" | "key";
  timestamp: number;
  pressed: true;
  button?: string;
  key?: string;
  modifiers?: readonly string[];
}

export interface TrackingMark {
  /** Output time. */
  time: number;
  event: MarkEvent;
}

/** The marks' line, 12 px above the strip's bottom. */
export const MARK_LINE_Y = 68;
const TOOLTIP_X_PX = 6;
const TOOLTIP_Y_PX = 11;

function isMarkEvent(value: unknown): value is MarkEvent {
  if (typeof value !== "object" || value === null) return false;
  const e = value as Record<string, unknown>;
  return (
    (e.type === "click" || e.type === "key") &&
    e.pressed === true &&
    typeof e.timestamp === "number" &&
    Number.isFinite(e.timestamp)
  );
}

/** The pressed clicks and keys, in the list's order: once per event list. */
export const markEvents = (events: readonly unknown[]): MarkEvent[] => events.filter(isMarkEvent);

/** Each event on the output axis; those whose source time was cut away are left out. */
export function placeMarks(events: readonly MarkEvent[], list: readonly EditSegment[]) {
  const marks: TrackingMark[] = [];
  for (const event of events) {
    const time = timelineAtSource(list, event.timestamp / 1000);
    if (time !== null) marks.push({ time, event });
  }
  return marks;
}

/** The first mark within 6 px of the pointer, while the pointer is near the marks' line. */
export function markNear(
  marks: readonly TrackingMark[],
  axis: StripAxis,
  x: number,
  y: number,
): { mark: TrackingMark; x: number } | null {
  if (Math.abs(y - MARK_LINE_Y) > TOOLTIP_Y_PX) return null;
  for (const mark of marks) {
    const mx = timeToX(axis, mark.time);
    if (Math.abs(mx - x) <= TOOLTIP_X_PX) return { mark, x: mx };
  }
  return null;
}

const MODIFIER_NAMES: Readonly<Record<string, string>> = { Control: "Ctrl", Meta: "Win" };

function keyName(key: string): string {
  return key === " " || key.toLowerCase() === "space" ? "Space" : key.toUpperCase();
}

/** "Click (Left)", "Key: Ctrl+Shift+A" or "Key: A". */
export function markText(event: MarkEvent): string {
  if (event.type === "click") return `Click (${event.button || "Left"})`;
  const key = keyName(event.key ?? "");
  const modifiers = (event.modifiers ?? []).map((m) => MODIFIER_NAMES[m] ?? m);
  return modifiers.length > 0 ? `Key: ${modifiers.join("+")}+${key}` : `Key: ${key}`;
}
