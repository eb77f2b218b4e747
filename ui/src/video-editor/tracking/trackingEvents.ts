// The tracking file's events as the editor reads them. The file is the recorder's, but it may
// have been cut short or edited by hand: an event is taken only with the members its lookups
// rely on, and each list is put in time order once, so that every lookup can bisect it.
import { buildKeySnapshots, type KeySnapshot } from "./keySnapshots";

/** A cursor position in screen pixels; `cursorStyle` such as "default", "text", "pointer". */
export interface MoveEvent {
  type: "move";
  timestamp: number;
  x: number;
  y: number;
  cursorStyle?: string;
}

/** A mouse button going down (`pressed` true) or up. */
export interface ClickEvent {
  type: "click";
  timestamp: number;
  pressed: boolean;
}

/** A key going down or up; `modifiers` is passed on to the keystroke views. */
export interface KeyEvent {
  type: "key";
  timestamp: number;
  key: string;
  pressed: boolean;
  modifiers?: string[];
}

/** What the lookups use of one event list, each part in time order (milliseconds). */
export interface TrackingIndex {
  moves: readonly MoveEvent[];
  /** Clicks with `pressed` true. */
  presses: readonly ClickEvent[];
  /** Key events with a non-empty `key`. */
  keys: readonly KeyEvent[];
  snapshots: readonly KeySnapshot[];
}

type Fields = Record<string, unknown>;
const finite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const isEvent = (value: unknown): value is Fields & { timestamp: number } =>
  typeof value === "object" && value !== null && finite((value as Fields).timestamp);

const isMove = (e: Fields): e is Fields & MoveEvent =>
  e.type === "move" && finite(e.x) && finite(e.y);
const isPress = (e: Fields): e is Fields & ClickEvent => e.type === "click" && e.pressed === true;
const isKey = (e: Fields): e is Fields & KeyEvent =>
  e.type === "key" && typeof e.key === "string" && e.key !== "";

/** The list itself when it is in time order (the recorder's always is), else a sorted copy. */
function inTimeOrder<T extends { timestamp: number }>(list: T[]): T[] {
  for (let i = 1; i < list.length; i++) {
    if (list[i]!.timestamp < list[i - 1]!.timestamp) {
      return list.slice().sort((a, b) => a.timestamp - b.timestamp);
    }
  }
  return list;
}

export const EMPTY_TRACKING: TrackingIndex = { moves: [], presses: [], keys: [], snapshots: [] };

/** One pass over the events as read: built once per event list, never per lookup. */
export function indexTracking(events: readonly unknown[]): TrackingIndex {
  const moves: MoveEvent[] = [];
  const presses: ClickEvent[] = [];
  const keys: KeyEvent[] = [];
  for (const event of events) {
    if (!isEvent(event)) continue;
    if (isMove(event)) moves.push(event);
    else if (isPress(event)) presses.push(event);
    else if (isKey(event)) keys.push(event);
  }
  const sortedKeys = inTimeOrder(keys);
  return {
    moves: inTimeOrder(moves),
    presses: inTimeOrder(presses),
    keys: sortedKeys,
    snapshots: buildKeySnapshots(sortedKeys),
  };
}
