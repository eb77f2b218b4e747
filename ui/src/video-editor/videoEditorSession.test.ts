import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "./videoEditor";
import { useNotificationStore } from "../notifications/notification";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { deferred, type Deferred } from "../testing/deferred";
import type { EditorSession } from "./model/sessionRecords";
import { newCard } from "./model/cardRecords";
import { overlayDefaults } from "./model/overlayRecords";

const LAST_SESSION = "lumaquill-last-session";
const LAST_EDIT = "lumaquill-last-edit";
const MIX_DEFAULTS = "lumaquill-mix-defaults";

const recording = (name: string, extra: Partial<EditorSession> = {}): EditorSession => ({
  videoPath: `/v/${name}.mp4`,
  audioSystemPath: "",
  audioMicPath: "",
  trackingPath: `/v/${name}.json`,
  webcamPath: "",
  fps: 30,
  ...extra,
});
const A = recording("a");
const B = recording("b");

interface Core {
  bridge: FakeBridge;
  files: Set<string>;
  /** Probe results by path; a path without one is refused as the core refuses it. */
  info: Record<string, { duration: number; width: number; height: number; fps: number }>;
  /** Thumbnail and tracking replies by path, answered when the test settles them. */
  held: Map<string, Deferred<unknown>>;
  debug: string[];
  /** Every log line, at any level. */
  log: string[];
  /** Text files by path (project manifests). */
  texts: Map<string, string>;
}

function hold(core: Core, cmd: string, path: string): Deferred<unknown> {
  const key = `${cmd} ${path}`;
  let d = core.held.get(key);
  if (!d) {
    d = deferred<unknown>();
    core.held.set(key, d);
  }
  return d;
}

function fakeCore(): Core {
  const core: Core = {
    files: new Set([A.videoPath, B.videoPath]),
    info: {
      [A.videoPath]: { duration: 12, width: 1920, height: 1080, fps: 30 },
      [B.videoPath]: { duration: 7, width: 1280, height: 720, fps: 60 },
    },
    held: new Map(),
    debug: [],
    log: [],
    texts: new Map(),
    bridge: undefined as unknown as FakeBridge,
  };
  const path = (args: Record<string, unknown>) => String(args.path);
  core.bridge = installBridge("main", {
    "plugin:fs|exists": (args) => core.files.has(path(args)) || core.texts.has(path(args)),
    "plugin:fs|read_file": (args) => {
      const text = core.texts.get(path(args));
      if (text === undefined) throw `No such file: ${path(args)}`;
      return new TextEncoder().encode(text);
    },
    "plugin:log|log": (args) => {
      if (args.level === 2) core.debug.push(String(args.message));
      core.log.push(String(args.message));
      return null;
    },
    get_video_info: (args) => {
      const info = core.info[path(args)];
      if (!info) throw `Failed to open video: ${path(args)}`;
      return info;
    },
    // One picture is the preview's first frame; the strip asks for more.
    get_video_thumbnails: (args) =>
      hold(core, args.count === 1 ? "picture" : "thumbnails", path(args)).promise,
    read_tracking_data: (args) => hold(core, "tracking", path(args)).promise,
  });
  return core;
}

const thumbsOf = (name: string) => [{ time: 0, data: `${name}-thumb` }];
const trackingOf = (name: string, offsetX: number) => ({
  captureContext: { offsetX, offsetY: 0, width: 800, height: 600 },
  events: [{ type: "move", timestamp: 1, x: offsetX, y: 0, from: name }],
});
const stored = (key: string) => localStorage.getItem(key);
const storedJson = (key: string) => JSON.parse(stored(key) ?? "null") as Record<string, unknown>;
const settle = () => vi.advanceTimersByTimeAsync(0);

let core: Core;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setActivePinia(createPinia());
  core = fakeCore();
  for (const level of ["info", "error", "debug", "warn"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  core.bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("videoEditor loadSession", () => {
  it("waits for a fresh recording's files, then opens it probed, with a full edit and the last-session record", async () => {
    localStorage.setItem(MIX_DEFAULTS, JSON.stringify({ sysVolume: 0.4, micMuted: true }));
    const editor = useVideoEditorStore();
    editor.musicMuted = true;
    const opening = editor.loadSession({ ...A, droppedFrames: 12 }, { fresh: true });
    await vi.advanceTimersByTimeAsync(1499);
    expect(core.bridge.calls.some((c) => c.cmd === "get_video_info")).toBe(false);
    expect(editor.isLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await opening;

    expect(editor.isLoading).toBe(false);
    expect(editor.session).toMatchObject({ ...A, droppedFrames: 12, zoomSettings: { scale: 2 } });
    expect(editor.videoSrc).toBe(`http://127.0.0.1:1/media/${encodeURIComponent(A.videoPath)}`);
    expect(editor.editList).toEqual([{ kind: "play", start: 0, end: 12 }]);
    expect(editor.duration).toBe(12);
    // Gains and mutes as last chosen; music and voice-over always start unmuted.
    expect([editor.sysVolume, editor.micMuted, editor.micVolume, editor.musicMuted]).toEqual([
      0.4,
      true,
      1,
      false,
    ]);
    expect(storedJson(LAST_SESSION)).toEqual({
      ...A,
      projectDir: null,
      projectManifest: null,
      droppedFrames: 12,
    });
    expect(editor.hasUnsavedChanges()).toBe(false);
    const thumbCalls = core.bridge.calls.filter((c) => c.cmd === "get_video_thumbnails");
    expect(thumbCalls.map((c) => c.args)).toEqual([
      { path: A.videoPath, count: 1, thumbWidth: 1280 },
      { path: A.videoPath, count: 20, thumbWidth: 160 },
    ]);
    expect([editor.isLoadingThumbnails, editor.isLoadingTracking]).toEqual([true, true]);
  });

  it.each([
    { what: "a webcam file", webcam: true, overlays: ["webcam"], webcamPath: "/v/cam.mp4" },
    { what: "a missing webcam file", webcam: false, overlays: [], webcamPath: undefined },
  ])("gives $what its picture-in-picture or drops it", async (c) => {
    if (c.webcam) core.files.add("/v/cam.mp4");
    const editor = useVideoEditorStore();
    await editor.loadSession({ ...A, webcamPath: "/v/cam.mp4" });
    expect(editor.overlays.map((o) => o.type)).toEqual(c.overlays);
    expect(editor.session!.webcamPath).toBe(c.webcamPath);
    if (c.webcam) {
      // Square in pixels on a 16:9 frame, 0.03 from the right and bottom edges, the whole video.
      const o = editor.overlays[0]!;
      expect(o).toMatchObject({ start: 0, end: 12, w: 0.2, x: 0.77, shape: "circle" });
      expect(o.h).toBeCloseTo((0.2 * 16) / 9, 9);
      expect(o.y).toBeCloseTo(1 - (0.2 * 16) / 9 - 0.03, 9);
    } else {
      expect(console.error).toHaveBeenCalledWith(
        "[Webcam] recording missing, dropping PiP: /v/cam.mp4",
      );
    }
  });

  it("fills events and capture context from the tracking file, and takes a bare event list", async () => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    hold(core, "tracking", A.trackingPath!).resolve(trackingOf("a", 100));
    hold(core, "thumbnails", A.videoPath).resolve(thumbsOf("a"));
    await settle();
    expect(editor.session).toMatchObject({
      captureOffsetX: 100,
      captureOffsetY: 0,
      captureWidth: 800,
      captureHeight: 600,
    });
    expect(editor.trackingEvents).toHaveLength(1);
    expect(editor.thumbnails).toEqual(thumbsOf("a"));
    expect([editor.isLoadingThumbnails, editor.isLoadingTracking]).toEqual([false, false]);

    await editor.loadSession(B);
    hold(core, "tracking", B.trackingPath!).resolve([{ type: "key", timestamp: 5 }]);
    hold(core, "thumbnails", B.videoPath).reject("ffmpeg failed");
    await settle();
    expect(editor.trackingEvents).toEqual([{ type: "key", timestamp: 5 }]);
    expect(editor.session!.captureOffsetX).toBeUndefined();
    expect(editor.thumbnails).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Failed to load thumbnails: ffmpeg failed");
  });

  it("answers that arrive for session A after B is open are dropped; B keeps its own", async () => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    await editor.loadSession(B);
    hold(core, "thumbnails", B.videoPath).resolve(thumbsOf("b"));
    hold(core, "tracking", B.trackingPath!).resolve(trackingOf("b", 7));
    await settle();
    // A's replies, held until now, arrive last.
    hold(core, "thumbnails", A.videoPath).resolve(thumbsOf("a"));
    hold(core, "tracking", A.trackingPath!).resolve(trackingOf("a", 100));
    await settle();

    expect(editor.session!.videoPath).toBe(B.videoPath);
    expect(editor.thumbnails).toEqual(thumbsOf("b"));
    expect(editor.trackingEvents).toEqual(trackingOf("b", 7).events);
    expect(editor.session!.captureOffsetX).toBe(7);
    expect(core.debug.filter((line) => line.includes("no longer open"))).toHaveLength(2);

    // Nor does anything reach the editor once the session is closed.
    await editor.loadSession(A);
    editor.closeSession();
    hold(core, "thumbnails", A.videoPath).resolve(thumbsOf("a"));
    await settle();
    expect(editor.thumbnails).toEqual([]);
  });

  it("an earlier opening that is ready later does not replace the one that followed it", async () => {
    const editor = useVideoEditorStore();
    const first = editor.loadSession(A, { fresh: true });
    await editor.loadSession(B);
    await vi.advanceTimersByTimeAsync(1500);
    await first;
    expect(editor.session!.videoPath).toBe(B.videoPath);
    expect(storedJson(LAST_SESSION).videoPath).toBe(B.videoPath);
  });

  it.each([
    { what: "a file the probe refuses", setUp: () => delete core.info[B.videoPath] },
    {
      what: "a missing file",
      setUp: () => {
        core.files.delete(B.videoPath);
        delete core.info[B.videoPath];
      },
    },
  ])("$what does not open: the caller gets the error and nothing changes", async (c) => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    editor.setMicOffset(0.25);
    const before = {
      session: JSON.parse(JSON.stringify(editor.session)) as unknown,
      src: editor.videoSrc,
      list: JSON.parse(JSON.stringify(editor.editList)) as unknown,
      unsaved: editor.hasUnsavedChanges(),
      record: stored(LAST_SESSION),
    };
    c.setUp();
    await expect(editor.loadSession(B)).rejects.toBe(`Failed to open video: ${B.videoPath}`);
    expect({
      session: editor.session,
      src: editor.videoSrc,
      list: editor.editList,
      unsaved: editor.hasUnsavedChanges(),
      record: stored(LAST_SESSION),
    }).toEqual(before);
    expect([editor.micOffset, editor.isLoading]).toEqual([0.25, false]);
  });

  it.each([
    {
      what: "an answered probe",
      probe: "answers",
      src: `http://127.0.0.1:1/media/${encodeURIComponent(A.videoPath)}`,
    },
    { what: "a missing file", probe: "answers", src: "" },
    { what: "a refused probe", probe: "refuses", src: null },
  ])("asks for the probe before the file test answers, and opens on both: $what", async (c) => {
    const found = deferred<boolean>();
    const probed = deferred<unknown>();
    core.bridge.remove();
    core.bridge = installBridge("main", {
      "plugin:fs|exists": () => found.promise,
      get_video_info: () => probed.promise,
      get_video_thumbnails: () => [],
    });
    const editor = useVideoEditorStore();
    const opening = editor.loadSession(A).then(
      () => "opened",
      (error: unknown) => error,
    );
    await settle();
    // The first picture and the strip beside them: the core shares its probe with them.
    expect(core.bridge.calls.map((call) => call.cmd).sort()).toEqual([
      "get_video_info",
      "get_video_thumbnails",
      "get_video_thumbnails",
      "plugin:fs|exists",
    ]);
    if (c.probe === "answers") probed.resolve({ duration: 12, width: 1920, height: 1080, fps: 30 });
    else probed.reject("Failed to open video");
    await settle();
    // Nothing changes before both have answered.
    expect([editor.session, editor.videoSrc, editor.isLoading]).toEqual([
      null,
      null,
      c.probe === "answers",
    ]);
    found.resolve(c.src !== "");
    if (c.probe === "refuses") {
      expect(await opening).toBe("Failed to open video");
      expect(editor.session).toBeNull();
      return;
    }
    expect(await opening).toBe("opened");
    expect([editor.videoSrc, editor.videoInfo?.duration]).toEqual([c.src, 12]);
  });

  // The history keeps quiet about it (its own test): this is the one message.
  it("a finished recording that cannot be probed is named once, with the probe's reason", async () => {
    const editor = useVideoEditorStore();
    await editor.init();
    core.bridge.emit("video-session-ready", B);
    // While it opens the main window says so.
    await vi.advanceTimersByTimeAsync(100);
    expect(editor.isLoading).toBe(true);
    delete core.info[B.videoPath];
    await vi.advanceTimersByTimeAsync(3000);
    expect(editor.session).toBeNull();
    expect(editor.isLoading).toBe(false);
    expect(useNotificationStore().notifications.map((n) => n.message)).toEqual([
      `Couldn’t open the recording b.mp4: Failed to open video: ${B.videoPath}`,
    ]);
  });

  it("a finished recording announced by the core opens after the flush wait", async () => {
    const editor = useVideoEditorStore();
    core.bridge.calls.length = 0;
    await editor.init();
    await editor.init();
    // One that kept no video opens nothing.
    core.bridge.emit("video-session-ready", { ...A, videoPath: "" });
    await vi.advanceTimersByTimeAsync(1500);
    expect(editor.session).toBeNull();
    expect(core.bridge.calls.some((c) => c.cmd === "get_video_info")).toBe(false);
    core.bridge.emit("video-session-ready", A);
    await vi.advanceTimersByTimeAsync(1500);
    expect(editor.session?.videoPath).toBe(A.videoPath);
    expect(core.bridge.calls.filter((c) => c.cmd === "plugin:event|listen")).toHaveLength(1);
  });
});

describe("the preview's picture of the first frame", () => {
  // The core's JPEG of a video, as the picture's bytes name it.
  const jpeg = (name: string) => `\xff\xd8${name}`;
  const pictureOf = (name: string) => [{ time: 0, data: btoa(jpeg(name)) }];
  let made: Map<string, Blob>;
  let revoked: string[];

  beforeEach(() => {
    made = new Map();
    revoked = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      const url = `blob:picture-${made.size}`;
      made.set(url, blob as Blob);
      return url;
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
  });

  /** The bytes of the picture the preview shows, as text, or null when it shows none. */
  async function shown(editor: ReturnType<typeof useVideoEditorStore>): Promise<string | null> {
    if (editor.firstPicture === null) return null;
    const blob = made.get(editor.firstPicture)!;
    expect(blob.type).toBe("image/jpeg");
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return String.fromCharCode(...bytes);
  }

  it("is asked beside the probe at the preview's width, and shown until the element draws", async () => {
    const editor = useVideoEditorStore();
    editor.setPreviewWidth(3000);
    await editor.loadSession(A);
    const asked = core.bridge.calls.find((c) => c.cmd === "get_video_thumbnails");
    expect(asked!.args).toEqual({ path: A.videoPath, count: 1, thumbWidth: 1920 });
    expect(editor.firstPicture).toBeNull();
    hold(core, "picture", A.videoPath).resolve(pictureOf("a"));
    await settle();
    expect(await shown(editor)).toBe(jpeg("a"));

    const url = editor.firstPicture;
    editor.previewFrameDrawn();
    expect(editor.firstPicture).toBeNull();
    expect(revoked).toEqual([url]);

    // The next opening asks at the width the preview said last, and shows its own again.
    editor.setPreviewWidth(900.4);
    await editor.loadSession(B);
    expect(core.bridge.calls.filter((c) => c.cmd === "get_video_thumbnails").at(-2)!.args).toEqual({
      path: B.videoPath,
      count: 1,
      thumbWidth: 900,
    });
    hold(core, "picture", B.videoPath).resolve(pictureOf("b"));
    await settle();
    expect(await shown(editor)).toBe(jpeg("b"));
  });

  it.each([
    {
      what: "the element drew first",
      after: async (editor: ReturnType<typeof useVideoEditorStore>) => {
        await editor.loadSession(A);
        editor.previewFrameDrawn();
      },
    },
    {
      what: "the session closed",
      after: async (editor: ReturnType<typeof useVideoEditorStore>) => {
        await editor.loadSession(A);
        editor.closeSession();
      },
    },
    {
      what: "another session opened",
      after: async (editor: ReturnType<typeof useVideoEditorStore>) => {
        await editor.loadSession(A);
        await editor.loadSession(B);
      },
    },
    {
      what: "another opening followed before the probe",
      after: async (editor: ReturnType<typeof useVideoEditorStore>) => {
        const first = editor.loadSession(A, { fresh: true });
        await vi.advanceTimersByTimeAsync(1500);
        await Promise.all([first, editor.loadSession(B)]);
      },
    },
    {
      what: "the probe refused the video",
      after: async (editor: ReturnType<typeof useVideoEditorStore>) => {
        delete core.info[A.videoPath];
        await expect(editor.loadSession(A)).rejects.toBeDefined();
      },
    },
  ])("a picture that comes after $what is never shown", async (c) => {
    const editor = useVideoEditorStore();
    await c.after(editor);
    hold(core, "picture", A.videoPath).resolve(pictureOf("a"));
    await settle();
    expect(editor.firstPicture).toBeNull();
    expect(made.size).toBe(0);
  });

  it.each([
    {
      what: "another session opens",
      next: (e: ReturnType<typeof useVideoEditorStore>) => e.loadSession(B),
    },
    {
      what: "the session closes",
      next: (e: ReturnType<typeof useVideoEditorStore>) => e.closeSession(),
    },
  ])("a picture shown is released when $what", async (c) => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    hold(core, "picture", A.videoPath).resolve(pictureOf("a"));
    await settle();
    const url = editor.firstPicture;
    expect(url).not.toBeNull();
    await c.next(editor);
    expect(editor.firstPicture).toBeNull();
    expect(revoked).toEqual([url]);
  });

  it.each([
    { what: "no picture", reply: () => [] },
    { what: "a failure", reply: () => Promise.reject(new Error("ffmpeg failed")) },
    { what: "a picture of a later time", reply: () => [{ time: 3, data: btoa("x") }] },
  ])("the preview shows none on $what, and the strip still loads", async (c) => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    const picture = hold(core, "picture", A.videoPath);
    Promise.resolve(c.reply()).then(picture.resolve, picture.reject);
    hold(core, "thumbnails", A.videoPath).resolve(thumbsOf("a"));
    await settle();
    expect(editor.firstPicture).toBeNull();
    expect(editor.thumbnails).toEqual(thumbsOf("a"));
  });
});

describe("videoEditor mix settings", () => {
  it.each([
    { v: 0.12345, offset: 0.123 },
    { v: 0.0005, offset: 0.001 },
    { v: 2, offset: 1 },
    { v: -0.3, offset: 0 },
    { v: NaN, offset: 0 },
    { v: Infinity, offset: 0 },
    { v: "0.5" as unknown as number, offset: 0 },
  ])("setMicOffset($v) gives $offset", ({ v, offset }) => {
    const editor = useVideoEditorStore();
    editor.setMicOffset(v);
    expect(editor.micOffset).toBe(offset);
  });

  it.each([
    { music: 20, edit: 15, v: 30, offset: 5 },
    { music: 20, edit: 15, v: 3, offset: 3 },
    { music: 10, edit: 15, v: 3, offset: 0 },
    // Until the music's length is reported any offset from 0 on is taken.
    { music: 0, edit: 15, v: 30, offset: 30 },
    { music: 0, edit: 15, v: -1, offset: 0 },
  ])("setMusicOffset($v) with $music s of music and a $edit s edit gives $offset", (c) => {
    const editor = useVideoEditorStore();
    editor.editList = [{ kind: "play", start: 0, end: c.edit }];
    editor.setMusicTrack("/m/song.mp3");
    editor.setMusicDuration(c.music);
    editor.setMusicOffset(c.v);
    expect(editor.musicOffset).toBe(c.offset);
  });

  it("every mix change is kept at once as the defaults of the next session", async () => {
    const editor = useVideoEditorStore();
    expect(storedJson(MIX_DEFAULTS)).toEqual({
      sysVolume: 1,
      sysMuted: false,
      micVolume: 1,
      micMuted: false,
      micOffset: 0,
      musicVolume: 1,
      voVolume: 1,
    });
    editor.setVoVolume(3);
    editor.setSysMuted(true);
    editor.setMicOffset(0.2);
    expect(storedJson(MIX_DEFAULTS)).toMatchObject({ voVolume: 2, sysMuted: true, micOffset: 0.2 });
    editor.setMusicMuted(true);
    editor.setVoMuted(true);
    await editor.loadSession(A);
    expect([editor.voVolume, editor.sysMuted, editor.micOffset]).toEqual([2, true, 0.2]);
    expect([editor.musicMuted, editor.voMuted]).toEqual([false, false]);
  });

  it("the key-overlay settings are plain strings in storage, their defaults written when missing", async () => {
    localStorage.setItem("lumaquill-key-overlay-size", "large");
    const editor = useVideoEditorStore();
    await settle();
    expect([editor.keyOverlayColor, editor.keyOverlaySize, editor.keyOverlayPosition]).toEqual([
      "light",
      "large",
      "bottom-center",
    ]);
    expect(stored("lumaquill-key-overlay-color")).toBe("light");
    editor.keyOverlayPosition = "top-left";
    await settle();
    expect(stored("lumaquill-key-overlay-position")).toBe("top-left");
  });
});

describe("videoEditor last edit and unsaved changes", () => {
  it("a burst of edits writes the last-edit record once, 600 ms after its last change", async () => {
    const editor = useVideoEditorStore();
    await editor.loadSession(A);
    await vi.advanceTimersByTimeAsync(1000);
    localStorage.removeItem(LAST_EDIT);

    editor.cards = [newCard({ id: "card_1", title: "Hello" })];
    await vi.advanceTimersByTimeAsync(400);
    editor.cards[0]!.title = "Hello again";
    await vi.advanceTimersByTimeAsync(400);
    editor.setMicOffset(0.05);
    await vi.advanceTimersByTimeAsync(599);
    expect(stored(LAST_EDIT)).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(storedJson(LAST_EDIT)).toMatchObject({
      videoPath: A.videoPath,
      edit: { cards: [{ title: "Hello again" }], audio: { micOffset: 0.05 } },
    });
    localStorage.removeItem(LAST_EDIT);
    await vi.advanceTimersByTimeAsync(5000);
    expect(stored(LAST_EDIT)).toBeNull();
  });

  it("unsaved changes are a different edit state, not a count of changes", async () => {
    const editor = useVideoEditorStore();
    expect(editor.hasUnsavedChanges()).toBe(false);
    await editor.loadSession(A);
    editor.setWebcamOffset(9);
    expect([editor.webcamOffset, editor.hasUnsavedChanges()]).toEqual([5, true]);
    editor.setWebcamOffset(0);
    expect(editor.hasUnsavedChanges()).toBe(false);
    editor.session!.zoomSettings!.keyframes.push({
      id: "kf_1",
      time: 1,
      x: 0.5,
      y: 0.5,
      scale: 2,
      duration: 1,
      easeIn: 0.3,
      easeOut: 0.3,
    });
    expect(editor.hasUnsavedChanges()).toBe(true);
    editor.markSaved();
    expect(editor.hasUnsavedChanges()).toBe(false);
    editor.closeSession();
    expect(editor.hasUnsavedChanges()).toBe(false);
  });
});

describe("videoEditor restoreLastSession", () => {
  const lastSession = (extra: Record<string, unknown> = {}) =>
    JSON.stringify({ ...A, projectDir: null, projectManifest: null, ...extra });
  const edit = {
    editList: [
      { kind: "play", start: 0, end: 3 },
      { kind: "hold", source: 3, duration: 2 },
      { kind: "play", start: 3, end: 9, speed: 2 },
    ],
    overlays: [{ id: "ovl_1", type: "text", start: 1, end: 4, text: "hi" }],
    cards: [{ id: "card_1", title: "Intro" }],
    zoomSettings: { enabled: false, scale: 3, keyframes: [] },
    audio: { sysVolume: 0.5, micMuted: true, micOffset: 0.3, musicOffset: 2, voVolume: 1.5 },
    voClips: [{ id: "vo_1", path: "/v/vo_1.wav", start: 2, duration: 1.5, inPoint: 0 }],
    webcamOffset: -1,
    motion: { captureCursor: false },
    keyOverlay: { color: "dark" },
    musicPath: "/m/song.mp3",
  };

  it("brings back the video with its last edit, which counts as unsaved and leaves the mix defaults alone", async () => {
    localStorage.setItem(LAST_SESSION, lastSession({ droppedFrames: 4 }));
    localStorage.setItem(LAST_EDIT, JSON.stringify({ videoPath: A.videoPath, edit }));
    const editor = useVideoEditorStore();
    const defaults = stored(MIX_DEFAULTS);
    await editor.restoreLastSession();

    expect(editor.session).toMatchObject({ videoPath: A.videoPath, droppedFrames: 4 });
    expect(editor.editList).toEqual(edit.editList);
    // Stored records come back completed: what they hold, and the defaults for the rest.
    expect(editor.overlays).toEqual([{ ...overlayDefaults("text"), ...edit.overlays[0] }]);
    expect(editor.cards).toEqual([{ ...newCard(), ...edit.cards[0] }]);
    expect(editor.session!.zoomSettings).toMatchObject({ enabled: false, scale: 3, easeIn: 0.3 });
    expect([editor.sysVolume, editor.micVolume, editor.micMuted, editor.micOffset]).toEqual([
      0.5,
      1,
      true,
      0.3,
    ]);
    expect([editor.musicTrackPath, editor.musicOffset, editor.voVolume]).toEqual([
      "/m/song.mp3",
      2,
      1.5,
    ]);
    expect(editor.voClips).toEqual([{ ...edit.voClips[0], gain: 1, crossIn: 0, crossOut: 0 }]);
    expect([editor.webcamOffset, editor.captureCursor, editor.captureKeys]).toEqual([
      -1,
      false,
      true,
    ]);
    expect([editor.keyOverlayColor, editor.keyOverlaySize]).toEqual(["dark", "medium"]);
    expect(editor.hasUnsavedChanges()).toBe(true);
    expect(stored(MIX_DEFAULTS)).toBe(defaults);
    // The frames the recorder had no room for are told again, once, with the restored recording.
    expect(useNotificationStore().notifications.map((n) => [n.type, n.message])).toEqual([
      ["warning", expect.stringContaining("4")],
    ]);
  });

  it("an edit of another video is not applied: the video opens whole", async () => {
    localStorage.setItem(LAST_SESSION, lastSession());
    localStorage.setItem(LAST_EDIT, JSON.stringify({ videoPath: B.videoPath, edit }));
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect(editor.editList).toEqual([{ kind: "play", start: 0, end: 12 }]);
    expect([editor.cards, editor.hasUnsavedChanges()]).toEqual([[], false]);
    expect(useNotificationStore().notifications).toEqual([]);
  });

  it.each([
    { what: "a record that is not JSON", session: "{videoPath", cleared: true },
    { what: "a record that is a string", session: '"/v/a.mp4"', cleared: true },
    { what: "a record without videoPath", session: JSON.stringify({ fps: 30 }), cleared: true },
    {
      what: "a video that is gone",
      session: lastSession({ videoPath: "/v/gone.mp4" }),
      cleared: true,
    },
    { what: "no record", session: null, cleared: false },
  ])("$what opens nothing", async (c) => {
    if (c.session !== null) localStorage.setItem(LAST_SESSION, c.session);
    localStorage.setItem(LAST_EDIT, JSON.stringify({ videoPath: A.videoPath, edit }));
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect(editor.session).toBeNull();
    expect(stored(LAST_EDIT) === null).toBe(c.cleared);
  });

  it.each([
    { what: "edit is a string", record: { videoPath: A.videoPath, edit: "editList" } },
    { what: "the record is not JSON", record: "{" },
    {
      what: "numbers are text",
      record: {
        videoPath: A.videoPath,
        edit: {
          editList: [{ kind: "play", start: "0", end: "5" }],
          overlays: [{ id: "ovl_1", type: "text", start: "1", end: 4 }],
          audio: { sysVolume: "0.5", micOffset: "0.2", musicOffset: "3" },
          voClips: [{ path: "/v/vo.wav", start: 0, duration: "2" }],
          webcamOffset: "2",
          motion: { captureCursor: "false" },
          keyOverlay: { color: 5 },
        },
      },
    },
  ])("a last edit where $what restores nothing of it and throws nothing", async (c) => {
    localStorage.setItem(LAST_SESSION, lastSession({ fps: "30" }));
    localStorage.setItem(
      LAST_EDIT,
      typeof c.record === "string" ? c.record : JSON.stringify(c.record),
    );
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect(editor.session).toMatchObject({ videoPath: A.videoPath, fps: 30 });
    expect({
      editList: editor.editList,
      overlays: editor.overlays,
      voClips: editor.voClips,
      gains: [editor.sysVolume, editor.micOffset, editor.musicOffset, editor.webcamOffset],
      motion: [editor.captureCursor, editor.keyOverlayColor],
    }).toEqual({
      editList: [{ kind: "play", start: 0, end: 12 }],
      overlays: [],
      voClips: [],
      gains: [1, 0, 0, 0],
      motion: [true, "light"],
    });
  });

  const deep = (n: number) => "[".repeat(n) + "]".repeat(n);
  const many = (n: number) => `[${Array(n).fill('{"type":"text","start":0,"end":1}').join(",")}]`;
  it.each([
    ["nests 100,000 deep", `{"overlays":${deep(100_000)}}`, "it nests more than 64 levels deep"],
    ["holds 100,000 overlays", `{"overlays":${many(100_000)}}`, "it holds 100000 overlays"],
    ["is 17 MB", `{"pad":"${"x".repeat(17 << 20)}"}`, "it is 17.0 MB"],
  ])("a last edit that %s is refused with its reason: the video opens whole", async (_, e, why) => {
    localStorage.setItem(LAST_SESSION, lastSession());
    localStorage.setItem(LAST_EDIT, `{"videoPath":${JSON.stringify(A.videoPath)},"edit":${e}}`);
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect([editor.session?.videoPath, editor.overlays]).toEqual([A.videoPath, []]);
    expect(editor.editList).toEqual([{ kind: "play", start: 0, end: 12 }]);
    expect(useNotificationStore().notifications.map((n) => [n.type, n.message])).toEqual([
      ["warning", expect.stringMatching(new RegExp(`^The last edit was not restored: ${why}`))],
    ]);
  });

  it.each([
    ["nests 100,000 deep", `{"videoPath":"/v/a.mp4","x":${deep(100_000)}}`],
    ["is 17 MB", `{"videoPath":"/v/a.mp4","x":"${"x".repeat(17 << 20)}"}`],
  ])("a last-session record that %s is cleared, opening nothing", async (_, record) => {
    localStorage.setItem(LAST_SESSION, record);
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect([editor.session, stored(LAST_SESSION)]).toEqual([null, null]);
  });

  it("reopens the last project whole, and says so in the log", async () => {
    core.files.add("/p/Demo/video.mp4");
    core.info["/p/Demo/video.mp4"] = { duration: 5, width: 640, height: 480, fps: 30 };
    core.texts.set(
      "/p/Demo/Demo.lqp",
      JSON.stringify({ app: "Lumaquill", name: "Demo", media: { video: "video.mp4" } }),
    );
    localStorage.setItem(
      LAST_SESSION,
      lastSession({
        videoPath: "/p/Demo/video.mp4",
        projectDir: "/p/Demo",
        projectManifest: "Demo.lqp",
      }),
    );
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect([editor.session?.videoPath, editor.projectName]).toEqual(["/p/Demo/video.mp4", "Demo"]);
    expect(core.log).toContain("[VideoEditor] Restoring last project");
  });

  it("falls back to the recording when the last project cannot be opened, and says so in the log", async () => {
    core.texts.set("/p/Demo/Demo.lqp", JSON.stringify({ app: "Other" }));
    localStorage.setItem(
      LAST_SESSION,
      lastSession({ projectDir: "/p/Demo", projectManifest: "Demo.lqp" }),
    );
    const editor = useVideoEditorStore();
    await editor.restoreLastSession();
    expect([editor.session?.videoPath, editor.projectName]).toEqual([A.videoPath, null]);
    expect(core.log).toContain(
      "[VideoEditor] project restore failed, falling back: That file is not a Lumaquill project.",
    );
    expect(core.log).toContain("[VideoEditor] Restoring last edited video");
  });

  describe("after a start whose restore did not finish", () => {
    /** The page of the next start: a new store over the same storage. */
    const nextStart = () => {
      setActivePinia(createPinia());
      return useVideoEditorStore();
    };
    const notices = () => useNotificationStore().notifications.map((n) => [n.type, n.message]);

    it("the next start opens nothing, says so, and keeps the records", async () => {
      localStorage.setItem(LAST_SESSION, lastSession());
      localStorage.setItem(LAST_EDIT, JSON.stringify({ videoPath: A.videoPath, edit }));
      // The program died while the restore read the tracking file: it never answered.
      await useVideoEditorStore().restoreLastSession();
      await settle();

      const editor = nextStart();
      await editor.restoreLastSession();
      expect(editor.session).toBeNull();
      expect(core.bridge.calls.filter((c) => c.cmd === "get_video_info")).toHaveLength(1);
      expect(notices()).toEqual([
        ["warning", expect.stringContaining("did not finish opening last time")],
      ]);
      expect(core.log).toContain(
        `[VideoEditor] restore skipped: the last one did not finish (${A.videoPath})`,
      );
      expect([stored(LAST_SESSION), stored(LAST_EDIT)]).toEqual([
        lastSession(),
        JSON.stringify({ videoPath: A.videoPath, edit }),
      ]);
      // Nor at any start after it, until a session has opened whole.
      await nextStart().restoreLastSession();
      expect(core.bridge.calls.filter((c) => c.cmd === "get_video_info")).toHaveLength(1);
    });

    it("a session opened whole by the user lets the next start restore again", async () => {
      localStorage.setItem(LAST_SESSION, lastSession());
      await useVideoEditorStore().restoreLastSession();
      const editor = nextStart();
      await editor.restoreLastSession();
      await editor.loadSession(B);
      hold(core, "tracking", B.trackingPath!).resolve(trackingOf("b", 0));
      hold(core, "thumbnails", B.videoPath).resolve(thumbsOf("b"));
      await settle();

      const later = nextStart();
      await later.restoreLastSession();
      expect(later.session?.videoPath).toBe(B.videoPath);
    });

    it("a restore that finished is tried again at the next start", async () => {
      localStorage.setItem(LAST_SESSION, lastSession());
      await useVideoEditorStore().restoreLastSession();
      hold(core, "tracking", A.trackingPath!).resolve(trackingOf("a", 0));
      hold(core, "thumbnails", A.videoPath).resolve(thumbsOf("a"));
      await settle();

      const editor = nextStart();
      await editor.restoreLastSession();
      expect(editor.session?.videoPath).toBe(A.videoPath);
      expect(notices()).toEqual([]);
    });
  });

  it("a session opened while the restore looks for its video wins", async () => {
    localStorage.setItem(LAST_SESSION, lastSession());
    const editor = useVideoEditorStore();
    const restoring = editor.restoreLastSession();
    await editor.loadSession(B);
    await restoring;
    expect(editor.session!.videoPath).toBe(B.videoPath);
    await editor.restoreLastSession();
    expect(editor.session!.videoPath).toBe(B.videoPath);
  });
});
