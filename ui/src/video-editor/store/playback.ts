// The playback slice: the preview's element, the playhead in output time, play and pause, and the
// range selected on the timeline. The element plays source time; the edit list maps between them.
import { computed, ref, shallowRef, type ComputedRef, type Ref } from "vue";
import { sourceAtTimeline, timelineAtSource, type EditSegment } from "../model/editList";
import { logError, logFailure, logInfo } from "../editorLog";
import { seekVideo } from "../seekVideo";

export function usePlayback(editList: Ref<EditSegment[]>, duration: ComputedRef<number>) {
  const isPlaying = ref(false);
  const currentTime = ref(0);
  const videoElement = shallowRef<HTMLVideoElement | null>(null);
  const activePane = ref<"preview" | "timeline">("preview");
  const rangeStart = ref<number | null>(null);
  const rangeEnd = ref<number | null>(null);

  // Set as one range by callers that have both ends; the ends stay in the order they were set.
  const selectionRange = computed({
    get: () =>
      rangeStart.value === null || rangeEnd.value === null
        ? null
        : {
            start: Math.min(rangeStart.value, rangeEnd.value),
            end: Math.max(rangeStart.value, rangeEnd.value),
          },
    set: (range: { start: number; end: number } | null) => {
      rangeStart.value = range?.start ?? null;
      rangeEnd.value = range?.end ?? null;
    },
  });

  function setVideoElement(element: HTMLVideoElement | null): void {
    logInfo(`[VideoEditorStore] setVideoElement: ${element ? "HTMLVideoElement" : "null"}`);
    videoElement.value = element;
  }

  const clampToDuration = (t: number) =>
    duration.value > 0 ? Math.min(Math.max(t, 0), duration.value) : Math.max(t, 0);

  function toSourceTime(t: number): number {
    return editList.value.length === 0 ? t : sourceAtTimeline(editList.value, t).source;
  }

  function toOutputTime(s: number): number {
    if (editList.value.length === 0) return s;
    return timelineAtSource(editList.value, s) ?? currentTime.value;
  }

  function play(): void {
    const element = videoElement.value;
    if (!element) {
      logError("[VideoEditorStore] play() called but videoElement is null");
      return;
    }
    logInfo("[VideoEditorStore] Calling video.play()");
    element.play().catch((error: unknown) => {
      // A pause that follows a play aborts it; that is not a failure.
      if (error instanceof DOMException && error.name === "AbortError") return;
      logFailure("[VideoEditorStore] Play failed:", error);
    });
    isPlaying.value = true;
  }

  function pause(): void {
    const element = videoElement.value;
    if (!element) return;
    element.pause();
    isPlaying.value = false;
  }

  const togglePlay = () => (isPlaying.value ? pause() : play());

  function seek(t: number): void {
    const element = videoElement.value;
    if (!element) {
      logError("[VideoEditorStore] seek() called but videoElement is null");
      return;
    }
    currentTime.value = clampToDuration(t);
    seekVideo(element, toSourceTime(currentTime.value));
  }

  /** The element's source time while it plays; the playhead stays still on holds and cards. */
  function onTimeUpdate(s: number): void {
    if (editList.value.length === 0) {
      currentTime.value = s;
      return;
    }
    if (Math.abs(toSourceTime(currentTime.value) - s) < 0.05) return;
    currentTime.value = timelineAtSource(editList.value, s) ?? currentTime.value;
  }

  const setOutputTime = (t: number) => void (currentTime.value = clampToDuration(t));
  const setActivePane = (pane: "preview" | "timeline") => void (activePane.value = pane);

  function setSelectionRange(a: number, b: number): void {
    rangeStart.value = a;
    rangeEnd.value = b;
  }

  function clearSelectionRange(): void {
    rangeStart.value = null;
    rangeEnd.value = null;
  }

  return {
    isPlaying,
    currentTime,
    videoElement,
    activePane,
    rangeStart,
    rangeEnd,
    selectionRange,
    setVideoElement,
    play,
    pause,
    togglePlay,
    seek,
    onTimeUpdate,
    setOutputTime,
    toOutputTime,
    toSourceTime,
    setActivePane,
    setSelectionRange,
    clearSelectionRange,
  };
}
