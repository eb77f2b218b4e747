// Drives the preview's <video> from the store's transport: plain playback lets the element run
// and reports its time; anything else runs the edited loop, one step per animation frame.
import { onBeforeUnmount, watch, type Ref } from "vue";
import { EditedPlayback, isEditedPlayback, type PlaybackStore } from "./editedPlayback";

export interface PreviewPlaybackStore extends PlaybackStore {
  readonly videoDuration: number;
  onTimeUpdate(sourceTime: number): void;
}

export interface Frames {
  request(callback: (now: number) => void): number;
  cancel(handle: number): void;
}

const browserFrames: Frames = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export function usePreviewPlayback(
  store: PreviewPlaybackStore,
  video: Ref<HTMLVideoElement | null>,
  logError: (text: string) => void,
  frames: Frames = browserFrames,
) {
  const edited = new EditedPlayback(store, () => video.value, logError);
  let handle = 0;
  const isEdited = () => isEditedPlayback(store.editList, store.videoDuration);

  function cancel(): void {
    if (handle) frames.cancel(handle);
    handle = 0;
  }

  function loop(step: (now: number) => boolean): void {
    const frame = (now: number) => {
      handle = 0;
      if (step(now)) handle = frames.request(frame);
    };
    handle = frames.request(frame);
  }

  function start(): void {
    cancel();
    const element = video.value;
    if (!element) return;
    if (!isEdited()) {
      element.playbackRate = 1;
      loop(() => {
        if (element.paused) return false;
        store.onTimeUpdate(element.currentTime);
        return true;
      });
      return;
    }
    edited.start(performance.now());
    loop((now) => edited.step(now));
  }

  watch(
    () => store.isPlaying,
    (playing) => {
      if (playing) {
        start();
        return;
      }
      cancel();
      const element = video.value;
      if (element && !isEdited()) store.onTimeUpdate(element.currentTime);
    },
  );
  // A changed list plays on from where the playhead is.
  watch(
    () => store.editList,
    () => {
      if (store.isPlaying) start();
    },
    { deep: true },
  );

  /** The element's time updates: the loop owns the playhead unless the element plays alone. */
  function onTimeUpdate(): void {
    const element = video.value;
    if (!element) return;
    if (!isEdited() || (!element.paused && !store.isPlaying)) {
      store.onTimeUpdate(element.currentTime);
    }
  }

  function onEnded(): void {
    if (isEdited() && store.isPlaying) edited.ended(performance.now());
    else store.pause();
  }

  onBeforeUnmount(cancel);
  return { onTimeUpdate, onEnded, cancel };
}
