import { defineStore } from "pinia";
import { get, set } from "idb-keyval";
import { ref, watch } from "vue";
import { listen, type UnlistenFn } from "../shell/event";
import { currentWindowLabel } from "../shell/metadata";
import { viewForLabel } from "../shell/views";
import { useNotificationStore } from "../notifications/notification";
import { t } from "../i18n";
import type { RecordingSession } from "../shell/recordingSession";
import { keptRecords, numberField, textField } from "../ui/storedRecords";
import { deleteVideoFiles, getVideoInfo, getVideoThumbnails } from "../shell/commands";
import { useSlicesView } from "./videoEditor";

export const VIDEO_HISTORY_KEY = "app_video_history";
export const MAX_VIDEO_HISTORY = 5;
/** A finished recording's files are given this long to settle before they are read. */
export const SETTLE_MS = 500;
const THUMBNAIL_WIDTH = 120;
/** The probe's text for a video that is not there: only then are an entry's files deleted. */
const VIDEO_MISSING = "Video file not found";

const PLACEHOLDER_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90" viewBox="0 0 120 90">' +
  '<rect width="120" height="90" fill="#1a1a1a"/>' +
  '<circle cx="60" cy="45" r="20" fill="#ffffff" fill-opacity="0.8"/>' +
  '<polygon points="55,35 55,55 70,45" fill="#1a1a1a"/></svg>';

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

async function toStored(entry: VideoHistoryEntry): Promise<StoredVideoHistoryEntry> {
  const { thumbnail, ...rest } = entry;
  return { ...rest, thumbnailData: await thumbnail.arrayBuffer(), thumbnailType: thumbnail.type };
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const failureText = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "string" ? error : String(error);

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

  const notify = (key: string, type: "error" | "success") =>
    useNotificationStore().add(t(key), type);

  const writeList = async () =>
    set(VIDEO_HISTORY_KEY, await Promise.all(videoHistory.value.map(toStored)));

  /** A JPEG of the video's first frame, or the placeholder when none can be made. */
  async function generateThumbnail(videoPath: string): Promise<Blob> {
    try {
      const thumbnails = await getVideoThumbnails(videoPath, 1, THUMBNAIL_WIDTH);
      const first = thumbnails[0];
      if (!first) throw new Error("No thumbnails generated");
      return new Blob([decodeBase64(first.data) as BlobPart], { type: "image/jpeg" });
    } catch (error) {
      console.warn("Failed to generate thumbnail for " + videoPath + ":", error);
      return new Blob([PLACEHOLDER_SVG], { type: "image/svg+xml" });
    }
  }

  /** Makes a finished recording the newest entry; the sixth newest leaves the list. */
  async function addToHistory(session: RecordingSession): Promise<void> {
    const path = session.videoPath;
    try {
      const id = crypto.randomUUID();
      await wait(SETTLE_MS);
      const thumbnail = await generateThumbnail(path);
      let info;
      try {
        info = await getVideoInfo(path);
      } catch (error) {
        // The editor's opening of the same recording names it and the probe's reason.
        console.error("Failed to get video info for " + path + ":", error);
        throw error;
      }
      const entry: VideoHistoryEntry = {
        id,
        videoPath: path,
        audioSystemPath: session.audioSystemPath,
        audioMicPath: session.audioMicPath,
        trackingPath: session.trackingPath,
        thumbnail,
        timestamp: Date.now(),
        fps: session.fps,
        duration: info.duration,
        width: info.width,
        height: info.height,
      };
      videoHistory.value = [entry, ...videoHistory.value].slice(0, MAX_VIDEO_HISTORY);
      try {
        await writeList();
      } catch (error) {
        console.error("Failed to save video history to IDB for " + path + ":", error);
        videoHistory.value = videoHistory.value.filter((e) => e.id !== id);
        notify("video_history.save_failed", "error");
        throw error;
      }
    } catch (error) {
      console.error("Failed to add video to history for " + path + ":", error);
      throw error;
    }
  }

  /**
   * Opens an entry in the video editor. Its files are deleted only when the probe finds the
   * video gone; any other failure keeps the entry and its files.
   */
  async function loadIntoEditor(id: string): Promise<void> {
    const editor = useSlicesView<"session" | "project">();
    if (!(await editor.confirmLeaveUnsaved())) return;
    const entry = videoHistory.value.find((e) => e.id === id);
    if (!entry) {
      console.error("Video history item not found for ID: " + id);
      notify("video_history.load_failed", "error");
      return;
    }
    try {
      await editor.loadSession({
        videoPath: entry.videoPath,
        audioSystemPath: entry.audioSystemPath,
        audioMicPath: entry.audioMicPath,
        trackingPath: entry.trackingPath,
        fps: entry.fps,
      });
    } catch (error) {
      console.error("Failed to load video into editor (ID: " + id + "):", error);
      if (!failureText(error).startsWith(VIDEO_MISSING)) {
        notify("video_history.load_failed", "error");
        return;
      }
      notify("video_history.file_not_found", "error");
      await removeFromHistory(id);
    }
  }

  /** Removes an entry and deletes its recording's files. */
  async function removeFromHistory(id: string): Promise<void> {
    const entry = videoHistory.value.find((e) => e.id === id);
    if (!entry) {
      console.warn("Video history item not found for removal (ID: " + id + ")");
      return;
    }
    const drop = async () => {
      videoHistory.value = videoHistory.value.filter((e) => e.id !== id);
      await writeList();
    };
    try {
      await deleteVideoFiles({
        videoPath: entry.videoPath,
        audioSystemPath: entry.audioSystemPath,
        audioMicPath: entry.audioMicPath,
        trackingPath: entry.trackingPath,
      });
      await drop();
      notify("video_history.delete_success", "success");
    } catch (error) {
      console.error("Failed to delete video files from disk (ID: " + id + "):", error);
      try {
        await drop();
      } catch (writeError) {
        console.error("Failed to save video history to IDB:", writeError);
      }
      notify("video_history.delete_files_failed", "error");
    }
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
      // Said once already, where it failed.
      console.error("Failed to add video to history from event:", error);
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
    generateThumbnail,
    addToHistory,
    loadIntoEditor,
    removeFromHistory,
    cleanupBlobUrls,
    cleanup,
  };
});
