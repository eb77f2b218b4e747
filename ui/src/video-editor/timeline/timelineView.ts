// The timeline's view state, shared by the strip, the rows under it and the panel's controls:
// the horizontal scale and scroll, and the popovers the strip and the panel both open. One per
// timeline, never persisted.
import { computed, reactive, ref, watch } from "vue";
import {
  BUTTON_ZOOM_STEP,
  clampScroll,
  fullExtentOf,
  isZoomed,
  timeToX,
  zoomAbout,
  zoomToFit,
  type AxisView,
  type StripAxis,
} from "./stripAxis";
import { speedRegions } from "./segmentSpans";
import type { EditSegment } from "../model/editList";

/** What the view reads of the editor's store. */
export interface TimelineViewStore {
  readonly fullExtentDuration: number;
  readonly duration: number;
  readonly trimHeadOutput: number;
  readonly currentTime: number;
  readonly editList: EditSegment[];
  readonly videoInfo: unknown;
}

export function createTimelineView(store: TimelineViewStore) {
  const viewW = ref(1);
  const pxPerSec = ref(0);
  const scrollSec = ref(0);
  const speedPopover = reactive({ open: false, preservePitch: true });
  const freezePopoverOpen = ref(false);

  const axis = computed<StripAxis>(() => ({
    viewW: viewW.value,
    pxPerSec: pxPerSec.value,
    scrollSec: scrollSec.value,
    fullExtent: fullExtentOf(store.fullExtentDuration, store.duration),
    trimHead: store.trimHeadOutput,
  }));
  const regions = computed(() => speedRegions(store.editList));

  function apply(view: AxisView): void {
    pxPerSec.value = view.pxPerSec;
    scrollSec.value = view.scrollSec;
  }

  /**
   * The width at a draw. A strip showing the whole recording (the first width, Fit, a zoom out
   * to the fit) is fitted to the new width; a zoomed one keeps its scale, never below the fit.
   */
  function setWidth(width: number): void {
    if (width === viewW.value && pxPerSec.value > 0) return;
    const fitted = pxPerSec.value === 0 || !isZoomed(axis.value);
    viewW.value = width;
    if (!(width > 0)) return;
    if (fitted) apply(zoomToFit(axis.value));
    else apply(zoomAbout(axis.value, 1, axis.value.scrollSec));
  }

  /** Zooms about a full-extent time, the playhead's by default. */
  function zoomBy(factor: number, anchor = store.trimHeadOutput + store.currentTime): void {
    apply(zoomAbout(axis.value, factor, anchor));
  }

  const setScroll = (sec: number) => void (scrollSec.value = clampScroll(axis.value, sec));

  // A freeze or card added or taken away changes the strip's length under a fitted view: it is
  // fitted again. Drags that change the length (a speed edge) keep their scale under the pointer.
  watch(
    () =>
      [
        store.editList.filter((s) => s.kind !== "play").length,
        fullExtentOf(store.fullExtentDuration, store.duration),
      ] as const,
    ([stills], [stillsBefore, extentBefore]) => {
      const fittedBefore = pxPerSec.value > 0 && extentBefore * pxPerSec.value <= viewW.value + 1;
      if (stills !== stillsBefore && fittedBefore) apply(zoomToFit(axis.value));
    },
  );
  // Another video: its own fit and the start in view.
  watch(
    () => store.videoInfo,
    () => apply({ pxPerSec: 0, scrollSec: 0 }),
  );

  return {
    viewW,
    pxPerSec,
    scrollSec,
    axis,
    speedRegions: regions,
    speedPopover,
    freezePopoverOpen,
    timeToX: (t: number) => timeToX(axis.value, t),
    setWidth,
    setScroll,
    zoomBy,
    zoomIn: () => zoomBy(BUTTON_ZOOM_STEP),
    zoomOut: () => zoomBy(1 / BUTTON_ZOOM_STEP),
    zoomToFit: () => apply(zoomToFit(axis.value)),
  };
}

export type TimelineView = ReturnType<typeof createTimelineView>;
