// The thumbnails and tracking events of the open session only. A new session keeps those of the
// one before until its own background loads answer (the store writes a load's result only for
// the session that asked), and the strip must never show them over the new recording.
import { computed, shallowRef, watch } from "vue";
import type { VideoThumbnail } from "../../shell/commands";

export interface SessionBoundStore {
  readonly videoInfo: object | null;
  readonly thumbnails: VideoThumbnail[];
  readonly isLoadingThumbnails: boolean;
  readonly trackingEvents: unknown[];
  readonly isLoadingTracking: boolean;
}

/**
 * A list that counts as the open session's once it was written while that session was open;
 * a session opens with a new probe (`videoInfo`), so the probe names it.
 */
function boundList<T>(
  store: SessionBoundStore,
  list: () => T[],
  loading: () => boolean,
): () => readonly T[] {
  // What is there at the start belongs to the open session unless its own load still runs.
  const owner = shallowRef(loading() ? null : store.videoInfo);
  watch(list, () => (owner.value = store.videoInfo), { flush: "sync" });
  const bound = computed(() =>
    store.videoInfo !== null && owner.value === store.videoInfo ? list() : [],
  );
  return () => bound.value;
}

export function sessionBound(store: SessionBoundStore) {
  return {
    thumbnails: boundList(
      store,
      () => store.thumbnails,
      () => store.isLoadingThumbnails,
    ),
    trackingEvents: boundList(
      store,
      () => store.trackingEvents,
      () => store.isLoadingTracking,
    ),
  };
}
