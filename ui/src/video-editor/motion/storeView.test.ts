import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { effectScope, type EffectScope } from "vue";
import { deferred, type Deferred } from "../../testing/deferred";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { fakeFrames } from "../../testing/fakeFrames";
import { useVideoEditorStore } from "../videoEditor";
import { createMotionEngine } from "./motionEngine";
import { editorStoreView } from "./storeView";

const recording = (name: string) => ({
  videoPath: `/v/${name}.mp4`,
  trackingPath: `/v/${name}.json`,
  fps: 30,
});
const A = recording("a");
const B = recording("b");
/** A tracking file with the cursor resting at (x, 0.5) of an 800 x 600 capture. */
const trackingAt = (x: number) => ({
  captureContext: { offsetX: 0, offsetY: 0, width: 800, height: 600 },
  events: [
    { type: "move", timestamp: 0, x: x * 800, y: 300 },
    { type: "move", timestamp: 60_000, x: x * 800, y: 300 },
  ],
});

let bridge: FakeBridge;
let tracking: Map<string, Deferred<unknown>>;
let scope: EffectScope;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setActivePinia(createPinia());
  tracking = new Map([A, B].map((r) => [r.trackingPath, deferred<unknown>()]));
  bridge = installBridge("main", {
    "plugin:fs|exists": () => true,
    get_video_info: () => ({ duration: 60, width: 1920, height: 1080, fps: 30 }),
    get_video_thumbnails: () => [],
    read_tracking_data: (args) => tracking.get(String(args.path))!.promise,
  });
  for (const level of ["info", "error", "debug", "warn"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  scope = effectScope();
});

afterEach(() => {
  scope.stop();
  bridge.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the motion engine on the editor's store", () => {
  it("draws no cursor of the session before while the new one's tracking is still being read", async () => {
    const editor = useVideoEditorStore();
    const frames = fakeFrames();
    const engine = scope.run(() => createMotionEngine(editorStoreView(editor), frames.source))!;

    await editor.loadSession(A);
    tracking.get(A.trackingPath)!.resolve(trackingAt(0.25));
    await vi.advanceTimersByTimeAsync(0);
    engine.updateCursorPositionAtTime(1);
    expect([engine.cursorVisible.value, engine.cursorX.value]).toEqual([true, 0.25]);

    await editor.loadSession(B);
    frames.frame(16);
    expect(editor.trackingEvents).toHaveLength(2);
    expect(engine.cursorVisible.value).toBe(false);

    tracking.get(B.trackingPath)!.resolve(trackingAt(0.75));
    await vi.advanceTimersByTimeAsync(0);
    engine.updateCursorPositionAtTime(1);
    expect([engine.cursorVisible.value, engine.cursorX.value]).toEqual([true, 0.75]);
  });

  it("keeps a session's events when a save moves its files, and a new opening's stay apart", async () => {
    const editor = useVideoEditorStore();
    const engine = scope.run(() =>
      createMotionEngine(editorStoreView(editor), fakeFrames().source),
    )!;
    const shown = () => {
      engine.updateCursorPositionAtTime(1);
      return engine.cursorVisible.value;
    };
    await editor.loadSession(A);
    tracking.get(A.trackingPath)!.resolve(trackingAt(0.25));
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toBe(true);

    // What a save does to the open session: its files now lie in the project folder.
    for (const folder of ["/p/Demo", "/p/Other"]) {
      editor.session = {
        ...editor.session!,
        videoPath: `${folder}/video.mp4`,
        trackingPath: `${folder}/tracking.json`,
      };
      expect(shown()).toBe(true);
    }

    await editor.loadSession(B);
    expect(shown()).toBe(false);
  });

  const restingAt = (x: number, y: number) => [
    { type: "move", timestamp: 0, x, y },
    { type: "move", timestamp: 60_000, x, y },
  ];
  it.each([
    {
      shape: "with the capture area",
      file: {
        captureContext: { offsetX: 0, offsetY: 0, width: 800, height: 600 },
        events: restingAt(400, 300),
      },
    },
    { shape: "without a capture area", file: { events: restingAt(960, 540) } },
    { shape: "of a bare event list", file: restingAt(960, 540) },
  ])("maps a tracking file $shape, else by the video's size", async ({ file }) => {
    const editor = useVideoEditorStore();
    const engine = scope.run(() =>
      createMotionEngine(editorStoreView(editor), fakeFrames().source),
    )!;
    await editor.loadSession(A);
    tracking.get(A.trackingPath)!.resolve(file);
    await vi.advanceTimersByTimeAsync(0);
    engine.updateCursorPositionAtTime(1);
    expect([engine.cursorX.value, engine.cursorY.value]).toEqual([0.5, 0.5]);
  });
});
