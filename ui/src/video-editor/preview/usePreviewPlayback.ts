// Drives the preview's <video> from the store's transport: while it plays, the edited loop (the
// whole recording when nothing is edited) owns the playhead, one step per animation frame, so
// that the playhead keeps the wall clock even when the element does not.
import { onBeforeUnmount, watch, type Ref } from "vue";
import {
  EditedPlayback,
  FOLLOW_SLACK,
  isEditedPlayback,
  type PlaybackStore,
} from "./editedPlayback";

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
    if (!video.value) return;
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
      // A plain recording's playhead takes the element's last frame; a picture the clock ran
      // ahead of is sought to the playhead.
      const element = video.value;
      if (!element) return;
      if (!isEdited() && Math.abs(element.currentTime - store.currentTime) <= FOLLOW_SLACK) {
        store.onTimeUpdate(element.currentTime);
      } else {
        edited.settle();
      }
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

  /**
   * The element's time updates: the loop owns the playhead while the editor plays; a plain
   * recording's element reports its own seeks, and an element playing while the editor does
   * not (a pause not yet taken) its time.
   */
  function onTimeUpdate(): void {
    const element = video.value;
    if (!element || store.isPlaying) return;
    if (!isEdited() || !element.paused) store.onTimeUpdate(element.currentTime);
  }

  function onEnded(): void {
    if (store.isPlaying) edited.ended(performance.now());
    else store.pause();
  }

  onBeforeUnmount(cancel);
  return { onTimeUpdate, onEnded, cancel };
}
