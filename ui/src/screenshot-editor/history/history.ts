// The last few screenshots, kept in IndexedDB across restarts.
import { defineStore } from "pinia";
import { get, set } from "idb-keyval";
import { ref, toRaw, watch } from "vue";
import { keptRecords, numberField, textField } from "../../ui/storedRecords";

export const SCREENSHOT_HISTORY_KEY = "app_screenshot_history";
export const MAX_SCREENSHOT_HISTORY = 5;
/** Reads of the stored list tried before it counts as damaged and is written over. */
export const MAX_HISTORY_READS = 5;

export interface HistoryEntry {
  id: string;
  /** The PNG as it was opened in the editor. */
  data: Blob;
  /** Milliseconds since 1970 when the entry was added. */
  timestamp: number;
}

/**
 * The form kept in IndexedDB: the picture as bytes. A Blob stored in WebKit's IndexedDB lives in
 * a file of the record that holds it; writing the list again removes that file while the Blobs
 * read from it are still in use (and still being copied into the new record), which broke and
 * mixed up pictures after a restart. Bytes are part of the record itself.
 */
export interface StoredHistoryEntry {
  id: string;
  bytes: ArrayBuffer;
  type: string;
  timestamp: number;
}

/** Entries added before the stored list was read go in front of it; ids are kept once. */
function mergeStored(early: HistoryEntry[], stored: HistoryEntry[]): HistoryEntry[] {
  const ids = new Set(early.map((e) => e.id));
  return [...early, ...stored.filter((e) => !ids.has(e.id))].slice(0, MAX_SCREENSHOT_HISTORY);
}

// The bytes of each picture in memory, read once, for every later write of the list.
const bytesOfBlob = new WeakMap<Blob, Promise<ArrayBuffer>>();
function bytesOf(blob: Blob): Promise<ArrayBuffer> {
  let bytes = bytesOfBlob.get(blob);
  if (!bytes) {
    bytes = blob.arrayBuffer();
    bytesOfBlob.set(blob, bytes);
  }
  return bytes;
}

const toEntry = (stored: StoredHistoryEntry): HistoryEntry => {
  const data = new Blob([stored.bytes], { type: stored.type });
  bytesOfBlob.set(data, Promise.resolve(stored.bytes));
  return { id: stored.id, data, timestamp: stored.timestamp };
};

async function toStored(entry: HistoryEntry): Promise<StoredHistoryEntry | null> {
  try {
    const bytes = await bytesOf(entry.data);
    return { id: entry.id, bytes, type: entry.data.type, timestamp: entry.timestamp };
  } catch (error) {
    console.warn("Left an unreadable screenshot out of the history:", entry.id, error);
    return null;
  }
}

// A record as it is stored now (the bytes) or as older lists held it (the Blob itself, whose
// file the next write of the list removes: its bytes are read now, and a picture that no longer
// reads is a damaged record).
async function screenshotRecord(record: unknown): Promise<StoredHistoryEntry | null> {
  const id = textField(record, "id");
  const timestamp = numberField(record, "timestamp");
  if (id === null || timestamp === null) return null;
  const { bytes, type, data } = record as Record<string, unknown>;
  if (bytes instanceof ArrayBuffer && typeof type === "string") {
    return { id, bytes, type, timestamp };
  }
  if (!(data instanceof Blob)) return null;
  try {
    return { id, bytes: await data.arrayBuffer(), type: data.type, timestamp };
  } catch {
    return null;
  }
}

export const useHistoryStore = defineStore("history", () => {
  const history = ref<HistoryEntry[]>([]);
  /** Whether the stored list has been read; until then nothing is written over it. */
  const loaded = ref(false);
  let reading: Promise<boolean> | null = null;
  let failedReads = 0;
  let applyingStored = false;
  let dirty = false;
  let writing: Promise<void> | null = null;

  // An older scheme kept the list in local storage; its content is not carried over.
  try {
    localStorage.removeItem(SCREENSHOT_HISTORY_KEY);
  } catch (error) {
    console.error("Failed to remove the old screenshot history:", error);
  }

  function applyStored(list: HistoryEntry[]): void {
    applyingStored = true;
    try {
      history.value = mergeStored(history.value, list);
    } finally {
      applyingStored = false;
    }
    loaded.value = true;
  }

  async function read(): Promise<boolean> {
    try {
      const value: unknown = await get(SCREENSHOT_HISTORY_KEY);
      const stored = await keptRecords(
        value,
        MAX_SCREENSHOT_HISTORY,
        screenshotRecord,
        "screenshot history",
      );
      applyStored(stored.map(toEntry));
      return true;
    } catch (error) {
      console.error("Failed to load history from IDB:", error);
      failedReads += 1;
      // A value that never reads is damaged: the list in memory takes its place, so that the
      // screenshots from here on are kept.
      if (failedReads < MAX_HISTORY_READS) return false;
      console.error("The stored screenshot history cannot be read; it is written anew");
      applyStored([]);
      return true;
    }
  }

  // A read that failed is tried again by the next write, so a passing fault in the database
  // costs no stored screenshots.
  function ensureLoaded(): Promise<boolean> {
    if (loaded.value) return Promise.resolve(true);
    if (!reading) {
      reading = read().finally(() => {
        reading = null;
      });
    }
    return reading;
  }

  // One write at a time, each of the list as it is when the write starts, so the last one to
  // land is the newest list.
  async function drain(): Promise<void> {
    try {
      while (dirty) {
        dirty = false;
        if (!(await ensureLoaded())) return;
        const entries = history.value.map((e) => toRaw(e));
        const stored = (await Promise.all(entries.map(toStored))).filter((e) => e !== null);
        try {
          await set(SCREENSHOT_HISTORY_KEY, stored);
        } catch (error) {
          console.error("Failed to save history to IDB:", error);
        }
      }
    } finally {
      writing = null;
    }
  }

  function persist(): void {
    dirty = true;
    if (!writing) writing = drain();
  }

  watch(
    history,
    () => {
      if (!applyingStored) persist();
    },
    { deep: true, flush: "sync" },
  );

  void ensureLoaded();

  function addToHistory(data: Blob): void {
    const entry: HistoryEntry = { id: crypto.randomUUID(), data, timestamp: Date.now() };
    history.value = [entry, ...history.value].slice(0, MAX_SCREENSHOT_HISTORY);
  }

  function removeFromHistory(id: string): void {
    history.value = history.value.filter((e) => e.id !== id);
  }

  /** Settles once the writes asked for so far have ended (or were left to memory). */
  function whenSaved(): Promise<void> {
    return writing ?? Promise.resolve();
  }

  return { history, loaded, addToHistory, removeFromHistory, whenSaved };
});

/** Adds the picture behind an object URL to the history; a failure is only logged. */
export async function saveUrlToHistory(url: string): Promise<void> {
  const store = useHistoryStore();
  try {
    const response = await fetch(url);
    store.addToHistory(await response.blob());
  } catch (error) {
    console.error("Failed to save to history:", error);
  }
}
