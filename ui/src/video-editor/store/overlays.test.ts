import { afterEach, describe, expect, it, vi } from "vitest";
import {
  openEditor,
  overlay,
  play,
  zoomKeyframe,
  zoomTimes,
  type Editor,
} from "../testing/editorFixture";
import { newCard } from "../model/cardRecords";
import { overlayGeometryAt, overlayOpacityAt } from "../model/overlayRecords";
import { defaultZoomSettings } from "../model/sessionRecords";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("addOverlay", () => {
  // About the playhead, an overlay is drawn whole where it was added.
  it.each([
    { what: "in the middle", at: 2, range: null, video: 10, span: [1.7, 4.7], fades: [0.3, 0.3] },
    { what: "at the start", at: 0.1, range: null, video: 10, span: [0, 3], fades: [0.1, 0.3] },
    {
      what: "at the very end of a 10 s edit",
      at: 10,
      range: null,
      video: 10,
      span: [7, 10],
      fades: [0.3, 0],
    },
    { what: "near the end", at: 8.5, range: null, video: 10, span: [7, 10], fades: [0.3, 0.3] },
    {
      what: "with no video loaded",
      at: 4,
      range: null,
      video: 0,
      span: [3.7, 6.7],
      fades: [0.3, 0.3],
    },
    {
      what: "in an edit shorter than an overlay",
      at: 1,
      range: null,
      video: 2,
      span: [0, 2],
      fades: [0.3, 0.3],
    },
    { what: "over a selection", at: 1, range: [6, 2], video: 10, span: [2, 6], fades: [0.3, 0.3] },
  ])("spans $span $what", ({ at, range, video, span, fades }) => {
    const { editor } = openEditor(video > 0 ? [play(0, video)] : [], video);
    editor.currentTime = at;
    if (range) editor.setSelectionRange(range[0]!, range[1]!);
    const added = editor.addOverlay("text");
    expect(added.start).toBeCloseTo(span[0]!, 9);
    expect(added.end).toBeCloseTo(span[1]!, 9);
    expect(added.fadeIn).toBeCloseTo(fades[0]!, 9);
    expect(added.fadeOut).toBeCloseTo(fades[1]!, 9);
    expect(added).toMatchObject({ type: "text", text: "Text" });
    if (!range) expect(overlayOpacityAt(added, at)).toBe(1);
    expect(added.id).toMatch(/^ovl_\d+_/);
    expect(editor.selectedOverlayId).toBe(added.id);
  });

  it("leaves a card selection in place; selecting an overlay clears it, and the other way round", () => {
    const { editor } = openEditor();
    editor.cards = [newCard({ id: "card_1" })];
    editor.selectCard("card_1");
    const added = editor.addOverlay();
    expect([editor.selectedOverlayId, editor.selectedCardId]).toEqual([added.id, "card_1"]);
    editor.selectOverlay(added.id);
    expect(editor.selectedCardId).toBeNull();
    editor.selectCard("card_1");
    expect(editor.selectedOverlayId).toBeNull();
    editor.selectOverlay(null);
    expect(editor.selectedCardId).toBe("card_1");
  });
});

describe("overlay operations", () => {
  it.each([
    { span: [8.5, 9.5], copy: [8.8, 9.8] },
    { span: [2, 3], copy: [3, 4] },
    { span: [9, 10], copy: [9, 10] },
  ])("duplicating $span in a 10 s edit places the copy at $copy", ({ span, copy }) => {
    const { editor } = openEditor();
    editor.overlays = [{ ...overlay("o1", span[0]!, span[1]!, [9]), x: 0.89, y: 0.5 }];
    editor.duplicateOverlay("o1");
    const made = editor.overlays[1]!;
    expect(made.start).toBeCloseTo(copy[0]!, 9);
    expect(made.end).toBeCloseTo(copy[1]!, 9);
    expect(made.x).toBe(0.9);
    expect(made.y).toBeCloseTo(0.53, 12);
    expect(made.keyframes).toEqual(editor.overlays[0]!.keyframes);
    expect(made.keyframes).not.toBe(editor.overlays[0]!.keyframes);
    expect(editor.selectedOverlayId).toBe(made.id);
  });

  it("splitOverlay at the playhead puts two pieces in its place and selects the right one", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o0", 0, 1), overlay("o1", 1, 5, [1, 3]), overlay("o2", 6, 8)];
    editor.currentTime = 1.2;
    editor.splitOverlay("o1");
    expect(editor.overlays).toHaveLength(3);
    editor.currentTime = 2;
    editor.splitOverlay("o1");
    expect(editor.overlays.map((o) => [o.start, o.end])).toEqual([
      [0, 1],
      [1, 2],
      [2, 5],
      [6, 8],
    ]);
    expect(editor.overlays[1]!.id).toBe("o1");
    expect(editor.selectedOverlayId).toBe(editor.overlays[2]!.id);
    expect(editor.overlays[2]!.keyframes!.map((k) => k.time)).toEqual([2, 3]);
  });

  it("keyframes: upsert near one changes it, removing the last brings the base geometry back", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 0, 5)];
    editor.addOverlayKeyframe("o1", 2);
    editor.upsertOverlayKeyframe("o1", 2.02, { x: 0.7 });
    editor.upsertOverlayKeyframe("o1", 1, { opacity: 0.5 });
    const record = () => editor.overlays[0]!;
    expect(record().keyframes!.map((k) => [k.time, k.x, k.opacity])).toEqual([
      // Made from the geometry at 1 s, which is the only keyframe's until then.
      [1, 0.7, 0.5],
      [2, 0.7, 1],
    ]);
    editor.removeOverlayKeyframeAt("o1", 1.01);
    editor.removeOverlayKeyframeAt("o1", 3);
    expect(record().keyframes!.map((k) => k.time)).toEqual([2]);
    editor.removeOverlayKeyframe("o1", record().keyframes![0]!.id);
    expect("keyframes" in record()).toBe(false);
    expect(overlayGeometryAt(record(), 2)).toEqual({ x: 0.3, y: 0.3, w: 0.4, h: 0.3, opacity: 1 });
    editor.addOverlayKeyframe("o1", 4);
    editor.clearOverlayKeyframes("o1");
    expect("keyframes" in record()).toBe(false);
  });

  it("nudges only the selected overlay, within the frame", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 0, 5), overlay("o2", 0, 5)];
    editor.nudgeSelectedOverlay(0.1, 0);
    expect(editor.overlays.map((o) => o.x)).toEqual([0.3, 0.3]);
    editor.selectOverlay("o2");
    editor.nudgeSelectedOverlay(0.5, -0.01);
    expect(editor.overlays[0]).toMatchObject({ x: 0.3, y: 0.3 });
    expect(editor.overlays[1]!.x).toBeCloseTo(0.6, 12);
    expect(editor.overlays[1]!.y).toBeCloseTo(0.29, 12);
  });

  it("updates and removes by id; an unknown id changes nothing", () => {
    const { editor } = openEditor();
    editor.overlays = [overlay("o1", 0, 5), overlay("o2", 1, 2)];
    editor.cards = [newCard({ id: "card_1" })];
    editor.selectOverlay("o2");
    const before = JSON.stringify([editor.overlays, editor.cards]);
    for (const op of [
      (e: Editor) => e.updateOverlay("ovl_x", { x: 1 }),
      (e: Editor) => e.duplicateOverlay("ovl_x"),
      (e: Editor) => e.splitOverlay("ovl_x"),
      (e: Editor) => e.upsertOverlayKeyframe("ovl_x", 1),
      (e: Editor) => e.removeOverlayKeyframe("o1", "kf_x"),
      (e: Editor) => e.updateCard("card_x", { title: "x" }),
    ]) {
      op(editor);
    }
    expect(JSON.stringify([editor.overlays, editor.cards])).toBe(before);

    editor.updateOverlay("o1", { color: "#00ff00" });
    editor.updateCard("card_1", { title: "Hi" });
    editor.removeOverlay("o2");
    expect(editor.overlays.map((o) => [o.id, o.color])).toEqual([["o1", "#00ff00"]]);
    expect(editor.cardById("card_1")?.title).toBe("Hi");
    expect(editor.cardById("card_x")).toBeNull();
    expect(editor.selectedOverlayId).toBeNull();
  });
});

describe("zoom operations", () => {
  it("add sorts, remove and clear take keyframes away, set replaces them", () => {
    const { editor } = openEditor();
    editor.addZoomKeyframe(zoomKeyframe(5));
    editor.addZoomKeyframe(zoomKeyframe(1));
    editor.addZoomKeyframe(zoomKeyframe(3));
    expect(zoomTimes(editor)).toEqual([1, 3, 5]);
    editor.removeZoomKeyframe("z3");
    expect(zoomTimes(editor)).toEqual([1, 5]);
    editor.setZoomKeyframes([zoomKeyframe(7)]);
    expect(zoomTimes(editor)).toEqual([7]);
    editor.clearZoomKeyframes();
    expect(zoomTimes(editor)).toEqual([]);
  });

  it("updateZoomSettings lays the fields over the settings, or over the defaults when there are none", () => {
    const { editor } = openEditor();
    const before = editor.session!.zoomSettings;
    editor.updateZoomSettings({ enabled: false });
    expect(editor.session!.zoomSettings).toMatchObject({ enabled: false, cursorFollow: 0.6 });
    expect(editor.session!.zoomSettings).not.toBe(before);
    delete editor.session!.zoomSettings;
    editor.addZoomKeyframe(zoomKeyframe(1));
    editor.updateZoomSettings({ deadZoneRadius: 0.3 });
    expect(editor.session!.zoomSettings).toEqual({ ...defaultZoomSettings(), deadZoneRadius: 0.3 });
  });

  it("does nothing without a session", () => {
    const { editor } = openEditor();
    editor.session = null;
    editor.updateZoomSettings({ enabled: false });
    editor.addZoomKeyframe(zoomKeyframe(1));
    editor.setZoomKeyframes([zoomKeyframe(1)]);
    editor.removeZoomKeyframe("z1");
    editor.clearZoomKeyframes();
    expect(editor.session).toBeNull();
  });
});
