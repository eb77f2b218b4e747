// The view's scale when the strip's width changes: a strip showing the whole recording goes on
// showing it, a zoom the user chose stays theirs.
import { describe, expect, it } from "vitest";
import { nextTick, reactive } from "vue";
import { createTimelineView, type TimelineViewStore } from "./timelineView";

// A 100 s recording, first drawn 800 px wide: the fit is 8 px/s.
type Store = { -readonly [K in keyof TimelineViewStore]: TimelineViewStore[K] };

function viewAndStore() {
  const store = reactive<Store>({
    fullExtentDuration: 100,
    duration: 100,
    trimHeadOutput: 0,
    currentTime: 50,
    editList: [],
    videoInfo: null,
  });
  const view = createTimelineView(store);
  view.setWidth(800);
  return { view, store };
}

const viewOf = () => viewAndStore().view;
type View = ReturnType<typeof viewOf>;

describe("the strip's width changes", () => {
  it.each<[string, (v: View) => void, number, number, number]>([
    ["at the first fit", () => {}, 1200, 12, 0],
    ["at the first fit, narrower", () => {}, 400, 4, 0],
    ["after Fit", (v) => (v.zoomBy(3), v.zoomToFit()), 1200, 12, 0],
    ["zoomed out down to the fit", (v) => (v.zoomIn(), v.zoomOut(), v.zoomOut()), 1200, 12, 0],
    ["zoomed in: the zoom stays", (v) => v.zoomBy(2), 1200, 16, 25],
    ["zoomed in, narrower: the zoom stays", (v) => v.zoomBy(2), 400, 16, 25],
  ])("%s", (_, before, width, pxPerSec, scrollSec) => {
    const view = viewOf();
    before(view);
    view.setWidth(width);
    expect(view.pxPerSec.value).toBeCloseTo(pxPerSec, 9);
    expect(view.scrollSec.value).toBeCloseTo(scrollSec, 9);
    // The same width again, as every draw gives it, changes nothing.
    view.setWidth(width);
    expect(view.pxPerSec.value).toBeCloseTo(pxPerSec, 9);
    expect(view.scrollSec.value).toBeCloseTo(scrollSec, 9);
  });

  it("a zoomed strip widened past its zoom shows the whole recording, and is at the fit from then on", () => {
    const view = viewOf();
    view.zoomBy(1.5);
    // 12 px/s would leave 800 of 2000 px empty: the scale is never below the fit.
    view.setWidth(2000);
    expect([view.pxPerSec.value, view.scrollSec.value]).toEqual([20, 0]);
    view.setWidth(1000);
    expect([view.pxPerSec.value, view.scrollSec.value]).toEqual([10, 0]);
  });
});

describe("the strip's length changes", () => {
  // Output 100 s, then 105 s with a 5 s freeze: the fit becomes 800 / 105 px/s.
  it.each<[string, (v: View) => void, (s: Store) => void, number]>([
    ["a freeze added to a fitted strip: fitted again", () => {}, withFreeze, 800 / 105],
    ["a freeze added to a zoomed strip: the zoom stays", (v) => v.zoomBy(2), withFreeze, 16],
    [
      "a speed change alone (a drag): the scale stays",
      () => {},
      (s) => (s.fullExtentDuration = 110),
      8,
    ],
  ])("%s", async (_, before, edit, pxPerSec) => {
    const { view, store } = viewAndStore();
    before(view);
    edit(store);
    await nextTick();
    expect(view.pxPerSec.value).toBeCloseTo(pxPerSec, 9);
  });
});

function withFreeze(s: Store): void {
  s.editList = [
    { kind: "play", start: 0, end: 50 },
    { kind: "hold", source: 50, duration: 5 },
    { kind: "play", start: 50, end: 100 },
  ];
  s.fullExtentDuration = 105;
}
