// The renderer redraws a layer only when its key changes: a scrub (only the playhead moving)
// blits the kept bitmaps and draws the playhead, never the thumbnails, marks or keyframes again.
import { describe, expect, it } from "vitest";
import type { StripScene } from "./drawStrip";
import { segmentSpans } from "./segmentSpans";
import { StripRenderer, type CanvasFactory } from "./stripRenderer";

/** A 2-D context that only counts the calls made on it. */
function countingContext() {
  const calls: string[] = [];
  const ctx = new Proxy({} as Record<string, unknown>, {
    get: (target, name) =>
      name in target
        ? target[name as string]
        : (...args: unknown[]) => void calls.push(`${String(name)}${args.length}`),
    set: (target, name, value) => ((target[name as string] = value), true),
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

function fakeCanvases() {
  const made: { calls: string[]; canvas: HTMLCanvasElement }[] = [];
  const make: CanvasFactory = (width, height) => {
    const { ctx, calls } = countingContext();
    const canvas = { width, height, getContext: () => ctx } as unknown as HTMLCanvasElement;
    made.push({ calls, canvas });
    return canvas;
  };
  return { made, make };
}

const scene = (currentTime: number): StripScene => ({
  axis: { viewW: 400, pxPerSec: 40, scrollSec: 0, fullExtent: 10, trimHead: 0 },
  duration: 10,
  currentTime,
  spans: segmentSpans([
    { kind: "play", start: 0, end: 4 },
    { kind: "hold", source: 4, duration: 2 },
    { kind: "play", start: 4, end: 8 },
  ]),
  tiles: [],
  marks: [{ time: 1, event: { type: "click", timestamp: 1000, pressed: true } }],
  selection: null,
  keyframes: [
    { id: "k", time: 3, x: 0.5, y: 0.5, scale: 2, duration: 1, easeIn: 0.3, easeOut: 0.3 },
  ],
  openKeyframeId: null,
  drag: null,
  cardById: () => null,
  paintCard: () => {},
});

describe("StripRenderer", () => {
  it("redraws only the layer whose key changed", () => {
    const { made, make } = fakeCanvases();
    const renderer = new StripRenderer(make);
    const screen = countingContext();
    const keys = { thumbnails: "t1", edit: "e1", keyframes: "k1" };
    renderer.render(screen.ctx, scene(0), 1, keys);
    expect(made).toHaveLength(3);
    const drawn = made.map((m) => m.calls.length);
    expect(drawn.every((n) => n > 0)).toBe(true);

    // A scrub: the layers are blitted, only the playhead is drawn anew.
    screen.calls.length = 0;
    renderer.render(screen.ctx, scene(5), 1, keys);
    expect(made.map((m) => m.calls.length)).toEqual(drawn);
    expect(screen.calls.filter((c) => c === "drawImage3")).toHaveLength(3);
    expect(screen.calls).toContain("arc5");

    renderer.render(screen.ctx, scene(5), 1, { ...keys, edit: "e2" });
    const after = made.map((m) => m.calls.length);
    expect([after[0], after[2]]).toEqual([drawn[0], drawn[2]]);
    expect(after[1]).toBeGreaterThan(drawn[1]!);
  });

  it("gives back every layer's pixels on release, and makes them anew after", () => {
    const { made, make } = fakeCanvases();
    const renderer = new StripRenderer(make);
    const { ctx } = countingContext();
    const keys = { thumbnails: "t", edit: "e", keyframes: "k" };
    renderer.render(ctx, scene(0), 1, keys);
    const first = made.map((m) => m.canvas);
    expect(first).toHaveLength(3);
    renderer.release();
    expect(first.map((c) => [c.width, c.height])).toEqual(first.map(() => [0, 0]));
    renderer.render(ctx, scene(0), 1, keys);
    expect(made).toHaveLength(6);
  });

  it("makes the layers anew at another size", () => {
    const { made, make } = fakeCanvases();
    const renderer = new StripRenderer(make);
    const keys = { thumbnails: "t", edit: "e", keyframes: "k" };
    renderer.render(countingContext().ctx, scene(0), 1, keys);
    renderer.render(countingContext().ctx, scene(0), 2, keys);
    expect(made).toHaveLength(6);
  });
});
