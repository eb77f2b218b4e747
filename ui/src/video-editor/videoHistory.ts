import { defineStore } from "pinia";
import { get } from "idb-keyval";
import { ref, watch } from "vue";
import { listen, type UnlistenFn } from "../shell/event";
import { currentWindowLabel } from "../shell/metadata";
import { viewForLabel } from "../shell/views";
import { useNotificationStore } from "../notifications/notification";
import { t } from "../i18n";
import type { RecordingSession } from "../shell/recordingSession";
import { keptRecords, numberField, textField } from "../ui/storedRecords";

export const VIDEO_HISTORY_KEY = "app_video_history";
export const MAX_VIDEO_HISTORY = 5;

export interface VideoHistoryEntry {
  id: string;
  videoPath: string;
  audioSystemPath: string;
  audioMicPath: string;
  trackingPath: string;
  thumbnail: Blob;
  timestamp: number;
  fps: number;
  duration: number;
  width: number;
  height: number;
}

/** The form kept in IndexedDB: the picture as bytes and type instead of a blob. */
export type StoredVideoHistoryEntry = Omit<VideoHistoryEntry, "thumbnail"> & {
  thumbnailData: ArrayBuffer;
  thumbnailType: string;
};

function fromStored(stored: StoredVideoHistoryEntry): VideoHistoryEntry {
  const { thumbnailData, thumbnailType, ...rest } = stored;
  return { ...rest, thumbnail: new Blob([thumbnailData], { type: thumbnailType }) };
}

const TEXT_FIELDS = ["id", "videoPath", "audioSystemPath", "audioMicPath", "trackingPath"] as const;
const NUMBER_FIELDS = ["timestamp", "fps", "duration", "width", "height"] as const;

/** A stored record with every field of its kind, or null. */
function storedRecord(record: unknown): StoredVideoHistoryEntry | null {
  if (TEXT_FIELDS.some((key) => textField(record, key) === null)) return null;
  if (NUMBER_FIELDS.some((key) => numberField(record, key) === null)) return null;
  const { thumbnailData, thumbnailType } = record as Partial<StoredVideoHistoryEntry>;
  if (!(thumbnailData instanceof ArrayBuffer) || typeof thumbnailType !== "string") return null;
  return record as StoredVideoHistoryEntry;
}

// Every window loads the history, but only the main view keeps finished recordings, so that the
// stored list has one writer.
function keepsRecordings(): boolean {
  return viewForLabel(currentWindowLabel()) === "main";
}

export const useVideoHistoryStore = defineStore("videoHistory", () => {
  const videoHistory = ref<VideoHistoryEntry[]>([]);
  const initialized = ref(false);
  const blobUrls = ref<Record<string, string>>({});
  let subscription: Promise<UnlistenFn> | null = null;

  // Object URLs follow the list: gone entries lose theirs, new pictures get one.
  function syncBlobUrls(): void {
    const ids = new Set(videoHistory.value.map((e) => e.id));
    const urls = { ...blobUrls.value };
    for (const id of Object.keys(urls)) {
      if (!ids.has(id)) {
        URL.revokeObjectURL(urls[id]!);
        delete urls[id];
      }
    }
    for (const entry of videoHistory.value) {
      if (entry.thumbnail instanceof Blob && !urls[entry.id]) {
        urls[entry.id] = URL.createObjectURL(entry.thumbnail);
      }
    }
    blobUrls.value = urls;
  }

  watch(
    videoHistory,
    () => {
      if (initialized.value) syncBlobUrls();
    },
    { deep: true, flush: "sync" },
  );

  /**
   * Makes a finished recording the newest entry. Filled in together with the history panel;
   * until then a recording is not kept (and nothing failed, so nothing is said).
   */
  async function addToHistory(session: RecordingSession): Promise<void> {
    console.info("The video history is not kept in this build:", session.videoPath);
  }

  /** Opens an entry in the video editor. Filled in with the video editor; until then it only logs. */
  async function loadIntoEditor(id: string): Promise<void> {
    console.info("Opening a recording from the video history is not available in this build:", id);
  }

  /**
   * Drops an entry from the list in memory. Deleting its files comes with the rest of the video
   * history; nothing is stored yet, so nothing is written.
   */
  async function removeFromHistory(id: string): Promise<void> {
    videoHistory.value = videoHistory.value.filter((e) => e.id !== id);
  }

  async function onSessionReady(session: RecordingSession): Promise<void> {
    if (!keepsRecordings()) return;
    // A recording whose video could not be kept has nothing to show or open here.
    if (session.videoPath === "") {
      console.info("A recording without a video is not kept in the video history");
      return;
    }
    try {
      await addToHistory(session);
    } catch (error) {
      console.error("Failed to add video to history from event:", error);
      useNotificationStore().add(t("video_history.save_failed"), "error");
    }
  }

  /** Reads the stored list; a failed read leaves it empty. */
  async function load(): Promise<void> {
    try {
      const stored: unknown = await get(VIDEO_HISTORY_KEY);
      const records = await keptRecords(stored, MAX_VIDEO_HISTORY, storedRecord, "video history");
      videoHistory.value = records.map(fromStored);
    } catch (error) {
      console.error("Failed to load video history from IDB:", error);
      videoHistory.value = [];
    }
    initialized.value = true;
    syncBlobUrls();
  }

  /** Subscribes to finished recordings; rejects when this window may not listen. */
  function subscribe(): Promise<void> {
    if (!subscription) {
      subscription = listen<RecordingSession>("video-session-ready", (event) => {
        void onSessionReady(event.payload);
      }).catch((error: unknown) => {
        subscription = null;
        throw error;
      });
    }
    return subscription.then(() => {});
  }

  /** Loads the stored list and subscribes to finished recordings; a refused subscription rejects. */
  async function init(): Promise<void> {
    const loaded = load();
    try {
      await subscribe();
    } finally {
      await loaded;
    }
  }

  function cleanupBlobUrls(): void {
    for (const url of Object.values(blobUrls.value)) URL.revokeObjectURL(url);
    blobUrls.value = {};
  }

  function cleanup(): void {
    const pending = subscription;
    subscription = null;
    pending?.then((unlisten) => unlisten()).catch(() => {});
    cleanupBlobUrls();
  }

  return {
    videoHistory,
    initialized,
    blobUrls,
    init,
    load,
    subscribe,
    addToHistory,
    loadIntoEditor,
    removeFromHistory,
    cleanupBlobUrls,
    cleanup,
  };
});
