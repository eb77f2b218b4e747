import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { clear, get, set } from "idb-keyval";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useNotificationStore } from "../notifications/notification";
import {
  useVideoHistoryStore,
  VIDEO_HISTORY_KEY,
  type StoredVideoHistoryEntry,
} from "./videoHistory";

vi.mock("idb-keyval", async (original) => {
  const real = await original<typeof import("idb-keyval")>();
  return { ...real, get: vi.fn(real.get) };
});

function stored(id: string, timestamp: number): StoredVideoHistoryEntry {
  return {
    id,
    videoPath: `/videos/recording_${id}.mp4`,
    audioSystemPath: "",
    audioMicPath: "",
    trackingPath: `/videos/tracking_${id}.json`,
    timestamp,
    fps: 60,
    duration: 12.5,
    width: 1920,
    height: 1080,
    thumbnailData: new TextEncoder().encode(`jpeg-${id}`).buffer as ArrayBuffer,
    thumbnailType: "image/jpeg",
  };
}

const session = {
  videoPath: "/videos/recording_new.mp4",
  audioSystemPath: "",
  audioMicPath: "",
  trackingPath: "",
  webcamPath: "",
  fps: 30,
};

let bridge: FakeBridge;
const listens = () => bridge.calls.filter((c) => c.cmd === "plugin:event|listen");

beforeEach(async () => {
  setActivePinia(createPinia());
  await clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  bridge?.remove();
  vi.restoreAllMocks();
});

describe("videoHistory init", () => {
  it("loads the stored list in its order with a picture URL per entry, then subscribes once", async () => {
    bridge = installBridge("main");
    await set(VIDEO_HISTORY_KEY, [stored("b", 2), stored("a", 1)]);
    const store = useVideoHistoryStore();
    expect(store.initialized).toBe(false);

    await store.init();
    await store.init();

    expect(store.initialized).toBe(true);
    expect(store.videoHistory.map((e) => e.id)).toEqual(["b", "a"]);
    const first = store.videoHistory[0]!;
    expect(first).not.toHaveProperty("thumbnailData");
    expect(first.thumbnail.type).toBe("image/jpeg");
    expect(await first.thumbnail.text()).toBe("jpeg-b");
    expect(Object.keys(store.blobUrls).sort()).toEqual(["a", "b"]);
    expect(listens().map((c) => c.args.event)).toEqual(["video-session-ready"]);
  });

  it.each<[string, unknown]>([
    ["nothing stored", undefined],
    ["a value that is not a list", { broken: true }],
  ])("starts empty with %s", async (_, value) => {
    bridge = installBridge("main");
    if (value !== undefined) await set(VIDEO_HISTORY_KEY, value);
    const store = useVideoHistoryStore();
    await store.init();
    expect(store.videoHistory).toEqual([]);
    expect(store.initialized).toBe(true);
  });

  it("skips bad records with a log line and takes at most five of a long list", async () => {
    bridge = installBridge("main");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const many = Array.from({ length: 20000 }, (_, i) => stored(`v${i}`, 20000 - i));
    const { thumbnailData: _, ...noPicture } = stored("no-picture", 1);
    const list = [null, 5, "x", noPicture, { ...stored("x", 1), fps: "60" }, ...many];
    vi.mocked(get).mockResolvedValueOnce(list);
    const store = useVideoHistoryStore();
    await store.init();
    expect(store.videoHistory.map((e) => e.id)).toEqual(["v0", "v1", "v2", "v3", "v4"]);
    expect(Object.keys(store.blobUrls)).toHaveLength(5);
    expect(console.warn).toHaveBeenCalledTimes(5);
  });

  it("keeps an empty list when IndexedDB cannot be read, and still subscribes", async () => {
    bridge = installBridge("main");
    vi.mocked(get).mockRejectedValueOnce(new Error("IDB is gone"));
    const store = useVideoHistoryStore();
    await store.init();
    expect(store.videoHistory).toEqual([]);
    expect(store.initialized).toBe(true);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to load video history from IDB:",
      expect.objectContaining({ message: "IDB is gone" }),
    );
    expect(listens()).toHaveLength(1);
  });

  it("rejects with the core's text when the window may not listen, after loading", async () => {
    const refusal = "plugin:event|listen not allowed. Window 'overlay' has no permission";
    bridge = installBridge("overlay", {
      "plugin:event|listen": () => {
        throw refusal;
      },
    });
    await set(VIDEO_HISTORY_KEY, [stored("a", 1)]);
    const store = useVideoHistoryStore();
    await expect(store.init()).rejects.toBe(refusal);
    expect(store.initialized).toBe(true);
    expect(store.videoHistory).toHaveLength(1);
  });
});

// A core whose recordings are the paths in `videos`; the rest answer as a missing file does.
function recordingCore(label = "main", handlers: Parameters<typeof installBridge>[1] = {}) {
  const videos = new Set<string>();
  const bridgeOf = installBridge(label, {
    get_video_thumbnails: (args) => [{ time: 0, data: btoa(`jpeg:${String(args.path)}`) }],
    get_video_info: (args) => {
      if (!videos.has(String(args.path))) throw `Video file not found: ${String(args.path)}`;
      return { duration: 125.9, width: 1280, height: 720, fps: 30 };
    },
    "plugin:fs|exists": (args) => videos.has(String(args.path)),
    delete_video_files: () => null,
    read_tracking_data: () => ({ events: [] }),
    ...handlers,
  });
  return { bridge: bridgeOf, videos };
}

const recordingOf = (n: number) => ({ ...session, videoPath: `/videos/rec_${n}.mp4` });

describe("videoHistory and finished recordings", () => {
  it("keeps the five newest: the sixth pushes out the oldest, revokes its URL and keeps its files", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const core = recordingCore();
    bridge = core.bridge;
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const store = useVideoHistoryStore();
    await store.init();
    let urlOfFirst = "";
    for (let n = 1; n <= 6; n++) {
      core.videos.add(recordingOf(n).videoPath);
      const adding = store.addToHistory(recordingOf(n));
      await vi.advanceTimersByTimeAsync(500);
      await adding;
      if (n === 5) urlOfFirst = store.blobUrls[store.videoHistory[4]!.id]!;
    }
    vi.useRealTimers();
    const paths = store.videoHistory.map((e) => e.videoPath);
    expect(paths).toEqual([6, 5, 4, 3, 2].map((n) => `/videos/rec_${n}.mp4`));
    expect(revoke).toHaveBeenCalledWith(urlOfFirst);
    expect(Object.keys(store.blobUrls)).toHaveLength(5);
    expect(bridge.calls.filter((c) => c.cmd === "delete_video_files")).toEqual([]);
    const kept = (await get(VIDEO_HISTORY_KEY)) as StoredVideoHistoryEntry[];
    expect(kept.map((e) => e.videoPath)).toEqual(paths);
    expect(kept[0]).toMatchObject({
      duration: 125.9,
      width: 1280,
      fps: 30,
      thumbnailType: "image/jpeg",
    });
    expect(new TextDecoder().decode(kept[0]!.thumbnailData)).toBe("jpeg:/videos/rec_6.mp4");

    // A new page reads the same five back, in order.
    setActivePinia(createPinia());
    const again = useVideoHistoryStore();
    await again.init();
    expect(again.videoHistory.map((e) => e.videoPath)).toEqual(paths);
  });

  it("keeps a recording whose picture cannot be made, with the placeholder", async () => {
    const core = recordingCore("main", {
      get_video_thumbnails: () => {
        throw "FFmpeg failed";
      },
    });
    bridge = core.bridge;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    core.videos.add(session.videoPath);
    const store = useVideoHistoryStore();
    await store.init();
    await store.addToHistory(session);
    const picture = store.videoHistory[0]!.thumbnail;
    expect(picture.type).toBe("image/svg+xml");
    expect(await picture.text()).toContain('<circle cx="60" cy="45" r="20"');
  });

  it("keeps nothing when the probe fails, and leaves the words to the editor's opening", async () => {
    bridge = recordingCore().bridge;
    const store = useVideoHistoryStore();
    await store.init();
    await expect(store.addToHistory(session)).rejects.toBe(
      `Video file not found: ${session.videoPath}`,
    );
    expect(store.videoHistory).toEqual([]);
    expect(useNotificationStore().notifications).toEqual([]);
  });

  it("leaves out a recording whose video could not be kept", async () => {
    bridge = installBridge("main");
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const store = useVideoHistoryStore();
    await store.init();
    bridge.emit("video-session-ready", {
      ...session,
      videoPath: "",
      audioSystemPath: "/videos/audio_system_new.wav",
    });
    await new Promise((r) => setTimeout(r, 10));
    expect(info.mock.calls).toEqual([
      ["A recording without a video is not kept in the video history"],
    ]);
    expect(store.videoHistory).toEqual([]);
    expect(useNotificationStore().notifications).toEqual([]);
  });

  it.each(["capture_toolbar", "region_overlay", "record_controls", "record_overlay"])(
    "leaves finished recordings to the main window in %s",
    async (label) => {
      bridge = installBridge(label);
      const store = useVideoHistoryStore();
      await store.init();
      bridge.emit("video-session-ready", session);
      await new Promise((r) => setTimeout(r, 10));
      expect(useNotificationStore().notifications).toEqual([]);
      expect(console.error).not.toHaveBeenCalled();
    },
  );
});

// The main window's store, loaded with entries "b" and "a", newest first.
async function mainStoreWithBA(handlers: Parameters<typeof installBridge>[1] = {}) {
  bridge = installBridge("main", handlers);
  await set(VIDEO_HISTORY_KEY, [stored("b", 2), stored("a", 1)]);
  const store = useVideoHistoryStore();
  await store.init();
  return store;
}

describe("videoHistory picture URLs", () => {
  it("revokes the URL of an entry that leaves the list and of all on cleanup", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const store = await mainStoreWithBA();
    const urlOfA = store.blobUrls.a!;

    store.videoHistory.pop();
    expect(revoke).toHaveBeenCalledWith(urlOfA);
    expect(Object.keys(store.blobUrls)).toEqual(["b"]);

    const urlOfB = store.blobUrls.b!;
    store.cleanup();
    expect(revoke).toHaveBeenCalledWith(urlOfB);
    expect(store.blobUrls).toEqual({});
    await vi.waitFor(() =>
      expect(bridge.calls.some((c) => c.cmd === "plugin:event|unlisten")).toBe(true),
    );
  });
});

describe("videoHistory removal and loading", () => {
  it("deletes an entry's files, then drops it from the list and from storage", async () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const store = await mainStoreWithBA({ delete_video_files: () => null });
    const urlOfA = store.blobUrls.a!;
    vi.spyOn(console, "warn").mockImplementation(() => {});

    await store.removeFromHistory("a");
    await store.removeFromHistory("missing");

    expect(bridge.calls.filter((c) => c.cmd === "delete_video_files").map((c) => c.args)).toEqual([
      {
        videoPath: "/videos/recording_a.mp4",
        audioSystemPath: "",
        audioMicPath: "",
        trackingPath: "/videos/tracking_a.json",
      },
    ]);
    expect(store.videoHistory.map((e) => e.id)).toEqual(["b"]);
    expect(revoke).toHaveBeenCalledWith(urlOfA);
    const kept = (await get(VIDEO_HISTORY_KEY)) as StoredVideoHistoryEntry[];
    expect(kept.map((e) => e.id)).toEqual(["b"]);
    expect(useNotificationStore().notifications.map((n) => n.message)).toEqual(["Video deleted"]);
  });

  it.each<[string, unknown, string, boolean]>([
    [
      "the probe finds the video gone",
      "Video file not found: /videos/recording_a.mp4",
      "Video file not found. Record removed from history.",
      true,
    ],
    [
      "the probe fails otherwise",
      "Failed to open video: invalid data",
      "Failed to load video",
      false,
    ],
    [
      "the path is refused",
      "path is not allowed: /videos/recording_a.mp4",
      "Failed to load video",
      false,
    ],
  ])("when %s (%s), says %s; files deleted: %s", async (_, refusal, text, deleted) => {
    bridge = installBridge("main", {
      "plugin:fs|exists": () => true,
      get_video_info: () => {
        throw refusal;
      },
      delete_video_files: () => null,
    });
    await set(VIDEO_HISTORY_KEY, [stored("b", 2), stored("a", 1)]);
    const store = useVideoHistoryStore();
    await store.init();
    await store.loadIntoEditor("a");
    const deletes = bridge.calls.filter((c) => c.cmd === "delete_video_files");
    expect(deletes).toHaveLength(deleted ? 1 : 0);
    expect(store.videoHistory.map((e) => e.id)).toEqual(deleted ? ["b"] : ["b", "a"]);
    expect(useNotificationStore().notifications[0]!.message).toBe(text);
  });
});
