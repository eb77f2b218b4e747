import { describe, expect, it } from "vitest";
import { activeKeysAt } from "./keySnapshots";
import { indexTracking } from "./trackingEvents";

const key = (timestamp: number, name: string, pressed: boolean) => ({
  type: "key",
  timestamp,
  key: name,
  pressed,
});
const shownAt = (events: unknown[], t: number) =>
  activeKeysAt(indexTracking(events).snapshots, t).map((k) => k.key);

describe("activeKeysAt", () => {
  const tapA = [key(1000, "A", true), key(1200, "A", false)];

  it.each([
    { t: 999, shown: [] },
    { t: 1000, shown: ["A"] },
    { t: 1100, shown: ["A"] },
    { t: 1650, shown: ["A"] },
    { t: 1699, shown: ["A"] },
    { t: 1700, shown: [] },
    { t: 1750, shown: [] },
  ])("'A' pressed at 1000 and released at 1200 ms, at $t ms: $shown", ({ t, shown }) => {
    expect(shownAt(tapA, t)).toEqual(shown);
  });

  it("keeps a held Shift while typing goes on until 5 s after its press", () => {
    const events: unknown[] = [key(0, "Shift", true)];
    for (let t = 300; t <= 6000; t += 300) events.push(key(t, "a", true), key(t + 50, "a", false));
    const snapshots = indexTracking(events).snapshots;
    for (const { timeMs } of snapshots) {
      const shift = activeKeysAt(snapshots, timeMs).some((k) => k.key === "Shift");
      expect([timeMs, shift]).toEqual([timeMs, timeMs <= 5000]);
    }
  });

  it("lists keys in time order, each once, and a press at the time of its snapshot", () => {
    const events = [
      key(0, "Control", true),
      key(100, "x", true),
      key(120, "x", false),
      key(150, "s", true),
    ];
    const keys = activeKeysAt(indexTracking(events).snapshots, 200);
    expect(keys.map((k) => [k.key, k.pressed, k.timestamp])).toEqual([
      ["x", false, 120],
      ["Control", true, 150],
      ["s", true, 150],
    ]);
  });
});
