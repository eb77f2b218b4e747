// The motion engine's view of the editor's store. Tracking events are stamped with the session
// they were read for: a new session keeps the events of the one before until its own read
// answers, and those must never be drawn over its video.
import { shallowRef, toRef, watch } from "vue";
import { captureContextOf } from "../tracking/coordinates";
import type { SlicesView } from "../videoEditor";
import type { MotionStoreView } from "./motionEngine";

export type EditorStore = SlicesView<"session" | "edits" | "playback" | "zoom" | "motion">;

/** Which session the events are of: the opening they were read in, and its files then. */
interface Stamp {
  opening: number | null;
  files: string | null;
}

/** The open session's opening; a save moves its files but keeps its opening and its events. */
const openingOf = (store: EditorStore): number | null =>
  store.session ? store.sessionOpening() : null;

/** A session reopened on the same files reads the same events, so it may show them at once. */
const filesOf = (session: EditorStore["session"]): string | null =>
  session ? `${session.videoPath}\n${session.trackingPath ?? ""}` : null;

export function editorStoreView(store: EditorStore): MotionStoreView {
  const stampNow = (): Stamp => ({ opening: openingOf(store), files: filesOf(store.session) });
  // The store writes events only for the session open at that moment (and empties them on
  // close), so the session open when they change is the one they belong to.
  const eventsOf = shallowRef(stampNow());
  watch(
    () => store.trackingEvents,
    () => (eventsOf.value = stampNow()),
    { flush: "sync" },
  );
  const sessionToken = () => openingOf(store);
  const belongs = (stamp: Stamp): boolean =>
    store.session !== null &&
    (stamp.opening === openingOf(store) || stamp.files === filesOf(store.session));
  return {
    sessionToken,
    tracking: () => ({
      token: belongs(eventsOf.value) ? sessionToken() : eventsOf.value,
      events: store.trackingEvents,
    }),
    zoomSettings: () => store.session?.zoomSettings,
    captureContext: () => captureContextOf(store.session, store.videoInfo),
    currentTime: () => store.currentTime,
    duration: () => store.duration,
    editList: () => store.editList,
    toSourceTime: (t) => store.toSourceTime(t),
    captureCursor: toRef(store, "captureCursor"),
    captureKeys: toRef(store, "captureKeys"),
    updateZoomSettings: (fields) => store.updateZoomSettings(fields),
    setZoomKeyframes: (list) => store.setZoomKeyframes(list),
    addZoomKeyframe: (keyframe) => store.addZoomKeyframe(keyframe),
    removeZoomKeyframe: (id) => store.removeZoomKeyframe(id),
    clearZoomKeyframes: () => store.clearZoomKeyframes(),
  };
}
