// The timeline's view state, shared by the strip, the rows under it and the panel's controls:
// the horizontal scale and scroll, and the popovers the strip and the panel both open. One per
// timeline, never persisted.
import { computed, reactive, ref, watch } from "vue";
import {
  BUTTON_ZOOM_STEP,
  clampScroll,
  fullExtentOf,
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

  /** The width at a draw; the first positive one fits the recording, later ones show more. */
  function setWidth(width: number): void {
    viewW.value = width;
    if (pxPerSec.value === 0 && width > 0) apply(zoomToFit(axis.value));
  }

  /** Zooms about a full-extent time, the playhead's by default. */
  function zoomBy(factor: number, anchor = store.trimHeadOutput + store.currentTime): void {
    apply(zoomAbout(axis.value, factor, anchor));
  }

  const setScroll = (sec: number) => void (scrollSec.value = clampScroll(axis.value, sec));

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
