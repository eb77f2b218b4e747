// The view's scale when the strip's width changes: a strip showing the whole recording goes on
// showing it, a zoom the user chose stays theirs.
import { describe, expect, it } from "vitest";
import { reactive } from "vue";
import { createTimelineView, type TimelineViewStore } from "./timelineView";

// A 100 s recording, first drawn 800 px wide: the fit is 8 px/s.
function viewOf() {
  const store = reactive<TimelineViewStore>({
    fullExtentDuration: 100,
    duration: 100,
    trimHeadOutput: 0,
    currentTime: 50,
    editList: [],
    videoInfo: null,
  });
  const view = createTimelineView(store);
  view.setWidth(800);
  return view;
}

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
