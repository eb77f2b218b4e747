import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { nextTick } from "vue";
import { VideoRecorder } from "../recording/recorder";
import { useVideoStore } from "../recording/video";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useCapture } from "./useCapture";
import { useShortcutEvents } from "./useShortcutEvents";

let bridge: FakeBridge;

beforeEach(() => {
  localStorage.clear();
  VideoRecorder.resetForTests();
  setActivePinia(createPinia());
  bridge = installBridge("main", { "plugin:event|emit": () => null });
});

afterEach(() => bridge.remove());

async function routed() {
  const video = useVideoStore();
  const calls = {
    startRecording: vi.spyOn(video, "startRecording").mockResolvedValue(),
    togglePause: vi.spyOn(video, "togglePause").mockResolvedValue(),
    stopRecording: vi.spyOn(video, "stopRecording").mockResolvedValue(),
  };
  const router = useShortcutEvents(useCapture());
  await router.setup();
  return { video, calls, router };
}

const sentStates = () =>
  bridge.calls
    .filter((c) => c.cmd === "plugin:event|emit" && c.args.event === "record-controls-state")
    .map((c) => c.args.payload);

describe("the recording part of the event router", () => {
  it.each([
    // event, payload, recording, counting down, the store call expected
    ["shortcut-pause-recording", undefined, true, false, "togglePause"],
    ["shortcut-pause-recording", undefined, false, true, null],
    ["shortcut-stop-recording", undefined, false, true, "stopRecording"],
    ["shortcut-stop-recording", undefined, true, false, "stopRecording"],
    ["shortcut-stop-recording", undefined, false, false, null],
    ["record-controls-action", { action: "toggle-pause" }, true, false, "togglePause"],
    ["record-controls-action", { action: "toggle-pause" }, false, false, null],
    ["record-controls-action", { action: "stop" }, false, true, "stopRecording"],
    ["record-controls-action", { action: "stop" }, false, false, null],
    ["record-controls-action", { action: "close" }, true, false, null],
  ] as const)(
    "%s %j (recording %s, counting %s) calls %s",
    async (event, payload, rec, counting, expected) => {
      const { video, calls } = await routed();
      video.isRecording = rec;
      video.isCountingDown = counting;
      bridge.emit(event, payload);
      const made = Object.entries(calls)
        .filter(([, spy]) => spy.mock.calls.length > 0)
        .map(([name]) => name);
      expect(made).toEqual(expected ? [expected] : []);
    },
  );

  it("records the screen in video mode on the record shortcut", async () => {
    const { video, calls } = await routed();
    bridge.emit("shortcut-record-fullscreen", undefined);
    await vi.waitFor(() => expect(calls.startRecording).toHaveBeenCalledWith("screen"));
    expect(video.isVideoMode).toBe(true);
  });

  it("tells the pill every change and answers its sync, until cleaned up", async () => {
    const { video, router } = await routed();
    bridge.emit("record-controls-action", { action: "sync" });
    video.isRecording = true;
    await nextTick();
    video.recordingDuration = 4;
    video.isPaused = true;
    await nextTick();
    expect(sentStates()).toEqual([
      { duration: 0, paused: false, recording: false },
      { duration: 0, paused: false, recording: true },
      { duration: 4, paused: true, recording: true },
    ]);
    router.cleanup();
    video.isRecording = false;
    await nextTick();
    bridge.emit("record-controls-action", { action: "sync" });
    expect(sentStates()).toHaveLength(3);
  });
});
