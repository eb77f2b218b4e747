import { describe, expect, it } from "vitest";
import type { EditSegment } from "../../model/editList";
import { BAR_STEP, warpedBars, type WarpedRow } from "./warpedBars";

// Ten seconds of audio, loud everywhere; 60 px per second, so one bar every 0.1 s.
const peaks = new Float32Array(2000).fill(1);
const row = (fields: Partial<WarpedRow>): WarpedRow => ({
  viewW: 600,
  height: 36,
  pxPerSec: 60,
  scrollSec: 0,
  fullExtentDuration: 10,
  fullExtentList: [{ kind: "play", start: 0, end: 10 }],
  syncOffset: 0,
  audioDuration: 10,
  peaks,
  playedUntil: 0,
  ...fields,
});

/** The full-extent times at which bars stand. */
const barTimes = (r: WarpedRow) =>
  warpedBars(r).map((b) => Math.round(((b.x + 1.5) / r.pxPerSec) * 1000) / 1000);
const within = (times: number[], from: number, to: number) =>
  times.filter((t) => t >= from && t < to).length;

describe("warped bars", () => {
  it("stand every 6 px over the whole recording, centred, played up to the playhead", () => {
    const bars = warpedBars(row({ playedUntil: 2 }));
    expect(bars.length).toBe(100);
    expect(bars[1]!.x - bars[0]!.x).toBe(BAR_STEP);
    expect(bars[0]).toMatchObject({ x: 0, height: 36 * 0.9, y: (36 - 36 * 0.9) / 2 });
    expect(bars.filter((b) => b.played).length).toBe(20);
  });

  it("lose the cut's audio: a quiet second inside the cut leaves no gap behind", () => {
    // Quiet from 3 to 4 s of source; the cut takes 2..4 s out.
    const quiet = new Float32Array(2000).fill(1).fill(0, 600, 800);
    const uncut = barTimes(row({ peaks: quiet }));
    expect(uncut.length).toBe(90);
    expect(within(uncut, 3, 4)).toBe(0);
    const list: EditSegment[] = [
      { kind: "play", start: 0, end: 2 },
      { kind: "play", start: 4, end: 10 },
    ];
    const cut = barTimes(row({ peaks: quiet, fullExtentList: list, fullExtentDuration: 8 }));
    expect(cut.length).toBe(80);
  });

  it("leave a gap over a freeze and go on with the source after it", () => {
    const list: EditSegment[] = [
      { kind: "play", start: 0, end: 3 },
      { kind: "hold", source: 3, duration: 2 },
      { kind: "play", start: 3, end: 10 },
    ];
    const times = barTimes(row({ fullExtentList: list, fullExtentDuration: 12, viewW: 720 }));
    expect(within(times, 3, 5)).toBe(0);
    expect(within(times, 0, 3)).toBe(30);
    expect(within(times, 5, 12)).toBe(70);
  });

  it("shift 0.2 s to the left with a microphone sync of 0.2 s", () => {
    // One loud second of source at 5..6 s.
    const tone = new Float32Array(2000).fill(1, 1000, 1200);
    const plain = barTimes(row({ peaks: tone }));
    const synced = barTimes(row({ peaks: tone, syncOffset: 0.2 }));
    expect(plain[0]).toBeCloseTo(5.025, 3);
    expect(synced[0]).toBeCloseTo(4.825, 3);
    expect(synced.length).toBe(plain.length);
  });

  it("stop at the file's end and at the full extent, and draw nothing without a scale", () => {
    expect(barTimes(row({ audioDuration: 4 })).at(-1)).toBeLessThanOrEqual(4);
    expect(barTimes(row({ fullExtentDuration: 5 })).at(-1)).toBeLessThanOrEqual(5);
    expect(warpedBars(row({ pxPerSec: 0 }))).toEqual([]);
  });
});
