// Which keys to show at a time. A snapshot is taken at every key event's time and holds the
// keys held then (a press within the last 5 s of key activity, not released since) and those
// released under half a second before, so a lookup at display rate is one bisection.
import { partitionPoint } from "./bisect";
import type { KeyEvent } from "./trackingEvents";

/** A held key drops out when its press is this much older than the latest key activity. */
export const KEY_HOLD_LIMIT_MS = 5000;
/** A released key stays shown this long. */
export const KEY_RELEASE_SHOW_MS = 500;

export interface KeySnapshot {
  timeMs: number;
  /** In time order; a press carries the snapshot's time as its `timestamp`. */
  keys: readonly KeyEvent[];
}

function snapshotAt(keys: readonly KeyEvent[], last: number, time: number): KeySnapshot {
  const seen = new Set<string>();
  const taken: KeyEvent[] = [];
  // Backwards: each key is decided by its latest event.
  for (let i = last; i >= 0 && time - keys[i]!.timestamp <= KEY_HOLD_LIMIT_MS; i--) {
    const event = keys[i]!;
    if (seen.has(event.key)) continue;
    seen.add(event.key);
    if (event.pressed) taken.push({ ...event, timestamp: time });
    else if (time - event.timestamp < KEY_RELEASE_SHOW_MS) taken.push(event);
  }
  // Latest first as found; stable by time, released keys before those held.
  taken.reverse().sort((a, b) => a.timestamp - b.timestamp);
  return { timeMs: time, keys: taken };
}

/** One snapshot per distinct time of the key events, which are in time order. */
export function buildKeySnapshots(keys: readonly KeyEvent[]): KeySnapshot[] {
  const snapshots: KeySnapshot[] = [];
  for (let i = 0; i < keys.length; i++) {
    const time = keys[i]!.timestamp;
    // The last event of a time sees all of that time's events.
    if (i + 1 < keys.length && keys[i + 1]!.timestamp === time) continue;
    snapshots.push(snapshotAt(keys, i, time));
  }
  return snapshots;
}

/** The keys shown at `t` (ms), in time order: those held, and those released under 500 ms ago. */
export function activeKeysAt(snapshots: readonly KeySnapshot[], t: number): KeyEvent[] {
  const count = partitionPoint(snapshots, (s) => s.timeMs > t);
  const snapshot = snapshots[count - 1];
  if (!snapshot) return [];
  return snapshot.keys.filter((k) => k.pressed || t - k.timestamp < KEY_RELEASE_SHOW_MS);
}
