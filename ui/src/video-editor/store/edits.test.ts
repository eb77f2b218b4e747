import { afterEach, describe, expect, it, vi } from "vitest";
import { timelineLength } from "../model/editList";
import { currentCard } from "../cards/currentCard";
import { fadeFactor } from "../model/drawCard";
import {
  clip,
  hold,
  openEditor,
  overlay,
  play,
  zoomKeyframe,
  zoomTimes,
  type Editor,
} from "../testing/editorFixture";

afterEach(() => {
  vi.restoreAllMocks();
});

const spans = (editor: Editor) => editor.overlays.map((o) => [o.id, o.start, o.end]);
const clipSpans = (editor: Editor) => editor.voClips.map((c) => [c.id, c.start, c.duration]);

/** Numbers of a value compared with the rounding of sums left out. */
function expectClose(actual: unknown, expected: unknown) {
  const round = (v: unknown): unknown =>
    typeof v === "number" ? Math.round(v * 1e9) / 1e9 : Array.isArray(v) ? v.map(round) : v;
  expect(round(actual)).toEqual(round(expected));
}

describe("cutSelection", () => {
  it("cutting 1..3 of 10 s carries overlays, keyframes, clips and the playhead along", () => {
    const { editor, video } = openEditor();
    editor.overlays = [overlay("o1", 2, 6, [2, 5]), overlay("o2", 0.5, 2), overlay("o3", 1.5, 2.5)];
    editor.session!.zoomSettings!.keyframes = [zoomKeyframe(2), zoomKeyframe(5)];
    editor.voClips = [clip("vo_a", 0.5, 2), clip("vo_b", 4, 2), clip("vo_c", 0, 5, 1)];
    editor.currentTime = 7;
    editor.setSelectionRange(3, 1);
    editor.cutSelection();

    expect(editor.editList).toEqual([play(0, 1), play(3, 10)]);
    expect(spans(editor)).toEqual([
      ["o1", 1, 4],
      ["o2", 0.5, 1],
    ]);
    expect(editor.overlays[0]!.keyframes!.map((k) => k.time)).toEqual([3]);
    expect(zoomTimes(editor)).toEqual([3]);
    // A clip spanning the cut keeps its in-point and stops earlier; its fades fit it.
    expect(clipSpans(editor)).toEqual([
      ["vo_c", 0, 3],
      ["vo_b", 2, 2],
    ]);
    expect(editor.voClips[0]).toMatchObject({ crossIn: 1, crossOut: 1, inPoint: 0 });
    expect([editor.currentTime, video.currentTime]).toEqual([1, 3]);
    expect([editor.rangeStart, editor.rangeEnd]).toEqual([null, null]);
  });

  it("fades of 1 s each on a clip shortened to 1 s become 0.5 s each", () => {
    const { editor } = openEditor();
    editor.voClips = [clip("vo_a", 0, 3, 1)];
    editor.setSelectionRange(1, 3);
    editor.cutSelection();
    expect(editor.voClips[0]).toMatchObject({ start: 0, duration: 1, crossIn: 0.5, crossOut: 0.5 });
  });

  it.each([
    { what: "no selection", range: null },
    { what: "a selection under 0.05 s", range: [4, 4.04] },
    // 0.05 s would be left of a 30 fps recording; a cut must leave 0.1 s.
    { what: "a cut leaving 0.05 s", range: [0.05, 10] },
  ])("does nothing with $what", ({ range }) => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 2, 6)];
    if (range) editor.setSelectionRange(range[0]!, range[1]!);
    editor.cutSelection();
    expect(editor.editList).toEqual([play(0, 10)]);
    expect(spans(editor)).toEqual([["o1", 2, 6]]);
    expect(editor.rangeStart).toBe(range?.[0] ?? null);
  });
});

describe("speed", () => {
  it("setRangeSpeed retimes the selection and moves nothing else", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 1, 5)];
    editor.setSelectionRange(2, 4);
    editor.currentTime = 6;
    editor.setRangeSpeed(2, false);
    expect(editor.editList).toEqual([
      play(0, 2),
      play(2, 4, { speed: 2, preservePitch: false }),
      play(4, 10),
    ]);
    expect(spans(editor)).toEqual([["o1", 1, 5]]);
    expect([editor.currentTime, editor.rangeStart, editor.rangeEnd]).toEqual([6, 2, 4]);
    expect([1, 2, 3, 4].map(editor.speedAtOutput)).toEqual([1, 2, 2, 1]);
    expect([1, 3].map(editor.pitchAtOutput)).toEqual([true, false]);
  });

  it.each([
    { what: "a hold", list: [play(0, 2), hold(2, 2)], t: 3, speed: 1, pitch: true },
    { what: "an empty list", list: [], t: 3, speed: 1, pitch: true },
  ])("speedAtOutput and pitchAtOutput over $what", ({ list, t, speed, pitch }) => {
    const { editor } = openEditor(list);
    expect([editor.speedAtOutput(t), editor.pitchAtOutput(t)]).toEqual([speed, pitch]);
  });

  it("removeSpeedRegion joins the region with its neighbours; a speed-1 segment is no region", () => {
    const { editor } = openEditor([play(0, 2), play(2, 4, { speed: 2 }), play(4, 10)]);
    editor.removeSpeedRegion(0);
    expect(editor.editList).toHaveLength(3);
    editor.removeSpeedRegion(1);
    expect(editor.editList).toEqual([play(0, 10)]);
  });

  it.each([
    {
      what: "moved",
      list: [play(0, 2), play(2, 4, { speed: 2 }), play(4, 10)],
      i: 1,
      a: 7,
      b: 5,
      out: [play(0, 5), play(5, 7, { speed: 2 }), play(7, 10)],
    },
    {
      what: "at least 0.1 s, inside the source",
      list: [play(0, 2), play(2, 4, { speed: 2 }), play(4, 10)],
      i: 1,
      a: 9.95,
      b: 12,
      out: [play(0, 9.9), play(9.9, 10, { speed: 2 })],
    },
    // Source 5 ends the play before the hold too; the region still starts after the hold.
    {
      what: "only within the stretch around it",
      list: [play(0, 5), hold(5, 1), play(5, 6, { speed: 2, preservePitch: false }), play(6, 10)],
      i: 2,
      a: 0,
      b: 8,
      out: [play(0, 5), hold(5, 1), play(5, 8, { speed: 2, preservePitch: false }), play(8, 10)],
    },
    { what: "not a region", list: [play(0, 10)], i: 0, a: 1, b: 2, out: [play(0, 10)] },
  ])("reshapeSpeedRegion: $what", ({ list, i, a, b, out }) => {
    const { editor } = openEditor(list);
    editor.reshapeSpeedRegion(i, a, b);
    expectClose(editor.editList, out);
  });
});

describe("holds", () => {
  const HELD = [play(0, 4), hold(4, 3), play(4, 10)];

  it("a freeze of 3 s at 4 s holds the frame there; an overlay starting at 4 keeps its start", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 4, 6), overlay("o2", 5, 6), overlay("o3", 1, 3)];
    editor.currentTime = 4;
    editor.freezeAtPlayhead();
    expect(editor.editList).toEqual(HELD);
    expect(spans(editor)).toEqual([
      ["o1", 4, 9],
      ["o2", 8, 9],
      ["o3", 1, 3],
    ]);
    editor.freezeAtPlayhead(0);
    expect(editor.editList).toEqual(HELD);
  });

  it.each([
    { what: "shorter than 0.1 s", d: 0.05, length: 0.1, o1: [5.1, 9.1] },
    { what: "longer", d: 5, length: 5, o1: [10, 14] },
  ])("setHoldDuration $what", ({ d, length, o1 }) => {
    const { editor } = openEditor(HELD);
    editor.overlays = [overlay("o1", 8, 12)];
    editor.setHoldDuration(1, d);
    expect(editor.editList[1]).toEqual(hold(4, length));
    expectClose(spans(editor), [["o1", ...o1]]);
  });

  it("removeHold takes the hold and what lay only on it away", () => {
    const { editor } = openEditor(HELD);
    editor.overlays = [overlay("o1", 5, 6), overlay("o2", 8, 12)];
    editor.currentTime = 10;
    editor.removeHold(1);
    editor.removeHold(0);
    expect(editor.editList).toEqual([play(0, 10)]);
    expect(spans(editor)).toEqual([["o2", 5, 9]]);
    expect(editor.currentTime).toBe(4);
  });

  it("moveHold takes the frame afresh at its new place; moving it back in one drag restores the rest", () => {
    const { editor } = openEditor(HELD);
    editor.overlays = [overlay("o1", 8, 12), overlay("o2", 1, 2)];
    editor.beginTrimDrag();
    editor.moveHold(1, 9);
    expect(editor.editList).toEqual([play(0, 9), hold(9, 3), play(9, 10)]);
    expect(spans(editor)).toEqual([
      ["o1", 5, 9],
      ["o2", 1, 2],
    ]);
    editor.moveHold(1, 4);
    editor.endTrimDrag();
    expect(editor.editList).toEqual(HELD);
    expect(spans(editor)).toEqual([
      ["o1", 8, 12],
      ["o2", 1, 2],
    ]);
  });

  it.each([
    { op: (e: Editor) => e.setHoldDuration(0, 2) },
    { op: (e: Editor) => e.moveHold(2, 2) },
    { op: (e: Editor) => e.removeHold(7) },
  ])("a segment that is no hold is left alone (%#)", ({ op }) => {
    const { editor } = openEditor(HELD);
    op(editor);
    expect(editor.editList).toEqual(HELD);
  });
});

describe("trims", () => {
  it("a head trim from 0 to 2 and back within one drag restores every record", () => {
    const { editor } = openEditor();
    editor.overlays = [
      overlay("in", 0.5, 1.5),
      overlay("o1", 1, 5, [1, 3]),
      overlay("o2", 0, 5),
      overlay("o3", 6, 8),
    ];
    editor.session!.zoomSettings!.keyframes = [zoomKeyframe(0), zoomKeyframe(1), zoomKeyframe(4)];
    editor.voClips = [clip("vo_b", 0.5, 1), clip("vo_a", 3, 2)];
    editor.setSelectionRange(3, 7);
    const before = JSON.parse(
      JSON.stringify({ o: editor.overlays, z: editor.session!.zoomSettings, c: editor.voClips }),
    ) as unknown;

    editor.beginTrimDrag();
    editor.setHeadTrim(1);
    editor.setHeadTrim(2);
    expect(editor.editList).toEqual([play(2, 10)]);
    expect(spans(editor)).toEqual([
      ["o1", 0, 3],
      ["o2", 0, 3],
      ["o3", 4, 6],
    ]);
    expect(editor.overlays[0]!.keyframes!.map((k) => k.time)).toEqual([1]);
    expect(zoomTimes(editor)).toEqual([0, 2]);
    expect(clipSpans(editor)).toEqual([["vo_a", 1, 2]]);
    expect([editor.rangeStart, editor.rangeEnd]).toEqual([1, 5]);

    editor.setHeadTrim(0);
    editor.endTrimDrag();
    expect(editor.editList).toEqual([play(0, 10)]);
    expect(
      JSON.parse(
        JSON.stringify({ o: editor.overlays, z: editor.session!.zoomSettings, c: editor.voClips }),
      ),
    ).toEqual(before);
    expect([editor.rangeStart, editor.rangeEnd]).toEqual([3, 7]);
  });

  it("trimming less shifts everything later except what sits at 0", () => {
    const { editor } = openEditor([play(2, 10)]);
    editor.overlays = [overlay("o1", 0, 3), overlay("o2", 1, 3)];
    editor.setHeadTrim(0);
    expect(editor.editList).toEqual([play(0, 10)]);
    expect(spans(editor)).toEqual([
      ["o1", 0, 5],
      ["o2", 3, 5],
    ]);
  });

  it.each([
    {
      what: "head, at most to 0.1 s before the end",
      op: (e: Editor) => e.setHeadTrim(9.95),
      list: [play(9.9, 10)],
    },
    { what: "head, not before 0", op: (e: Editor) => e.setHeadTrim(-3), list: [play(0, 10)] },
    {
      what: "tail, not past the recording",
      op: (e: Editor) => e.setTailTrim(20),
      list: [play(0, 10)],
    },
    {
      what: "tail, at least 0.1 s after the start",
      op: (e: Editor) => e.setTailTrim(-1),
      list: [play(0, 0.1)],
    },
  ])("trim $what", ({ op, list }) => {
    const { editor } = openEditor();
    op(editor);
    expectClose(editor.editList, list);
  });

  it("a tail trim removes what lies beyond the new end and clamps what straddles it", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 7, 9.5), overlay("o2", 8.5, 9.5), overlay("o3", 1, 10)];
    editor.currentTime = 9;
    editor.setTailTrim(8);
    expect(editor.editList).toEqual([play(0, 8)]);
    expect(spans(editor)).toEqual([
      ["o1", 7, 8],
      ["o3", 1, 8],
    ]);
    expect(editor.currentTime).toBe(8);
  });

  it("trims leave a list that does not start or end with play as it is", () => {
    const { editor } = openEditor([hold(0, 2), play(0, 5), hold(5, 1)]);
    editor.setHeadTrim(1);
    editor.setTailTrim(3);
    expect(editor.editList).toEqual([hold(0, 2), play(0, 5), hold(5, 1)]);
  });
});

describe("cards in the list", () => {
  it("deleteCard also removes the pieces of a card that a freeze split in two", () => {
    const { editor } = openEditor();
    editor.currentTime = 2;
    editor.addCardAtPlayhead();
    editor.currentTime = 3;
    editor.freezeAtPlayhead(1);
    const id = editor.cards[0]!.id;
    expect(editor.editList.filter((s) => s.kind === "card")).toHaveLength(2);
    editor.deleteCard(id);
    expect(editor.editList).toEqual([play(0, 2), hold(2, 1), play(2, 10)]);
  });

  it("addIntro inserts a titled card at 0 and selects it; a second call only selects it", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 0, 2), overlay("o2", 1, 2)];
    editor.selectOverlay("o1");
    editor.addIntro();
    const intro = editor.cards[0]!;
    expect(intro.title).toBe("Title");
    expect(editor.editList).toEqual([{ kind: "card", cardId: intro.id, duration: 3 }, play(0, 10)]);
    expect(spans(editor)).toEqual([
      ["o1", 0, 5],
      ["o2", 4, 5],
    ]);
    expect([editor.selectedCardId, editor.selectedOverlayId]).toEqual([intro.id, null]);
    editor.selectCard(null);
    editor.addIntro();
    expect([editor.cards.length, editor.editList.length, editor.selectedCardId]).toEqual([
      1,
      2,
      intro.id,
    ]);
  });

  it("addOutro appends a card at the end; addCardAtPlayhead puts one at the playhead", () => {
    const { editor } = openEditor();
    editor.addOutro(2);
    editor.currentTime = 4;
    editor.addCardAtPlayhead();
    const [outro, middle] = editor.cards;
    expect(outro!.title).toBe("Thanks for watching");
    expect(middle!.title).toBe("");
    expect(editor.editList).toEqual([
      play(0, 4),
      { kind: "card", cardId: middle!.id, duration: 3 },
      play(4, 10),
      { kind: "card", cardId: outro!.id, duration: 2 },
    ]);
    editor.addOutro();
    expect(editor.cards).toHaveLength(2);
  });

  it.each([
    {
      what: "a card at the playhead",
      add: (e: Editor) => e.addCardAtPlayhead(),
      at: 4,
      playhead: 4.4,
    },
    { what: "an intro", add: (e: Editor) => e.addIntro(), at: 4, playhead: 0.4 },
    { what: "an outro", add: (e: Editor) => e.addOutro(2), at: 4, playhead: 10.4 },
    {
      what: "a card shorter than its fades",
      add: (e: Editor) => e.addCardAtPlayhead(0.4),
      at: 4,
      playhead: 4.2,
    },
  ])(
    "$what is drawn as strong as it gets where the playhead stands after it",
    ({ add, at, playhead }) => {
      const { editor } = openEditor();
      editor.currentTime = at;
      add(editor);
      expect(editor.currentTime).toBeCloseTo(playhead, 9);
      const shown = currentCard(editor.editList, editor.currentTime, editor.cardById)!;
      expect(shown.card.id).toBe(editor.selectedCardId);
      const strongest = shown.duration < 0.8 ? shown.duration / 0.8 : 1;
      expect(fadeFactor(shown.local, shown.duration, 0.4, 0.4)).toBeCloseTo(strongest, 9);
    },
  );

  it("setCardDuration keeps cards at least 0.3 s and moves what follows", () => {
    const { editor } = openEditor();
    editor.currentTime = 2;
    editor.addCardAtPlayhead();
    const id = editor.cards[0]!.id;
    editor.overlays = [overlay("o1", 6, 8)];
    editor.currentTime = 4.5;
    editor.setCardDuration(id, 0.1);
    expect(editor.editList[1]).toEqual({ kind: "card", cardId: id, duration: 0.3 });
    expectClose(spans(editor), [["o1", 3.3, 5.3]]);
    expect(editor.currentTime).toBeCloseTo(2.3, 9);
    editor.setCardDuration("card_unknown", 5);
    expect(timelineLength(editor.editList)).toBeCloseTo(10.3, 9);
  });

  it("deleteCard removes its segment and its record, and the selection of it", () => {
    const { editor } = openEditor();
    editor.addIntro();
    const id = editor.cards[0]!.id;
    editor.overlays = [overlay("o1", 1, 5)];
    editor.deleteCard(id);
    expect(editor.editList).toEqual([play(0, 10)]);
    expect(editor.cards).toEqual([]);
    expect(editor.selectedCardId).toBeNull();
    expect(spans(editor)).toEqual([["o1", 0, 2]]);
  });
});
