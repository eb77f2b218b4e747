// Presses and drags on the strip against the real editor store and motion engine: what the
// edit list, the selection and the keyframes are afterwards.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeFrames } from "../../testing/fakeFrames";
import { newCard } from "../model/cardRecords";
import type { EditSegment } from "../model/editList";
import { hold, openEditor, play, zoomKeyframe, type Editor } from "../testing/editorFixture";
import { createMotionEngine } from "../motion/motionEngine";
import { editorStoreView } from "../motion/storeView";
import { hitTest } from "./hitTest";
import { segmentSpans } from "./segmentSpans";
import { timeToX } from "./stripAxis";
import { pressStrip, type DragOutcome, type Press } from "./stripDrags";
import { createTimelineView } from "./timelineView";

afterEach(() => {
  vi.restoreAllMocks();
});

/** A 10 s recording on a 1000 px strip at 100 px a second from its start. */
function strip(list: EditSegment[] = [play(0, 10)]) {
  const { editor } = openEditor(list, 10);
  const motion = createMotionEngine(editorStoreView(editor), fakeFrames().source);
  const view = createTimelineView(editor);
  view.setWidth(1000);
  view.pxPerSec.value = 100;
  const env = { editor, motion, axis: () => view.axis.value };
  const scene = () => ({
    axis: view.axis.value,
    duration: editor.duration,
    spans: segmentSpans(editor.editList),
    keyframes: motion.zoomEnabled.value ? motion.zoomKeyframes.value : [],
  });
  /** A press at (x, y), moves to each x, a release: what the release opened. */
  function gesture(x: number, moves: number[], press: Partial<Press> = {}, y = 40) {
    const pressed = pressStrip(
      hitTest(scene(), x, y),
      { x, shift: false, button: 0, ...press },
      env,
    );
    for (const m of moves) pressed.drag?.move(m);
    return { outcome: pressed.drag?.release() ?? null, ...pressed };
  }
  return { editor, motion, view, gesture };
}

const listOf = (editor: Editor) => JSON.parse(JSON.stringify(editor.editList));

describe("trims", () => {
  it("the head follows the pointer, computed from the press, and the ruler keeps its origin", () => {
    const { editor, motion, view, gesture } = strip();
    const env = { editor, motion, axis: () => view.axis.value };
    const drag = pressStrip(
      { kind: "trim", side: "head" },
      { x: 0, shift: false, button: 0 },
      env,
    ).drag!;
    drag.move(250);
    expect(listOf(editor)).toEqual([play(2.5, 10)]);
    drag.move(0);
    expect(listOf(editor)).toEqual([play(0, 10)]);
    // Past the strip's end the pointer counts as its end; a trim leaves 0.1 s.
    drag.move(5000);
    expect(listOf(editor)).toEqual([play(9.9, 10)]);
    drag.move(200);
    drag.release();
    expect(listOf(editor)).toEqual([play(2, 10)]);
    // The output's start now sits 200 px in, where the head grip is found again.
    expect(timeToX(view.axis.value, 0)).toBe(200);
    gesture(200, [300]);
    expect(listOf(editor)).toEqual([play(3, 10)]);
  });

  it("the tail stops at the recording's end and before its start", () => {
    const { editor, gesture } = strip([play(2, 8)]);
    gesture(800, [900, 1400]);
    expect(listOf(editor)).toEqual([play(2, 10)]);
    gesture(1000, [-500]);
    expect(listOf(editor)).toEqual([play(2, 2.1)]);
  });
});

describe("freezes", () => {
  const LIST = [play(0, 4), hold(4, 2), play(4, 10)];

  it("a press on a freeze's body that does not travel opens its popover and changes nothing", () => {
    const { editor, gesture } = strip(LIST);
    const { outcome } = gesture(500, [502, 497, 503]);
    expect(outcome).toEqual<DragOutcome>({ open: "freeze", index: 1 });
    expect(listOf(editor)).toEqual(LIST);
  });

  it("a body drag moves the freeze and takes its frame afresh; an edge drag resizes it", () => {
    const { editor, gesture } = strip(LIST);
    expect(gesture(500, [504, 300]).outcome).toBeNull();
    expect(listOf(editor)).toEqual([play(0, 2), hold(2, 2), play(2, 10)]);
    gesture(400, [450, 600]);
    expect(listOf(editor)).toEqual([play(0, 2), hold(2, 4), play(2, 10)]);
    gesture(600, [-1000]);
    expect(listOf(editor)).toEqual([play(0, 2), hold(2, 0.1), play(2, 10)]);
  });
});

describe("speed regions", () => {
  // A 2x region at 2..3 inside the speed-1 stretch 0..4, a freeze after it.
  const LIST = [play(0, 2), play(2, 3, { speed: 2 }), play(3, 4), hold(4, 1), play(4, 10)];

  it.each<[string, number, number[], EditSegment[]]>([
    [
      "the right edge grows it up to the freeze",
      300,
      [310, 900],
      [play(0, 2), play(2, 4, { speed: 2 }), hold(4, 1), play(4, 10)],
    ],
    [
      "the left edge grows it down to the start",
      200,
      [190, -300],
      [play(0, 3, { speed: 2 }), play(3, 4), hold(4, 1), play(4, 10)],
    ],
    [
      "the left edge dragged past the right one turns it over, within the stretch",
      200,
      [210, 800],
      [play(0, 3), play(3, 4, { speed: 2 }), hold(4, 1), play(4, 10)],
    ],
    [
      "the body moves it within its stretch",
      250,
      [255, 320],
      [play(0, 2.7), play(2.7, 3.7, { speed: 2 }), play(3.7, 4), hold(4, 1), play(4, 10)],
    ],
    ["moves of 3 px or less are none", 250, [253, 247], LIST],
  ])("%s", (_what, x, moves, list) => {
    const { editor, gesture } = strip(LIST);
    gesture(x, moves);
    const round = (l: EditSegment[]) =>
      JSON.parse(
        JSON.stringify(l, (_k, v) => (typeof v === "number" ? Math.round(v * 1e6) / 1e6 : v)),
      );
    expect(round(editor.editList)).toEqual(round(list));
  });

  it("a body press that does not travel selects exactly the region and opens the speed popover", () => {
    const list = [play(0, 2), play(2, 3, { speed: 2, preservePitch: false }), play(3, 10)];
    const { editor, gesture } = strip(list);
    expect(gesture(250, [252]).outcome).toEqual<DragOutcome>({
      open: "speed",
      index: 1,
      preservePitch: false,
    });
    expect(editor.selectionRange).toEqual({ start: 2, end: 3 });
    expect(listOf(editor)).toEqual(list);
  });
});

describe("selection and scrubbing", () => {
  it("a Shift-drag selects a range that Cut removes; one shorter than 0.05 s is cleared", () => {
    const { editor, gesture } = strip();
    gesture(300, [250, 104], { shift: true });
    expect([editor.rangeStart, editor.rangeEnd]).toEqual([3, 1.04]);
    editor.cutSelection();
    expect(listOf(editor)).toEqual([play(0, 1.04), play(3, 10)]);
    gesture(500, [504.9], { shift: true });
    expect(editor.selectionRange).toBeNull();
  });

  it("a plain press seeks and each move seeks again, within the output", () => {
    const { editor, gesture } = strip([play(2, 8)]);
    gesture(500, []);
    expect(editor.currentTime).toBe(3);
    gesture(450, [700, 990]);
    expect(editor.currentTime).toBe(6);
  });
});

describe("cards", () => {
  it("the edge resizes the card from its length at the press; the body selects and seeks", () => {
    const { editor, gesture } = strip();
    const card = newCard({ title: "Hi" });
    editor.insertCardSegment(card, 2, 3);
    editor.selectCard(null);
    gesture(500, [520, 600]);
    expect(listOf(editor)).toEqual([
      play(0, 2),
      { kind: "card", cardId: card.id, duration: 4 },
      play(2, 10),
    ]);
    gesture(400, []);
    expect(editor.selectedCardId).toBe(card.id);
    expect(editor.currentTime).toBe(4);
  });
});

describe("zoom keyframes", () => {
  it("drag along the strip, open their popover on a click, and go on a right-click", () => {
    const { editor, motion, gesture } = strip();
    editor.session!.zoomSettings!.keyframes = [zoomKeyframe(5), zoomKeyframe(8)];
    const times = () => motion.zoomKeyframes.value.map((k) => [k.id, k.time]);
    expect(gesture(500, [600, 650], {}, 74).outcome).toBeNull();
    expect(times()).toEqual([
      ["z5", 6.5],
      ["z8", 8],
    ]);
    expect(gesture(650, [654], {}, 74).outcome).toEqual({ open: "keyframe", id: "z5" });
    expect(motion.zoomKeyframes.value[0]!.time).toBeCloseTo(6.54, 9);
    const right = gesture(800, [], { button: 2 }, 74);
    expect(right.closeKeyframePopover).toBe(true);
    expect(right.outcome).toBeNull();
    expect(times().map(([id]) => id)).toEqual(["z5"]);
    // Kept within the output.
    gesture(654, [5000], {}, 74);
    expect(times()).toEqual([["z5", 10]]);
  });

  it("with zoom off a press where a keyframe would be scrubs", () => {
    const { editor, motion, gesture } = strip();
    editor.session!.zoomSettings!.keyframes = [zoomKeyframe(5)];
    motion.zoomEnabled.value = false;
    gesture(500, [], { button: 2 }, 74);
    expect(motion.zoomKeyframes.value).toHaveLength(1);
    expect(editor.currentTime).toBe(5);
  });
});
