import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../notifications/notification";
import { useSettingsStore } from "../settings/settings";
import { deferred, type Deferred as Settable } from "../testing/deferred";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { VideoRecorder } from "./recorder";
import { normaliseFps, pickCodec, pickMic, useVideoStore, VIDEO_OPTION_KEYS } from "./video";

let bridge: FakeBridge;
// What the next start_recording answers; undefined answers at once.
type Deferred = Settable<void>;
let startAnswers: Deferred[];
let stopAnswer: Deferred | null;
let windowState: { visible: boolean; minimized: boolean };

// The calls that matter to a recording flow, in order.
const RELEVANT =
  /^(start_recording|confirm_recording|stop_recording|pause_recording|resume_recording|set_(mic|sys)_muted|(start|stop)_audio_preview|plugin:window\|(minimize|unminimize|show|set_focus))$/;
const flowCalls = () =>
  bridge.calls.filter((c) => RELEVANT.test(c.cmd)).map((c) => c.cmd.replace("plugin:window|", ""));

async function makeStore() {
  const store = useVideoStore();
  await VideoRecorder.getInstance().ready;
  return store;
}

const toasts = () => useNotificationStore().notifications.map((n) => `${n.type}: ${n.message}`);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  VideoRecorder.resetForTests();
  setActivePinia(createPinia());
  startAnswers = [];
  stopAnswer = null;
  windowState = { visible: true, minimized: false };
  bridge = installBridge("main", {
    start_recording: () => startAnswers.shift()?.promise ?? null,
    confirm_recording: () => null,
    stop_recording: () => stopAnswer?.promise ?? null,
    pause_recording: () => null,
    resume_recording: () => null,
    set_mic_muted: () => null,
    set_sys_muted: () => null,
    start_audio_preview: () => null,
    stop_audio_preview: () => null,
    get_audio_devices: () => [],
    get_webcams: () => [],
    get_available_codecs: () => [{ id: "libx264", name: "CPU (libx264)" }],
    "plugin:window|is_visible": () => windowState.visible,
    "plugin:window|is_minimized": () => windowState.minimized,
    "plugin:window|minimize": () => {
      windowState.minimized = true;
      return null;
    },
    "plugin:window|unminimize": () => null,
    "plugin:window|show": () => null,
    "plugin:window|set_focus": () => null,
  });
});

afterEach(() => {
  bridge.remove();
  vi.useRealTimers();
});

describe("the start flow", () => {
  it("starts in warm-up, counts 3, 2, 1, minimises, confirms and times", async () => {
    const store = await makeStore();
    const settings = useSettingsStore();
    settings.autoSaveEnabled = true;
    settings.autoSaveVideoFolder = "/home/u/Videos/mine";
    const started = store.startRecording("area", "0:10,20,100,50");
    await vi.advanceTimersByTimeAsync(0);
    expect(flowCalls()).toEqual(["stop_audio_preview", "start_recording"]);
    expect(bridge.calls.find((c) => c.cmd === "start_recording")!.args).toEqual({
      target: "area",
      id: "0:10,20,100,50",
      fps: 30,
      warmup: true,
      enableMic: false, // no microphone listed
      enableSys: true,
      captureCursor: false, // the editor draws the tracked cursor
      enableWebcam: false,
      videoCodec: "libx264",
      videoOutputDir: "/home/u/Videos/mine",
    });
    const shown: number[] = [store.countdownValue];
    for (let i = 0; i < 2; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      shown.push(store.countdownValue);
    }
    expect(shown).toEqual([3, 2, 1]);
    expect(store.isCountingDown).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(flowCalls().slice(2)).toEqual(["minimize"]);
    await vi.advanceTimersByTimeAsync(250);
    await started;
    expect(flowCalls().slice(2)).toEqual(["minimize", "confirm_recording"]);
    expect([store.isCountingDown, store.isRecording, store.recordingDuration]).toEqual([
      false,
      true,
      0,
    ]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.recordingDuration).toBe(3);
  });

  it("shows the spinner while the core's start is late, then minimises and confirms", async () => {
    const store = await makeStore();
    const late = deferred<void>();
    startAnswers.push(late);
    const started = store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(3000);
    expect([store.isCountingDown, store.isPreparing]).toEqual([true, true]);
    expect(flowCalls()).not.toContain("minimize");
    late.resolve();
    await vi.advanceTimersByTimeAsync(250);
    await started;
    expect(store.isPreparing).toBe(false);
    expect(flowCalls().slice(-2)).toEqual(["minimize", "confirm_recording"]);
  });

  it("leaves an already minimised window alone and confirms without the wait", async () => {
    const store = await makeStore();
    windowState.minimized = true;
    const started = store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(3000);
    await started;
    expect(flowCalls()).toEqual(["stop_audio_preview", "start_recording", "confirm_recording"]);
  });

  it("shows a refused start only after the countdown, once", async () => {
    const store = await makeStore();
    const refused = deferred<void>();
    startAnswers.push(refused);
    const started = store.startRecording("screen");
    refused.reject("Already recording");
    await vi.advanceTimersByTimeAsync(2999);
    expect(toasts()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await started;
    expect(toasts()).toEqual(["error: Failed to start recording: Already recording"]);
    expect([store.isCountingDown, store.isPreparing]).toEqual([false, false]);
    expect(flowCalls()).not.toContain("confirm_recording");
  });

  it("stops during the countdown only after the start has answered; no minimise, no confirm", async () => {
    const store = await makeStore();
    const slow = deferred<void>();
    startAnswers.push(slow);
    const started = store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(1000);
    const stopped = store.stopRecording();
    expect(store.isCountingDown).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(flowCalls()).not.toContain("stop_recording");
    slow.resolve();
    await stopped;
    await vi.advanceTimersByTimeAsync(5000);
    await started;
    expect(flowCalls()).toEqual(["stop_audio_preview", "start_recording", "stop_recording"]);
  });

  it("keeps a cancelled start away from a new one within three seconds", async () => {
    const store = await makeStore();
    void store.startRecording("screen", "0");
    await vi.advanceTimersByTimeAsync(1500);
    await store.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    const second = store.startRecording("screen", "1");
    await vi.advanceTimersByTimeAsync(0);
    const values: number[] = [store.countdownValue];
    for (let i = 0; i < 2; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      values.push(store.countdownValue);
    }
    expect(values).toEqual([3, 2, 1]);
    expect(flowCalls()).not.toContain("confirm_recording");
    await vi.advanceTimersByTimeAsync(1250);
    await second;
    expect(flowCalls().filter((c) => c === "confirm_recording")).toHaveLength(1);
    expect(flowCalls().filter((c) => c === "minimize")).toHaveLength(1);
    const starts = bridge.calls.filter((c) => c.cmd === "start_recording").map((c) => c.args.id);
    expect(starts).toEqual(["0", "1"]);
    expect(store.isRecording).toBe(true);
  });

  it("names a picked window by its id, with its title beside it", async () => {
    const store = await makeStore();
    void store.startRecording("window", "bash", 4194311);
    await vi.advanceTimersByTimeAsync(0);
    const args = bridge.calls.find((c) => c.cmd === "start_recording")!.args;
    expect([args.target, args.id, args.windowId]).toEqual(["window", "bash", 4194311]);
  });

  it("ignores a second start while one is counting down", async () => {
    const store = await makeStore();
    void store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(500);
    await store.startRecording("window", "Editor");
    await vi.advanceTimersByTimeAsync(3000);
    expect(bridge.calls.filter((c) => c.cmd === "start_recording")).toHaveLength(1);
    expect(flowCalls().filter((c) => c === "confirm_recording")).toHaveLength(1);
  });

  it("starts again while the last recording is still being stopped, once that stop is done", async () => {
    const store = await makeStore();
    bridge.emit("video-status", { status: "recording", duration_sec: 0 });
    const finishing = deferred<void>();
    stopAnswer = finishing;
    const stopped = store.stopRecording();
    const started = store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.isCountingDown).toBe(true);
    expect(flowCalls().filter((c) => c === "start_recording")).toEqual([]);
    bridge.emit("video-status", { status: "stopped", duration_sec: 0 });
    finishing.resolve();
    await stopped;
    await vi.advanceTimersByTimeAsync(2250);
    await started;
    expect(flowCalls().slice(-3)).toEqual(["start_recording", "minimize", "confirm_recording"]);
  });

  it.each(["during the countdown", "during the recording"])(
    "a video error %s resets, restores the window and sends no stop",
    async (when) => {
      const store = await makeStore();
      const started = store.startRecording("screen");
      bridge.emit("video-status", { status: "recording", duration_sec: 0 });
      await vi.advanceTimersByTimeAsync(when === "during the countdown" ? 1000 : 3250);
      if (when === "during the recording") await started;
      bridge.emit("video-error", { error: "Capture lost the monitor" });
      expect(toasts()).toEqual(["error: Recording error: Capture lost the monitor"]);
      await vi.advanceTimersByTimeAsync(5000);
      await started;
      expect({
        recording: store.isRecording,
        paused: store.isPaused,
        counting: store.isCountingDown,
        preparing: store.isPreparing,
      }).toEqual({ recording: false, paused: false, counting: false, preparing: false });
      expect(flowCalls()).not.toContain("stop_recording");
      expect(flowCalls().slice(-2)).toEqual(["show", "set_focus"]);
      expect(flowCalls().filter((c) => c === "confirm_recording")).toHaveLength(
        when === "during the countdown" ? 0 : 1,
      );
      const duration = store.recordingDuration;
      await vi.advanceTimersByTimeAsync(2000);
      expect(store.recordingDuration).toBe(duration);
    },
  );
});

describe("a running recording", () => {
  async function recording() {
    const store = await makeStore();
    const started = store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(3250);
    await started;
    bridge.emit("video-status", { status: "recording", duration_sec: 0 });
    return store;
  }

  it("pauses the timer and resumes it from the paused value", async () => {
    const store = await recording();
    await vi.advanceTimersByTimeAsync(12000);
    await store.togglePause();
    await vi.advanceTimersByTimeAsync(5000);
    expect([store.isPaused, store.recordingDuration]).toEqual([true, 12]);
    await store.togglePause();
    await vi.advanceTimersByTimeAsync(1000);
    expect([store.isPaused, store.recordingDuration]).toEqual([false, 13]);
    expect(flowCalls().slice(-2)).toEqual(["pause_recording", "resume_recording"]);
  });

  it("keeps the flags when pausing fails and says why", async () => {
    const store = await recording();
    bridge.remove();
    bridge = installBridge("main", {
      pause_recording: () => {
        throw "Not recording";
      },
    });
    await store.togglePause();
    expect(store.isPaused).toBe(false);
    expect(toasts()).toEqual(["error: Failed to toggle pause: Not recording"]);
  });

  it.each([
    { op: "toggleSys", on: false, recording: true, sent: [["set_sys_muted", { muted: true }]] },
    { op: "toggleSys", on: false, recording: false, sent: [] },
    { op: "toggleMic", on: false, recording: true, sent: [["set_mic_muted", { muted: true }]] },
    { op: "toggleMic", on: true, recording: true, sent: [["set_mic_muted", { muted: false }]] },
  ] as const)(
    "$op($on) while recording=$recording sends $sent",
    async ({ op, on, recording: running, sent }) => {
      const store = running ? await recording() : await makeStore();
      bridge.calls.length = 0;
      await store[op](on);
      const muted = bridge.calls.filter((c) => /^set_(mic|sys)_muted$/.test(c.cmd));
      expect(muted.map((c) => [c.cmd, c.args])).toEqual(sent);
      expect(op === "toggleSys" ? store.enableSys : store.enableMic).toBe(on);
    },
  );

  it("marks the stop until the core has finished; a second stop sends nothing more", async () => {
    const store = await recording();
    const finishing = deferred<void>();
    stopAnswer = finishing;
    const stopped = store.stopRecording();
    expect(store.isStopping).toBe(true);
    void store.stopRecording();
    expect(bridge.calls.filter((c) => c.cmd === "stop_recording")).toHaveLength(1);
    finishing.resolve();
    await stopped;
    expect(store.isStopping).toBe(false);
    bridge.emit("video-status", { status: "stopped", duration_sec: 0 });
    expect([store.isRecording, store.isPaused]).toEqual([false, false]);
  });

  it("counts the next start down from 00:00, not from the last recording's time", async () => {
    const store = await recording();
    await vi.advanceTimersByTimeAsync(9000);
    await store.stopRecording();
    bridge.emit("video-status", { status: "stopped", duration_sec: 0 });
    expect(store.recordingDuration).toBe(9);
    void store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(0);
    expect([store.isCountingDown, store.recordingDuration]).toEqual([true, 0]);
  });

  it("restarts the level preview half a second after a stop in video mode with a mic", async () => {
    bridge.remove();
    bridge = installBridge("main", {
      get_audio_devices: () => [{ name: "Desk Mic", is_default: true, description: "Desk Mic" }],
      start_audio_preview: () => null,
      stop_audio_preview: () => null,
      stop_recording: () => null,
    });
    const store = await makeStore();
    store.isVideoMode = true;
    await store.loadAudioDevices({ restartPreview: false });
    bridge.calls.length = 0;
    await store.stopRecording();
    await vi.advanceTimersByTimeAsync(499);
    expect(bridge.calls.some((c) => c.cmd === "start_audio_preview")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const preview = bridge.calls.filter((c) => c.cmd === "start_audio_preview");
    expect(preview.map((c) => c.args)).toEqual([{ deviceName: "Desk Mic" }]);
  });

  it("tells a webcam that stopped from one that records on without some frames", async () => {
    await makeStore();
    bridge.emit("webcam-error", { error: "Webcam error: the camera stopped delivering frames" });
    bridge.emit("webcam-error", {
      error: "Webcam error: webcam frames of 32x48 are dropped; the file is 64x48",
      continues: true,
    });
    expect(toasts()).toEqual([
      "error: Webcam unavailable, recording without it.",
      "warning: The webcam sends frames of another size; they are left out and the webcam goes on recording.",
    ]);
  });

  it("warns once about dropped frames, with how many the recording had, when it arrives", async () => {
    const store = await makeStore();
    await vi.advanceTimersByTimeAsync(0);
    const session = { videoPath: "/v.mp4", fps: 30, droppedFrames: 42, frames: 900 };
    bridge.emit("video-session-ready", session);
    bridge.emit("video-session-ready", { ...session, droppedFrames: 0 });
    expect(store.isRecording).toBe(false);
    expect(toasts()).toEqual([
      "warning: 42 of 900 frames were dropped while recording. Try a lower frame rate or another encoder.",
    ]);
  });

  // A recording that failed with only its sound (or webcam file) kept comes with videoPath "".
  it.each([
    {
      kept: { audioSystemPath: "/r/audio_system.wav", audioMicPath: "/r/audio_mic.wav" },
      text: "The screen video of this recording could not be kept; these files were kept: /r/audio_system.wav, /r/audio_mic.wav.",
    },
    {
      kept: { audioMicPath: "/r/audio_mic.wav", webcamPath: "/r/webcam.mp4" },
      text: "The screen video of this recording could not be kept; these files were kept: /r/audio_mic.wav, /r/webcam.mp4.",
    },
    { kept: {}, text: "Nothing of this recording could be kept." },
  ])(
    "names what was kept of a recording without a video, until closed: $text",
    async ({ kept, text }) => {
      await makeStore();
      await vi.advanceTimersByTimeAsync(0);
      const before = bridge.calls.length;
      bridge.emit("video-session-ready", {
        videoPath: "",
        audioSystemPath: "",
        audioMicPath: "",
        trackingPath: "",
        webcamPath: "",
        fps: 30,
        droppedFrames: 3,
        ...kept,
      });
      await vi.advanceTimersByTimeAsync(60000);
      // The dropped frames belong to a video that is gone; nothing is asked of the empty path.
      expect(toasts()).toEqual([`warning: ${text}`]);
      expect(bridge.calls.slice(before)).toEqual([]);
    },
  );
});

describe("options", () => {
  it.each([
    ["29.97", 30],
    ["59.94", 60],
    ["45", 30],
    ["46", 60],
    ["500", 120],
    ["-3", 30],
    ["fast", 30],
    ["120", 120],
  ])("a stored frame rate %s reads back as %i", (stored, fps) => {
    localStorage.setItem(VIDEO_OPTION_KEYS.fps, stored);
    expect(useVideoStore().selectedFps).toBe(fps);
    expect(normaliseFps(Number.parseFloat(stored))).toBe(fps);
  });

  it("writes the defaults of missing keys as text and leaves unset names out", () => {
    useVideoStore();
    const stored = Object.fromEntries(
      Object.values(VIDEO_OPTION_KEYS).map((key) => [key, localStorage.getItem(key)]),
    );
    expect(stored).toEqual({
      "lumaquill-video-fps": "30",
      "lumaquill-video-mic": null,
      "lumaquill-video-enable-mic": "true",
      "lumaquill-video-enable-sys": "true",
      "lumaquill-video-cursor": "false",
      "lumaquill-video-webcam": null,
      "lumaquill-video-enable-webcam": "false",
      "lumaquill-video-codec": "libx264",
    });
  });

  it("reads stored options back as flags and names, and removes an unset name's key", () => {
    localStorage.setItem(VIDEO_OPTION_KEYS.enableSys, "false");
    localStorage.setItem(VIDEO_OPTION_KEYS.mic, "USB Mic");
    const store = useVideoStore();
    expect([store.enableSys, store.selectedMic]).toEqual([false, "USB Mic"]);
    store.selectedMic = undefined;
    expect(localStorage.getItem(VIDEO_OPTION_KEYS.mic)).toBeNull();
  });

  it("takes over a change another window makes", async () => {
    const store = useVideoStore();
    localStorage.setItem(VIDEO_OPTION_KEYS.cursor, "true");
    window.dispatchEvent(
      new StorageEvent("storage", {
        key: VIDEO_OPTION_KEYS.cursor,
        newValue: "true",
        storageArea: localStorage,
      }),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(store.captureCursor).toBe(true);
  });

  it.each([
    { codecs: ["libx264", "h264_nvenc"], stored: "h264_qsv", picked: "h264_nvenc" },
    { codecs: ["libx264", "h264_nvenc"], stored: "libx264", picked: "libx264" },
    { codecs: ["libx264"], stored: "h264_amf", picked: "libx264" },
  ])("encoders $codecs with $stored stored pick $picked", async ({ codecs, stored, picked }) => {
    const list = codecs.map((id) => ({ id, name: id }));
    expect(pickCodec(list, stored)).toBe(picked);
    localStorage.setItem(VIDEO_OPTION_KEYS.codec, stored);
    bridge.remove();
    bridge = installBridge("main", { get_available_codecs: () => list });
    const store = useVideoStore();
    await store.loadCodecs();
    expect(store.selectedCodec).toBe(picked);
  });

  it.each([
    {
      devices: [
        ["A", false],
        ["B", true],
      ],
      stored: "Gone",
      picked: "B",
    },
    {
      devices: [
        ["A", false],
        ["B", false],
      ],
      stored: "Gone",
      picked: "A",
    },
    {
      devices: [
        ["A", false],
        ["B", true],
      ],
      stored: "A",
      picked: "A",
    },
    { devices: [], stored: "Gone", picked: "Gone" },
  ] as const)(
    "microphones $devices with $stored stored pick $picked",
    ({ devices, stored, picked }) => {
      const list = devices.map(([name, is_default]) => ({ name, is_default, description: name }));
      expect(pickMic(list, stored)).toBe(picked);
    },
  );

  it("starts the webcam only when asked and a camera is listed", async () => {
    bridge.remove();
    bridge = installBridge("main", {
      get_webcams: () => [{ name: "Synthetic Camera", index: 0 }],
      start_recording: () => null,
      stop_audio_preview: () => null,
    });
    const store = useVideoStore();
    store.enableWebcam = true;
    await store.loadWebcams();
    expect(store.selectedWebcam).toBe("Synthetic Camera");
    void store.startRecording("screen");
    await vi.advanceTimersByTimeAsync(0);
    const args = bridge.calls.find((c) => c.cmd === "start_recording")!.args;
    expect([args.enableWebcam, args.webcamDevice]).toEqual([true, "Synthetic Camera"]);
    await store.stopRecording();
  });

  it("starts the level preview in video mode when the mic is on and stops it on leaving", async () => {
    bridge.remove();
    bridge = installBridge("main", {
      get_audio_devices: () => [{ name: "Desk Mic", is_default: true, description: "Desk Mic" }],
      start_audio_preview: () => null,
      stop_audio_preview: () => null,
    });
    const store = useVideoStore();
    await store.loadAudioDevices({ restartPreview: false });
    bridge.calls.length = 0;
    store.toggleMode();
    store.toggleMode();
    const preview = bridge.calls.filter((c) => /_audio_preview$/.test(c.cmd));
    expect(preview.map((c) => [c.cmd, c.args])).toEqual([
      ["start_audio_preview", { deviceName: "Desk Mic" }],
      ["stop_audio_preview", {}],
    ]);
  });

  it("follows the mic level", async () => {
    const store = await makeStore();
    bridge.emit("mic-level", { level: 0.2 });
    expect(store.micLevel).toBe(0.2);
    bridge.emit("mic-level", { level: null });
    expect(store.micLevel).toBe(0);
  });
});
