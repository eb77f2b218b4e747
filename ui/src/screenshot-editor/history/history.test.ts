import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { clear, get, set } from "idb-keyval";
import { isProxy } from "vue";
import { deferred } from "../../testing/deferred";
import {
  MAX_HISTORY_READS,
  saveUrlToHistory,
  SCREENSHOT_HISTORY_KEY,
  useHistoryStore,
  type StoredHistoryEntry,
} from "./history";

vi.mock("idb-keyval", async (original) => {
  const real = await original<typeof import("idb-keyval")>();
  return { ...real, get: vi.fn(real.get), set: vi.fn(real.set) };
});

const realGet = (await vi.importActual<typeof import("idb-keyval")>("idb-keyval")).get;
const realSet = (await vi.importActual<typeof import("idb-keyval")>("idb-keyval")).set;

const png = (name: string) => new Blob([name], { type: "image/png" });
const record = (id: string, timestamp: number): StoredHistoryEntry => ({
  id,
  bytes: new TextEncoder().encode(id).buffer,
  type: "image/png",
  timestamp,
});
const storedFive = () => ["s1", "s2", "s3", "s4", "s5"].map((id, i) => record(id, 100 - i));

const storedIds = async () =>
  ((await realGet(SCREENSHOT_HISTORY_KEY)) as StoredHistoryEntry[] | undefined)?.map((e) => e.id);
const ids = (store: ReturnType<typeof useHistoryStore>) => store.history.map((e) => e.id);

// A fresh page: a new store registry, as after a restart.
async function startStore() {
  setActivePinia(createPinia());
  const store = useHistoryStore();
  await vi.waitFor(() => expect(vi.mocked(get)).toHaveBeenCalled());
  return store;
}

beforeEach(async () => {
  await clear();
  localStorage.clear();
  vi.mocked(get).mockClear();
  vi.mocked(set).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.mocked(get).mockImplementation(realGet);
  vi.mocked(set).mockImplementation(realSet);
  vi.restoreAllMocks();
});

describe("history store", () => {
  it("keeps the five newest of six captures, in memory and in storage, across a restart", async () => {
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    for (const name of ["1", "2", "3", "4", "5", "6"]) store.addToHistory(png(name));
    const newestFirst = await Promise.all(store.history.map((e) => e.data.text()));
    expect(newestFirst).toEqual(["6", "5", "4", "3", "2"]);
    await store.whenSaved();
    expect(await storedIds()).toEqual(ids(store));

    // What goes to the database is plain records holding the pictures' bytes, never a Blob
    // (WebKit keeps a stored Blob in a file that the next write of the list removes).
    const written = vi.mocked(set).mock.lastCall![1] as StoredHistoryEntry[];
    for (const e of written) {
      expect(isProxy(e)).toBe(false);
      expect(e.bytes).toBeInstanceOf(ArrayBuffer);
      expect(e.type).toBe("image/png");
      expect(Object.values(e).some((v) => v instanceof Blob)).toBe(false);
    }

    const before = ids(store);
    const again = await startStore();
    await vi.waitFor(() => expect(again.loaded).toBe(true));
    expect(ids(again)).toEqual(before);
    expect(await Promise.all(again.history.map((e) => e.data.text()))).toEqual(newestFirst);
    expect(again.history.every((e) => e.data.type === "image/png")).toBe(true);
  });

  it("skips bad records with a log line, loads the rest and keeps every later capture", async () => {
    const legacy = { id: "old-blob", data: png("old-blob"), timestamp: 90 };
    const unreadable = { id: "gone", data: png("gone"), timestamp: 89 };
    vi.spyOn(unreadable.data, "arrayBuffer").mockRejectedValue(new Error("NotReadableError"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const stored = [
      null,
      5,
      "x",
      record("s1", 100),
      { id: "no-picture", timestamp: 95 },
      { ...record("no-time", 94), timestamp: "soon" },
      record("s1", 93),
      legacy,
      unreadable,
      record("s2", 80),
    ];
    vi.mocked(get).mockResolvedValueOnce(stored);
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    expect(ids(store)).toEqual(["s1", "old-blob", "s2"]);
    expect(await store.history[1]!.data.text()).toBe("old-blob");
    expect(console.warn).toHaveBeenCalledTimes(7);
    expect(console.warn).toHaveBeenCalledWith(
      "Skipped a damaged record of the stored screenshot history at position 0",
    );

    store.addToHistory(png("new"));
    await store.whenSaved();
    expect(await storedIds()).toEqual([store.history[0]!.id, "s1", "old-blob", "s2"]);
  });

  it("takes no more than five records from a longer stored list", async () => {
    const many = Array.from({ length: 2000 }, (_, i) => record(`r${i}`, 2000 - i));
    vi.mocked(get).mockResolvedValueOnce(many);
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    expect(ids(store)).toEqual(["r0", "r1", "r2", "r3", "r4"]);
  });

  it("writes over a stored list that never reads, so that later captures are kept", async () => {
    await realSet(SCREENSHOT_HISTORY_KEY, storedFive());
    vi.mocked(get).mockRejectedValue(new Error("damaged"));
    const store = await startStore();
    const added: string[] = [];
    for (let i = 1; i < MAX_HISTORY_READS; i++) {
      expect(await storedIds()).toEqual(["s1", "s2", "s3", "s4", "s5"]);
      store.addToHistory(png(`c${i}`));
      added.unshift(store.history[0]!.id);
      await store.whenSaved();
    }
    expect(store.loaded).toBe(true);
    expect(await storedIds()).toEqual(added);
    expect(console.error).toHaveBeenCalledWith(
      "The stored screenshot history cannot be read; it is written anew",
    );
  });

  it("puts a capture made before the stored list was read in front of it and keeps five", async () => {
    await realSet(SCREENSHOT_HISTORY_KEY, storedFive());
    const gate = deferred<void>();
    vi.mocked(get).mockImplementationOnce(async (key) => {
      await gate.promise;
      return realGet(key);
    });
    const store = await startStore();

    store.addToHistory(png("early"));
    const early = store.history[0]!.id;
    expect(store.loaded).toBe(false);
    expect(await storedIds()).toEqual(["s1", "s2", "s3", "s4", "s5"]);

    gate.resolve();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    await store.whenSaved();
    expect(ids(store)).toEqual([early, "s1", "s2", "s3", "s4"]);
    expect(await storedIds()).toEqual([early, "s1", "s2", "s3", "s4"]);
  });

  it("never writes over the stored list while it cannot be read, and merges once it can", async () => {
    await realSet(SCREENSHOT_HISTORY_KEY, storedFive());
    vi.mocked(get).mockRejectedValue(new Error("IDB is busy"));
    const store = await startStore();

    store.addToHistory(png("a"));
    await store.whenSaved();
    store.addToHistory(png("b"));
    await store.whenSaved();
    expect(store.history).toHaveLength(2);
    expect(store.loaded).toBe(false);
    expect(vi.mocked(set)).not.toHaveBeenCalled();
    expect(await storedIds()).toEqual(["s1", "s2", "s3", "s4", "s5"]);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to load history from IDB:",
      expect.objectContaining({ message: "IDB is busy" }),
    );

    vi.mocked(get).mockImplementation(realGet);
    const [b, a] = ids(store);
    store.addToHistory(png("c"));
    const c = store.history[0]!.id;
    await store.whenSaved();
    expect(store.loaded).toBe(true);
    expect(ids(store)).toEqual([c, b, a, "s1", "s2"]);
    expect(await storedIds()).toEqual([c, b, a, "s1", "s2"]);
  });

  it("lets no older list land after a newer one", async () => {
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    const gate = deferred<void>();
    vi.mocked(set).mockImplementationOnce(async (key, value) => {
      await gate.promise;
      return realSet(key, value);
    });

    store.addToHistory(png("a"));
    await vi.waitFor(() => expect(vi.mocked(set)).toHaveBeenCalledTimes(1));
    store.addToHistory(png("b"));
    store.removeFromHistory(store.history[1]!.id);
    expect(vi.mocked(set)).toHaveBeenCalledTimes(1);

    gate.resolve();
    await store.whenSaved();
    expect(await storedIds()).toEqual(ids(store));
    expect(store.history).toHaveLength(1);
  });

  it("logs a failed write and keeps the capture in memory", async () => {
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    vi.mocked(set).mockRejectedValueOnce(new Error("quota"));
    store.addToHistory(png("a"));
    await store.whenSaved();
    expect(store.history).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to save history to IDB:",
      expect.objectContaining({ message: "quota" }),
    );
  });

  it("removes the old local-storage copy without reading it", async () => {
    localStorage.setItem(SCREENSHOT_HISTORY_KEY, JSON.stringify([record("old", 1)]));
    localStorage.setItem("lumaquill-frame-padding", "48");
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    expect(localStorage.getItem(SCREENSHOT_HISTORY_KEY)).toBeNull();
    expect(localStorage.getItem("lumaquill-frame-padding")).toBe("48");
    expect(store.history).toEqual([]);
  });

  it.each<[string, unknown]>([
    ["nothing stored", undefined],
    ["a value that is not a list", { broken: true }],
  ])("starts empty and loaded with %s", async (_, value) => {
    if (value !== undefined) await realSet(SCREENSHOT_HISTORY_KEY, value);
    const store = await startStore();
    await vi.waitFor(() => expect(store.loaded).toBe(true));
    expect(store.history).toEqual([]);
    expect(vi.mocked(set)).not.toHaveBeenCalled();
  });
});

describe("saveUrlToHistory", () => {
  it("adds the Blob behind an object URL", async () => {
    const store = await startStore();
    // The test page's fetch cannot read object URLs; the web view's can.
    const fetch = vi
      .spyOn(globalThis, "fetch")
      .mockResolvedValueOnce(new Response(png("captured")));
    await saveUrlToHistory("blob:nodedata:capture");
    expect(fetch).toHaveBeenCalledWith("blob:nodedata:capture");
    expect(store.history).toHaveLength(1);
    expect(await store.history[0]!.data.text()).toBe("captured");
  });

  it("logs a URL that cannot be fetched and adds nothing", async () => {
    const store = await startStore();
    vi.spyOn(globalThis, "fetch").mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await saveUrlToHistory("blob:nodedata:gone");
    expect(store.history).toEqual([]);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to save to history:",
      expect.objectContaining({ message: "Failed to fetch" }),
    );
  });
});
