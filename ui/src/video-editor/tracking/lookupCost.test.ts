import { describe, expect, it } from "vitest";
import { cursorAt } from "./cursorPath";
import { activeKeysAt } from "./keySnapshots";
import { indexTracking, type TrackingIndex } from "./trackingEvents";

// Heavy on a loaded machine; the limit only guards against a hang.
const HANG_GUARD_MS = 30_000;

const CONTEXT = { offsetX: 0, offsetY: 0, width: 1920, height: 1080 };

/** A recording's mix: mostly moves every 8 ms, a click and a key now and then. */
function events(count: number): unknown[] {
  const list: unknown[] = [];
  for (let i = 0; i < count; i++) {
    const timestamp = i * 8;
    if (i % 50 === 0) list.push({ type: "click", timestamp, pressed: i % 100 === 0 });
    else if (i % 7 === 0)
      list.push({ type: "key", timestamp, key: "k" + (i % 5), pressed: i % 2 === 0 });
    else list.push({ type: "move", timestamp, x: i % 1920, y: i % 1080 });
  }
  return list;
}

/** The list with every read of an element counted. */
function counted<T>(list: readonly T[], reads: { count: number }): T[] {
  return new Proxy(list as T[], {
    get(target, property, receiver) {
      if (typeof property === "string" && /^\d+$/.test(property)) reads.count++;
      return Reflect.get(target, property, receiver) as unknown;
    },
  });
}

/** The most element reads any one lookup of the cursor and the keys takes. */
function worstLookup(count: number): number {
  const index = indexTracking(events(count));
  const reads = { count: 0 };
  const watched: TrackingIndex = {
    moves: counted(index.moves, reads),
    presses: counted(index.presses, reads),
    keys: index.keys,
    snapshots: counted(index.snapshots, reads),
  };
  const end = count * 8;
  let worst = 0;
  for (let t = -100; t < end + 100; t += end / 997) {
    reads.count = 0;
    cursorAt(watched, t, CONTEXT);
    activeKeysAt(watched.snapshots, t);
    worst = Math.max(worst, reads.count);
  }
  return worst;
}

describe("tracking lookups", () => {
  it(
    "read a logarithmic number of events: ten times the events, a few reads more",
    { timeout: HANG_GUARD_MS },
    () => {
      const small = worstLookup(5_000);
      const large = worstLookup(50_000);
      // Four bisections (moves, presses twice over, snapshots) and the spline's four points.
      expect(large).toBeLessThanOrEqual(4 * Math.ceil(Math.log2(50_000)) + 8);
      expect(large - small).toBeLessThanOrEqual(4 * Math.ceil(Math.log2(10)));
    },
  );
});
