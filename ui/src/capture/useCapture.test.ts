import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../notifications/notification";
import { VideoRecorder } from "../recording/recorder";
import { useVideoStore } from "../recording/video";
import { useSettingsStore } from "../settings/settings";
import type { MonitorInfo } from "../shell/commands";
import { deferred } from "../testing/deferred";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useEditorStore } from "../screenshot-editor/store";
import { areaTarget, scaleRegion, useCapture } from "./useCapture";
import { useShortcutEvents } from "./useShortcutEvents";

// The framed render and the crop need a real canvas, which the test page has not.
vi.mock("../screenshot-editor/render/renderScreenshot", async (original) => ({
  ...(await original<typeof import("../screenshot-editor/render/renderScreenshot")>()),
  renderScreenshot: vi.fn(async () => new Uint8Array([1, 2, 3])),
}));
vi.mock("./cropImage", () => ({
  cropImageToObjectUrl: vi.fn(async (_url: string, rect: { width: number }) =>
    URL.createObjectURL(new Blob([new Uint8Array(rect.width)], { type: "image/png" })),
  ),
}));

const { cropImageToObjectUrl } = await import("./cropImage");

const PNG = [137, 80, 78, 71];
const monitor = (id: number, primary: boolean, x = 0): MonitorInfo => ({
  id,
  name: `DP-${id}`,
  x,
  y: 0,
  width: 1920,
  height: 1080,
  is_primary: primary,
});
const ONE = [monitor(7, true)];
const TWO = [monitor(3, false), monitor(9, true, 1920)];

let bridge: FakeBridge;
let monitorList: MonitorInfo[];
let mainVisible: boolean;
let captureAnswer: (args: Record<string, unknown>) => unknown;
let windowAnswer: (args: Record<string, unknown>) => unknown;

// The test page cannot fetch blob: URLs; the pictures made here are served from memory.
const blobs = new Map<string, Blob>();
const createUrl = URL.createObjectURL.bind(URL);

beforeEach(() => {
  vi.clearAllMocks();
  blobs.clear();
  vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
    const url = createUrl(blob as Blob);
    blobs.set(url, blob as Blob);
    return url;
  });
  vi.stubGlobal("fetch", async (url: string) => {
    const blob = blobs.get(url);
    if (!blob) throw new TypeError("Failed to fetch");
    return { blob: async () => blob };
  });
  localStorage.clear();
  VideoRecorder.resetForTests();
  setActivePinia(createPinia());
  monitorList = ONE;
  mainVisible = true;
  captureAnswer = () => new Uint8Array(PNG);
  windowAnswer = () => new Uint8Array(PNG);
  bridge = installBridge("main", {
    "plugin:event|emit": () => null,
    get_monitors: () => monitorList,
    get_monitor_previews: () =>
      Object.fromEntries(monitorList.map((m) => [String(m.id), new Uint8Array([255, 216])])),
    capture_fullscreen: (args) => captureAnswer(args),
    capture_window: (args) => windowAnswer(args),
    save_image: () => "/pictures/Lumaquill/shot.png",
    copy_to_clipboard: () => null,
    "plugin:window|is_visible": () => mainVisible,
    "plugin:window|hide": () => ((mainVisible = false), null),
    "plugin:window|show": () => ((mainVisible = true), null),
    "plugin:window|set_focus": () => null,
    "plugin:window|get_all_windows": () => ["main"],
    "plugin:window|available_monitors": () => [],
    "plugin:window|primary_monitor": () => null,
    "plugin:window|set_position": () => null,
    "plugin:window|set_size": () => null,
    "plugin:webview|create_webview_window": () => null,
    "plugin:fs|read_file": () => {
      throw "no custom background";
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  bridge.remove();
});

async function routed() {
  const video = useVideoStore();
  const recording = {
    startRecording: vi.spyOn(video, "startRecording").mockResolvedValue(),
    togglePause: vi.spyOn(video, "togglePause").mockResolvedValue(),
    stopRecording: vi.spyOn(video, "stopRecording").mockResolvedValue(),
  };
  const capture = useCapture();
  const router = useShortcutEvents(capture);
  await router.setup();
  return { video, recording, capture, router, editor: useEditorStore() };
}

// What the core was asked, without the event and log plumbing.
const PLUMBING = /^plugin:(event|log)\||^plugin:fs\|/;
const commands = () =>
  bridge.calls
    .filter((c) => !PLUMBING.test(c.cmd))
    .map((c) => {
      const id = c.args.monitorId ?? c.args.id;
      return id === undefined ? c.cmd : `${c.cmd} ${String(id)}`;
    });

/** Lets every timer and pending answer run until the flow rests. */
async function settle() {
  for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(350);
}

describe("the event router", () => {
  it.each([
    // event, payload, monitors, video mode before, the calls to the core, then the state
    [
      "shortcut-fullscreen",
      undefined,
      ONE,
      false,
      [
        "get_monitors",
        "plugin:window|is_visible",
        "plugin:window|hide",
        "capture_fullscreen",
        "plugin:window|show",
        "plugin:window|set_focus",
      ],
      { picture: true },
    ],
    [
      "shortcut-fullscreen",
      undefined,
      TWO,
      true,
      ["get_monitors", "get_monitor_previews", "plugin:window|show", "plugin:window|set_focus"],
      { pending: "fullscreen", monitorPicker: true, videoMode: true },
    ],
    [
      "shortcut-region",
      undefined,
      TWO,
      false,
      ["get_monitors", "get_monitor_previews", "plugin:window|show", "plugin:window|set_focus"],
      { pending: "region", monitorPicker: true },
    ],
    ["shortcut-window", undefined, ONE, true, [], { windowPicker: true }],
    [
      "capture-bar-fullscreen",
      { monitorId: 9 },
      TWO,
      true,
      [
        "plugin:window|is_visible",
        "plugin:window|hide",
        "capture_fullscreen 9",
        "plugin:window|show",
        "plugin:window|set_focus",
      ],
      { picture: true, videoMode: true },
    ],
    [
      "capture-bar-window",
      { window: { id: "0x2a", title: "Notes", app_name: "notes" } },
      ONE,
      true,
      ["capture_window 0x2a"],
      { picture: true },
    ],
    ["capture-bar-window", {}, ONE, true, [], { windowPicker: true }],
    [
      "shortcut-record-fullscreen",
      undefined,
      TWO,
      false,
      ["get_monitors", "get_monitor_previews", "plugin:window|show", "plugin:window|set_focus"],
      { pending: "record_fullscreen", monitorPicker: true, videoMode: true },
    ],
    [
      "shortcut-record-region",
      undefined,
      TWO,
      false,
      ["get_monitors", "get_monitor_previews", "plugin:window|show", "plugin:window|set_focus"],
      { pending: "region", monitorPicker: true, videoMode: true },
    ],
    ["shortcut-record-window", undefined, ONE, false, [], { windowPicker: true, videoMode: true }],
  ] as const)(
    "%s %j with %# monitors",
    async (event, payload, monitors, videoMode, expected, state) => {
      vi.useFakeTimers();
      monitorList = [...monitors];
      const { video, capture, editor } = await routed();
      video.isVideoMode = videoMode;
      bridge.calls.length = 0;
      bridge.emit(event, payload);
      await settle();
      // The save and the copy run beside the flow; their order against it is free.
      const flowCalls = commands().filter((c) => !/^(save_image|copy_to_clipboard)/.test(c));
      expect(flowCalls).toEqual(expected);
      const picture = editor.imageData !== null;
      expect(commands().includes("save_image")).toBe(picture);
      expect(commands().includes("copy_to_clipboard")).toBe(picture);
      expect({
        picture,
        pending: capture.pendingAction.value,
        monitorPicker: capture.isMonitorSelectorMode.value,
        windowPicker: capture.isWindowMode.value,
        videoMode: video.isVideoMode,
      }).toEqual({
        picture: false,
        pending: null,
        monitorPicker: false,
        windowPicker: false,
        videoMode: false,
        ...state,
      });
    },
  );

  it.each([
    // the monitor picker's pending action, the monitor chosen, what follows
    ["record_fullscreen", TWO[1]!, ["startRecording screen 1"]],
    ["record_fullscreen", monitor(5, false), ["toast"]],
    ["fullscreen", TWO[0]!, ["capture_fullscreen 3"]],
  ] as const)("the picker's %s choice of monitor %j", async (action, chosen, expected) => {
    vi.useFakeTimers();
    monitorList = [...TWO];
    const { capture, recording } = await routed();
    const toast = vi.spyOn(useNotificationStore(), "add");
    await capture.fetchMonitors();
    capture.pendingAction.value = action;
    capture.isMonitorSelectorMode.value = true;
    bridge.calls.length = 0;
    const done = capture.onMonitorSelect(chosen);
    await settle();
    await done;
    const seen = [
      ...recording.startRecording.mock.calls.map((c) => `startRecording ${c.join(" ")}`),
      ...commands().filter((c) => c.startsWith("capture_")),
      ...toast.mock.calls.map(() => "toast"),
    ];
    expect(seen).toEqual(expected);
    expect(capture.pendingAction.value).toBeNull();
    expect(capture.isMonitorSelectorMode.value).toBe(false);
  });

  it("records the window picked, by its id, in video mode and captures it by id otherwise", async () => {
    const { video, capture, recording } = await routed();
    // Titles repeat (two terminals named "bash"): the id says which one was picked.
    const target = { id: "42", title: "Notes", app_name: "notes" };
    video.isVideoMode = true;
    capture.isWindowMode.value = true;
    await capture.onWindowCapture(target);
    expect(recording.startRecording).toHaveBeenCalledWith("window", "Notes", 42);
    expect(capture.isWindowMode.value).toBe(false);
    expect(commands()).not.toContain("capture_window 42");
  });

  it("keeps the window picker open with a toast when the window capture fails", async () => {
    const { capture, editor } = await routed();
    windowAnswer = () => {
      throw "window 0x2a is gone";
    };
    capture.isWindowMode.value = true;
    await capture.onWindowCapture({ id: "0x2a", title: "Notes", app_name: "notes" });
    expect(capture.isWindowMode.value).toBe(true);
    expect(editor.imageData).toBeNull();
    expect(useNotificationStore().notifications.map((n) => [n.message, n.type])).toEqual([
      ["Failed to capture window: window 0x2a is gone", "error"],
    ]);
  });
});

describe("a region capture", () => {
  async function frozen(monitors: MonitorInfo[], chosen?: MonitorInfo) {
    vi.useFakeTimers();
    monitorList = [...monitors];
    const parts = await routed();
    await parts.capture.fetchMonitors();
    const started = parts.capture.startRegionCapture(chosen);
    await settle();
    await started;
    return parts;
  }

  it("crops the frozen picture to the confirmed rectangle in screenshot mode", async () => {
    const { capture, editor } = await frozen(ONE);
    expect(capture.fullscreenScreenshot.value).toMatch(/^blob:/);
    bridge.emit("region-overlay-confirm", { x: 10, y: 20, width: 100, height: 50, dpr: 1 });
    await settle();
    expect(vi.mocked(cropImageToObjectUrl)).toHaveBeenCalledWith(
      capture.fullscreenScreenshot.value,
      { x: 10, y: 20, width: 100, height: 50 },
    );
    expect(editor.imageBlob?.size).toBe(100);
    expect(mainVisible).toBe(true);
  });

  it.each([
    // monitors, the monitor chosen, the area id recorded (or a toast)
    [ONE, undefined, "0:10,20,100,50"],
    [TWO, TWO[0], "0:10,20,100,50"],
    // No monitor given: the primary was frozen, and it is the second one listed.
    [TWO, undefined, "1:10,20,100,50"],
  ] as const)("records the area in video mode (%#)", async (monitors, chosen, expected) => {
    const { capture, video, recording } = await frozen(monitors, chosen);
    video.isVideoMode = true;
    await capture.onRegionConfirm({ x: 10, y: 20, width: 100, height: 50, dpr: 1 });
    expect(recording.startRecording.mock.calls).toEqual([["area", expected]]);
  });

  it("refuses to record the area of a monitor that is no longer listed", async () => {
    const { capture, video, recording } = await frozen(TWO, TWO[0]);
    monitorList = [TWO[1]!];
    await capture.fetchMonitors();
    video.isVideoMode = true;
    await capture.onRegionConfirm({ x: 10, y: 20, width: 100, height: 50, dpr: 1 });
    expect(recording.startRecording).not.toHaveBeenCalled();
    expect(useNotificationStore().notifications[0]?.message).toBe(
      "Failed to start recording: the monitor is no longer connected",
    );
  });

  it("ignores a confirm when no region capture is under way", async () => {
    const { capture } = await frozen(ONE);
    await capture.onRegionCancel();
    await capture.onRegionConfirm({ x: 0, y: 0, width: 50, height: 50, dpr: 1 });
    expect(vi.mocked(cropImageToObjectUrl)).not.toHaveBeenCalled();
  });
});

describe("one capture at a time", () => {
  it("ignores a request while one runs, on every way out of a flow", async () => {
    const { capture } = await routed();
    const first = deferred<Uint8Array>();
    captureAnswer = () => first.promise;
    vi.useFakeTimers();
    const running = capture.captureFullscreen();
    await vi.advanceTimersByTimeAsync(250);
    await capture.captureFullscreen(); // ignored at once
    await capture.startRegionCapture();
    first.reject("display went away");
    await running;
    const captures = () => commands().filter((c) => c.startsWith("capture_fullscreen")).length;
    expect(captures()).toBe(1);
    // The failed flow let go of the guard.
    captureAnswer = () => new Uint8Array(PNG);
    const next = capture.captureFullscreen();
    await settle();
    await next;
    expect(captures()).toBe(2);
  });

  it("lets go of a region capture whose overlay could not be made", async () => {
    const { capture } = await routed();
    const create = vi.fn(() => {
      throw "no more windows";
    });
    bridge.remove();
    bridge = installBridge("main", {
      ...Object.fromEntries(
        ["plugin:event|emit", "plugin:window|set_focus"].map((c) => [c, () => null]),
      ),
      get_monitors: () => monitorList,
      capture_fullscreen: () => new Uint8Array(PNG),
      save_image: () => "/pictures/shot.png",
      copy_to_clipboard: () => null,
      "plugin:window|is_visible": () => mainVisible,
      "plugin:window|hide": () => ((mainVisible = false), null),
      "plugin:window|show": () => ((mainVisible = true), null),
      "plugin:window|get_all_windows": () => ["main"],
      "plugin:webview|create_webview_window": create,
    });
    vi.useFakeTimers();
    const region = capture.startRegionCapture();
    await settle();
    await region;
    expect(create).toHaveBeenCalledOnce();
    expect(mainVisible).toBe(true);
    const shot = capture.captureFullscreen();
    await settle();
    await shot;
    expect(commands().filter((c) => c.startsWith("capture_fullscreen"))).toHaveLength(2);
  });

  it("keeps the live object URLs bounded over twenty captures", async () => {
    const created = vi.mocked(URL.createObjectURL);
    created.mockClear();
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    monitorList = [...TWO];
    const { capture, editor } = await routed();
    await capture.fetchMonitors();
    vi.useFakeTimers();
    for (let i = 0; i < 20; i++) {
      const shot = capture.captureFullscreen(9);
      await settle();
      await shot;
      await capture.refreshMonitorPreviews();
      const region = capture.startRegionCapture(TWO[0]);
      await settle();
      await region;
      await capture.onRegionConfirm({ x: 1, y: 1, width: 40, height: 40, dpr: 1 });
      await settle();
    }
    // The picture in the editor, the frozen region picture and two previews.
    expect(created.mock.calls.length - revoked.mock.calls.length).toBeLessThanOrEqual(4);
    expect(editor.liveImageUrls()).toBe(1);
  });
});

describe("after a capture", () => {
  it.each([
    // automatic saving on, the folder text, the folder passed to save_image
    [false, "/data/shots", undefined],
    [true, "", undefined],
    [true, "/data/shots", "/data/shots"],
  ] as const)("saves the plain picture (switch %s, folder %j)", async (on, folder, expected) => {
    const settings = useSettingsStore();
    settings.autoSaveEnabled = on;
    settings.autoSaveScreenshotFolder = folder;
    const { capture } = await routed();
    await capture.autoSaveOriginal(new Uint8Array(PNG));
    const save = bridge.calls.find((c) => c.cmd === "save_image")!;
    expect(save.args.targetDir).toBe(expected);
  });

  it("copies the framed picture once the editor has painted it", async () => {
    const { capture, editor } = await routed();
    const unmount = editor.canvasMounted();
    const url = URL.createObjectURL(new Blob([new Uint8Array(PNG)]));
    capture.openCapture(url, new Blob([new Uint8Array(PNG)]), new Uint8Array(PNG));
    await vi.waitFor(() => expect(commands()).toContain("save_image"));
    expect(commands()).not.toContain("copy_to_clipboard");
    editor.markPainted(url);
    await vi.waitFor(() => expect(commands()).toContain("copy_to_clipboard"));
    unmount();
  });
});

describe("region arithmetic", () => {
  it.each([
    // rectangle, fallback ratio, the physical rectangle
    [{ x: 10, y: 20, width: 100, height: 50, dpr: 1 }, 2, { x: 10, y: 20, width: 100, height: 50 }],
    [{ x: 0.5, y: 1.5, width: 2.5, height: 3.49 }, 1, { x: 1, y: 2, width: 3, height: 3 }],
    [{ x: 101, y: 33, width: 11, height: 15 }, 1.5, { x: 152, y: 50, width: 17, height: 23 }],
    [{ x: 3, y: 3, width: 3, height: 3, dpr: 0 }, 0, { x: 3, y: 3, width: 3, height: 3 }],
  ])("scales %j by its own ratio or %s", (rect, fallback, expected) => {
    expect(scaleRegion(rect, fallback)).toEqual(expected);
  });

  it("writes the area id the recorder reads", () => {
    expect(areaTarget(1, { x: 0, y: 0, width: 640, height: 480 })).toBe("1:0,0,640,480");
  });
});
