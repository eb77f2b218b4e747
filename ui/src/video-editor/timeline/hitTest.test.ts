import { describe, expect, it } from "vitest";
import type { EditSegment } from "../model/editList";
import { hitTest, hoverCursor, type HitScene, type StripTarget } from "./hitTest";
import { segmentSpans } from "./segmentSpans";

const play = (start: number, end: number, speed?: number): EditSegment =>
  speed ? { kind: "play", start, end, speed } : { kind: "play", start, end };

// At 50 px/s from 0: play 0-200 px, speed region 200-300, freeze 300-400, play 400-500,
// card 500-650, play 650-750 (the tail).
const LIST: EditSegment[] = [
  play(0, 4),
  play(4, 6, 2),
  { kind: "hold", source: 6, duration: 2 },
  play(6, 8),
  { kind: "card", cardId: "c1", duration: 3 },
  play(8, 10),
];
const KEYFRAMES = [
  { id: "k14", time: 14 },
  { id: "k14.9", time: 14.9 },
];

function scene(list = LIST, keyframes = KEYFRAMES, duration?: number): HitScene {
  const spans = segmentSpans(list);
  return {
    axis: { viewW: 1000, pxPerSec: 50, scrollSec: 0, fullExtent: 20, trimHead: 0 },
    duration: duration ?? spans[spans.length - 1]!.end,
    spans,
    keyframes,
  };
}

const head: StripTarget = { kind: "trim", side: "head" };
const tail: StripTarget = { kind: "trim", side: "tail" };
const none: StripTarget = { kind: "none" };

describe("hitTest", () => {
  it.each<[string, number, number, StripTarget]>([
    ["head grip inside its edge", 11.9, 40, head],
    ["head grip at its edge", 12, 40, none],
    ["speed left edge from outside", 193.1, 40, { kind: "speedEdge", index: 1, side: "left" }],
    ["speed left edge from inside", 206.9, 40, { kind: "speedEdge", index: 1, side: "left" }],
    ["between speed edge and body", 207, 40, none],
    ["speed body", 207.5, 40, { kind: "speedBody", index: 1 }],
    ["speed right edge", 301, 40, { kind: "speedEdge", index: 1, side: "right" }],
    // Where a freeze body and a speed edge overlap, the freeze body comes first.
    ["freeze body over a speed edge", 302.5, 40, { kind: "freezeBody", index: 2 }],
    ["freeze body up to its edge grip", 391.9, 40, { kind: "freezeBody", index: 2 }],
    ["freeze edge", 392.1, 40, { kind: "freezeEdge", index: 2 }],
    ["freeze edge from outside", 407.9, 40, { kind: "freezeEdge", index: 2 }],
    ["past the freeze edge", 408, 40, none],
    ["card body", 502.1, 40, { kind: "cardBody", index: 4, cardId: "c1" }],
    ["card body at its left inset", 502, 40, none],
    ["card edge", 642.1, 40, { kind: "cardEdge", index: 4, cardId: "c1" }],
    ["card edge from outside", 657.9, 40, { kind: "cardEdge", index: 4, cardId: "c1" }],
    ["keyframe inside both tolerances", 713.9, 60.1, { kind: "keyframe", id: "k14" }],
    ["keyframe above its tolerance", 700, 60, none],
    ["keyframe beside its tolerance", 714, 74, none],
    // A keyframe under the tail grip: the trim comes first.
    ["tail grip over a keyframe", 745, 74, tail],
    ["tail grip from outside", 761.9, 40, tail],
    ["tail grip at its edge", 762, 40, none],
  ])("%s (x %d, y %d)", (_what, x, y, target) => {
    expect(hitTest(scene(), x, y)).toEqual(target);
  });

  it.each<[number, StripTarget]>([
    [2, head],
    [2.5, head],
    [3, tail],
  ])(
    "a head and tail 5 px apart: at %d px the nearer grip wins, the head on a tie",
    (x, target) => {
      expect(hitTest(scene([play(0, 0.1)], []), x, 40)).toEqual(target);
    },
  );

  it("has a head grip only on a play segment first and a tail grip only on one last", () => {
    const list: EditSegment[] = [
      { kind: "card", cardId: "c1", duration: 2 },
      play(0, 5),
      { kind: "hold", source: 5, duration: 1 },
    ];
    expect(hitTest(scene(list, []), 0, 40)).toEqual(none);
    expect(hitTest(scene(list, []), 400, 40)).toEqual({ kind: "freezeEdge", index: 2 });
    expect(hitTest(scene(list, []), 405, 40)).toEqual({ kind: "freezeEdge", index: 2 });
  });

  it("with no output length nothing is hit, and keyframes not drawn are not hit", () => {
    for (const x of [0, 250, 350, 700])
      expect(hitTest(scene(LIST, KEYFRAMES, 0), x, 74)).toEqual(none);
    expect(hitTest(scene(LIST, []), 700, 74)).toEqual(none);
  });
});

describe("hoverCursor", () => {
  it.each<[StripTarget, string]>([
    [head, "ew-resize"],
    [{ kind: "freezeEdge", index: 0 }, "ew-resize"],
    [{ kind: "speedEdge", index: 0, side: "right" }, "ew-resize"],
    [{ kind: "cardEdge", index: 0, cardId: "c" }, "ew-resize"],
    [{ kind: "freezeBody", index: 0 }, "grab"],
    [{ kind: "speedBody", index: 0 }, "grab"],
    [{ kind: "keyframe", id: "k" }, "grab"],
    [{ kind: "cardBody", index: 0, cardId: "c" }, "pointer"],
    [none, "pointer"],
  ])("%j shows %s", (target, cursor) => expect(hoverCursor(target)).toBe(cursor));
});
