// The last few screenshots, kept in IndexedDB across restarts.
import { defineStore } from "pinia";
import { get, set } from "idb-keyval";
import { ref, toRaw, watch } from "vue";

export const SCREENSHOT_HISTORY_KEY = "app_screenshot_history";
export const MAX_SCREENSHOT_HISTORY = 5;

export interface HistoryEntry {
  id: string;
  /** The PNG as it was opened in the editor. */
  data: Blob;
  /** Milliseconds since 1970 when the entry was added. */
  timestamp: number;
}

/** Entries added before the stored list was read go in front of it; ids are kept once. */
function mergeStored(early: HistoryEntry[], stored: HistoryEntry[]): HistoryEntry[] {
  const ids = new Set(early.map((e) => e.id));
  return [...early, ...stored.filter((e) => !ids.has(e.id))].slice(0, MAX_SCREENSHOT_HISTORY);
}

export const useHistoryStore = defineStore("history", () => {
  const history = ref<HistoryEntry[]>([]);
  /** Whether the stored list has been read; until then nothing is written over it. */
  const loaded = ref(false);
  let reading: Promise<boolean> | null = null;
  let applyingStored = false;
  let dirty = false;
  let writing: Promise<void> | null = null;

  // An older scheme kept the list in local storage; its content is not carried over.
  try {
    localStorage.removeItem(SCREENSHOT_HISTORY_KEY);
  } catch (error) {
    console.error("Failed to remove the old screenshot history:", error);
  }

  async function read(): Promise<boolean> {
    try {
      const stored: unknown = await get(SCREENSHOT_HISTORY_KEY);
      const list = Array.isArray(stored) ? (stored as HistoryEntry[]) : [];
      applyingStored = true;
      try {
        history.value = mergeStored(history.value, list);
      } finally {
        applyingStored = false;
      }
      loaded.value = true;
      return true;
    } catch (error) {
      console.error("Failed to load history from IDB:", error);
      return false;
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
        const copies = history.value.map((e) => ({ ...toRaw(e) }));
        try {
          await set(SCREENSHOT_HISTORY_KEY, copies);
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
