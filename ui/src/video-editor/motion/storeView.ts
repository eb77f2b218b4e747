// The motion engine's view of the editor's store. Tracking events are stamped with the session
// they were read for: a new session keeps the events of the one before until its own read
// answers, and those must never be drawn over its video.
import { shallowRef, toRef, watch } from "vue";
import { captureContextOf } from "../tracking/coordinates";
import type { useVideoEditorStore } from "../videoEditor";
import type { MotionStoreView } from "./motionEngine";

export type EditorStore = ReturnType<typeof useVideoEditorStore>;

/**
 * Which session the events are of: its recording and tracking file. A session reopened on the
 * same files reads the same events, so it may show them at once.
 */
function sessionKey(session: EditorStore["session"]): string | null {
  return session ? `${session.videoPath}\n${session.trackingPath ?? ""}` : null;
}

export function editorStoreView(store: EditorStore): MotionStoreView {
  // The store writes events only for the session open at that moment (and empties them on
  // close), so the session open when they change is the one they belong to.
  const eventsOf = shallowRef(sessionKey(store.session));
  watch(
    () => store.trackingEvents,
    () => (eventsOf.value = sessionKey(store.session)),
    { flush: "sync" },
  );
  return {
    sessionToken: () => sessionKey(store.session),
    tracking: () => ({ token: eventsOf.value, events: store.trackingEvents }),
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
