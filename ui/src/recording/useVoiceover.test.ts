import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useVideoEditorStore } from "../video-editor/videoEditor";
import { absoluteFolderOf, useVoiceover, voiceoverPath } from "./useVoiceover";
import { deferred, type Deferred } from "../testing/deferred";
import { useNotificationStore } from "../notifications/notification";
import { useSettingsStore } from "../settings/settings";

const recorder = vi.hoisted(() => ({
  startVoiceover: vi.fn<(deviceName?: string) => Promise<void>>(),
  stopVoiceover: vi.fn<(outPath: string) => Promise<number>>(),
}));
vi.mock("./recorder", () => ({ VideoRecorder: { getInstance: () => recorder } }));

const recordingStore = vi.hoisted(() => ({ selectedMic: undefined as string | undefined }));
vi.mock("./video", () => ({
  useVideoStore: () => recordingStore,
  errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
}));
vi.mock("../shell/path", () => ({
  resolveDirectory: (dir: string, path: string) => Promise.resolve(`/home/u/${dir}s/${path}`),
}));

type Voiceover = ReturnType<typeof useVoiceover>;

const VIDEO = "D:\\clips\\take1.mp4";
const VO_FILE = /^D:\\clips\\vo_\d+\.wav$/;

/** The preview element: only what the editor store touches. */
function fakeVideo() {
  return {
    duration: 60,
    currentTime: 0,
    play: vi.fn(() => Promise.resolve()),
    pause: vi.fn(),
    removeAttribute: vi.fn(),
    load: vi.fn(),
  };
}

let video: ReturnType<typeof fakeVideo>;
let errors: ReturnType<typeof vi.spyOn>;

function openEditor() {
  const editor = useVideoEditorStore();
  editor.session = {
    videoPath: VIDEO,
    audioSystemPath: "",
    audioMicPath: "",
    trackingPath: "",
    webcamPath: "",
    fps: 30,
  };
  editor.setVideoElement(video as unknown as HTMLVideoElement);
  return editor;
}

// Lets the promise continuations run; no time passes.
const settle = () => vi.advanceTimersByTimeAsync(0);
const throughCountdown = () => vi.advanceTimersByTimeAsync(3000);
/** Starts a voice-over and lets its countdown run out. */
async function startTake(vo: Voiceover) {
  const started = vo.toggle();
  await throughCountdown();
  await started;
}
async function nextFrame() {
  vi.advanceTimersToNextFrame();
  await settle();
}

/** The take was stopped into a file of its own, and nothing of it reached the editor. */
function expectTakeDropped(editor: ReturnType<typeof useVideoEditorStore>, vo: Voiceover) {
  expect(recorder.stopVoiceover.mock.calls).toEqual([[expect.stringMatching(VO_FILE)]]);
  expect([vo.state.value, editor.isVoRecording, editor.isPlaying]).toEqual(["idle", false, false]);
  expect(editor.voClips).toEqual([]);
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "requestAnimationFrame",
      "cancelAnimationFrame",
      "Date",
    ],
  });
  setActivePinia(createPinia());
  video = fakeVideo();
  recordingStore.selectedMic = undefined;
  recorder.startVoiceover.mockReset().mockResolvedValue(undefined);
  recorder.stopVoiceover.mockReset().mockResolvedValue(1);
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  // The control's state is shared by the page; leave it idle for the next test.
  useVoiceover().cancel();
  await settle();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("voiceoverPath", () => {
  it.each([
    { videoPath: "D:\\clips\\take1.mp4", path: "D:\\clips\\vo_1700000000123.wav" },
    { videoPath: "/home/u/a.mp4", path: "/home/u/vo_1700000000123.wav" },
    { videoPath: "/a.mp4", path: "/vo_1700000000123.wav" },
    // The last separator of either kind ends the folder; a backslash in it joins with one.
    { videoPath: "C:\\Users\\u/clips/a.mp4", path: "C:\\Users\\u/clips\\vo_1700000000123.wav" },
    { videoPath: "/srv/a\\b/c.mp4", path: "/srv/a\\b\\vo_1700000000123.wav" },
    // No absolute folder, which the core would refuse: the recordings folder.
    { videoPath: "take1.mp4", path: "/home/u/Videos/Lumaquill/vo_1700000000123.wav" },
    { videoPath: "clips/take1.mp4", path: "/home/u/Videos/Lumaquill/vo_1700000000123.wav" },
    { videoPath: "", path: "/home/u/Videos/Lumaquill/vo_1700000000123.wav" },
  ])("$videoPath → $path", ({ videoPath, path }) => {
    const folder = absoluteFolderOf(videoPath) ?? "/home/u/Videos/Lumaquill/";
    expect(voiceoverPath(folder, 1_700_000_000_123)).toBe(path);
  });
});

describe("useVoiceover take", () => {
  it.each([
    { recorded: 3.4, clip: 3.0 },
    { recorded: 2.5, clip: 2.5 },
  ])(
    "a 2.0–5.0 s range plays from 2.0 and stops itself at 5.0; $recorded s recorded gives a $clip s clip",
    async ({ recorded, clip }) => {
      const editor = openEditor();
      editor.selectionRange = { start: 2, end: 5 };
      recorder.stopVoiceover.mockResolvedValue(recorded);
      const vo = useVoiceover();

      void vo.toggle();
      expect([vo.state.value, vo.countdown.value]).toEqual(["countdown", 3]);
      await vi.advanceTimersByTimeAsync(2000);
      expect([vo.state.value, vo.countdown.value]).toEqual(["countdown", 1]);
      expect(recorder.startVoiceover).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1000);

      expect(vo.state.value).toBe("recording");
      expect(recorder.startVoiceover).toHaveBeenCalledOnce();
      expect([editor.currentTime, video.currentTime, editor.isPlaying]).toEqual([2, 2, true]);
      expect(editor.isVoRecording).toBe(true);

      editor.currentTime = 4.99;
      await nextFrame();
      expect(vo.state.value).toBe("recording");
      editor.currentTime = 5.0;
      await nextFrame();

      expect(vo.state.value).toBe("idle");
      expect(recorder.stopVoiceover.mock.calls).toEqual([[expect.stringMatching(VO_FILE)]]);
      const path = recorder.stopVoiceover.mock.lastCall?.[0];
      expect(editor.voClips).toEqual([
        {
          id: expect.stringMatching(/^vo_/),
          path,
          start: 2,
          duration: clip,
          inPoint: 0,
          gain: 1,
          crossIn: 0,
          crossOut: 0,
        },
      ]);
      expect([editor.isPlaying, editor.isVoRecording, editor.currentTime]).toEqual([
        false,
        false,
        2,
      ]);
    },
  );

  it("without a range starts at the playhead and runs until toggled; the clip is the recorded length", async () => {
    const editor = openEditor();
    editor.seek(10);
    recorder.stopVoiceover.mockResolvedValue(7.25);
    const vo = useVoiceover();

    await startTake(vo);
    expect(vo.state.value).toBe("recording");
    expect(video.currentTime).toBe(10);
    editor.currentTime = 400;
    for (let i = 0; i < 5; i++) await nextFrame();
    expect(vo.state.value).toBe("recording");

    await vo.toggle();
    await vo.stop();
    expect(recorder.stopVoiceover).toHaveBeenCalledOnce();
    expect(editor.voClips).toMatchObject([{ start: 10, duration: 7.25, crossIn: 0, crossOut: 0 }]);
    expect(editor.currentTime).toBe(10);
  });

  it.each([
    { name: "recorded 0.05 s", range: null, recorded: 0.05 },
    { name: "recorded 0 s", range: null, recorded: 0 },
    { name: "a 0.04 s range", range: { start: 2, end: 2.04 }, recorded: 1 },
    { name: "a failed stop", range: null, recorded: new Error("No voice-over recording") },
  ])("$name adds no clip; the take is stopped and the control idle", async (c) => {
    const editor = openEditor();
    editor.selectionRange = c.range;
    if (c.recorded instanceof Error) recorder.stopVoiceover.mockRejectedValue(c.recorded);
    else recorder.stopVoiceover.mockResolvedValue(c.recorded);
    const vo = useVoiceover();

    await startTake(vo);
    await vo.toggle();

    expectTakeDropped(editor, vo);
    if (c.recorded instanceof Error) {
      expect(errors).toHaveBeenCalledWith("[VoiceOver] stop failed", c.recorded);
      // Told, not only logged: the core has ended the take unsaved.
      expect(useNotificationStore().notifications.map((n) => [n.type, n.message])).toEqual([
        ["error", "The voice-over was not saved: No voice-over recording"],
      ]);
    }
  });

  // An existing clip from 4 to 6 s.
  it.each([
    { start: 5, recorded: 3, cross: 0.15 },
    { start: 3, recorded: 2, cross: 0.15 },
    { start: 4.5, recorded: 1, cross: 0.15 },
    { start: 2, recorded: 2, cross: 0 }, // ends where it starts
    { start: 6, recorded: 1, cross: 0 }, // starts where it ends
  ])("a take at $start s of $recorded s gets fades of $cross s", async (c) => {
    const editor = openEditor();
    editor.addVoClip({
      id: "vo_old",
      path: "D:\\clips\\vo_1.wav",
      start: 4,
      duration: 2,
      inPoint: 0,
    });
    editor.seek(c.start);
    recorder.stopVoiceover.mockResolvedValue(c.recorded);
    const vo = useVoiceover();

    await startTake(vo);
    await vo.toggle();

    const added = editor.voClips.find((clip) => clip.id !== "vo_old");
    expect(added).toMatchObject({ start: c.start, duration: c.recorded });
    expect([added?.crossIn, added?.crossOut]).toEqual([c.cross, c.cross]);
    expect(editor.voClips.find((clip) => clip.id === "vo_old")).toMatchObject({
      crossIn: 0,
      crossOut: 0,
    });
  });

  it.each([
    { selectedMic: "USB Mic", deviceName: "USB Mic" },
    { selectedMic: undefined, deviceName: undefined },
    { selectedMic: "", deviceName: undefined },
  ])("records from the selected microphone $selectedMic", async (c) => {
    openEditor();
    recordingStore.selectedMic = c.selectedMic;
    const vo = useVoiceover();
    await startTake(vo);
    expect(recorder.startVoiceover.mock.calls).toEqual([[c.deviceName]]);
  });

  // The core takes absolute paths only: a session whose video names no folder puts the take in
  // the recordings folder (it went to "./vo_<ms>.wav", refused every time).
  it.each([
    { autoSave: "", folder: /^\/home\/u\/Videos\/Lumaquill\/vo_\d+\.wav$/ },
    { autoSave: "/data/rec", folder: /^\/data\/rec\/vo_\d+\.wav$/ },
  ])("a video without a folder puts the take in $folder", async ({ autoSave, folder }) => {
    const editor = openEditor();
    editor.session = { ...editor.session!, videoPath: "" };
    const settings = useSettingsStore();
    settings.autoSaveEnabled = autoSave !== "";
    settings.autoSaveVideoFolder = autoSave;
    const vo = useVoiceover();
    await startTake(vo);
    await vo.toggle();
    expect(recorder.stopVoiceover.mock.calls).toEqual([[expect.stringMatching(folder)]]);
  });

  it("does nothing without an open session", async () => {
    const editor = useVideoEditorStore();
    const vo = useVoiceover();
    await vo.toggle();
    expect([vo.state.value, vo.countdown.value]).toEqual(["idle", 0]);
    expect(recorder.startVoiceover).not.toHaveBeenCalled();
    expect(editor.isVoRecording).toBe(false);
  });
});

describe("useVoiceover ended early", () => {
  it("a toggle during the countdown returns to idle at once: no capture, playback paused", async () => {
    const editor = openEditor();
    editor.play();
    const vo = useVoiceover();

    const started = vo.toggle();
    expect(editor.isPlaying).toBe(false);
    await vi.advanceTimersByTimeAsync(1500);
    await vo.toggle();
    await started;
    expect([vo.state.value, editor.isPlaying, editor.isVoRecording]).toEqual([
      "idle",
      false,
      false,
    ]);

    await vi.advanceTimersByTimeAsync(5000);
    expect(recorder.startVoiceover).not.toHaveBeenCalled();
    expect(recorder.stopVoiceover).not.toHaveBeenCalled();
    expect(vo.countdown.value).toBe(2);
    expect(video.play).toHaveBeenCalledOnce();
  });

  it.each([
    { how: "cancel", end: (vo: Voiceover) => vo.cancel() },
    { how: "toggle", end: (vo: Voiceover) => vo.toggle() },
    { how: "stop", end: (vo: Voiceover) => vo.stop() },
  ])(
    "a $how while the capture is starting stops the take it started and adds no clip",
    async ({ end }) => {
      const editor = openEditor();
      const starting = deferred<void>();
      recorder.startVoiceover.mockReturnValue(starting.promise);
      // The core's answer to that stop is not waited for; its failure must go nowhere.
      recorder.stopVoiceover.mockRejectedValue(new Error("disk full"));
      const vo = useVoiceover();

      const started = vo.toggle();
      await throughCountdown();
      expect(recorder.startVoiceover).toHaveBeenCalledOnce();
      await end(vo);
      expect(vo.state.value).toBe("idle");
      expect(recorder.stopVoiceover).not.toHaveBeenCalled();

      starting.resolve();
      await started;
      await settle();
      expectTakeDropped(editor, vo);
      expect(video.play).not.toHaveBeenCalled();
      expect(errors).not.toHaveBeenCalled();
    },
  );

  it.each([
    { outcome: "starts", stops: 1, end: (s: Deferred<void>) => s.resolve() },
    { outcome: "fails", stops: 0, end: (s: Deferred<void>) => s.reject(new Error("busy")) },
  ])(
    "a new voice-over begun while the cancelled one's capture was starting goes on alone (it $outcome)",
    async (c) => {
      const editor = openEditor();
      const starting = deferred<void>();
      recorder.startVoiceover.mockReturnValueOnce(starting.promise);
      const vo = useVoiceover();

      const first = vo.toggle();
      await throughCountdown();
      vo.cancel();
      const second = vo.toggle();
      c.end(starting);
      await first;
      await settle();

      expect(recorder.stopVoiceover).toHaveBeenCalledTimes(c.stops);
      expect([vo.state.value, vo.countdown.value, editor.isVoRecording]).toEqual([
        "countdown",
        3,
        false,
      ]);
      await vi.advanceTimersByTimeAsync(2999);
      expect(recorder.startVoiceover).toHaveBeenCalledOnce();
      await vi.advanceTimersByTimeAsync(1);
      await second;
      expect(recorder.startVoiceover).toHaveBeenCalledTimes(2);
      expect([vo.state.value, editor.isVoRecording]).toEqual(["recording", true]);
    },
  );

  it("a capture that fails to start returns to idle with the recording flag cleared", async () => {
    const editor = openEditor();
    const failure = new Error("No default input device found");
    recorder.startVoiceover.mockRejectedValue(failure);
    const flags = vi.spyOn(editor, "setVoRecording");
    const vo = useVoiceover();

    await startTake(vo);

    expect(vo.state.value).toBe("idle");
    expect(flags.mock.calls).toEqual([[true], [false]]);
    expect(editor.isVoRecording).toBe(false);
    expect(errors).toHaveBeenCalledWith("[VoiceOver] start failed", failure);
    expect([video.play.mock.calls.length, recorder.stopVoiceover.mock.calls.length]).toEqual([
      0, 0,
    ]);
  });

  it("a cancel while recording stops the take without a clip", async () => {
    const editor = openEditor();
    const vo = useVoiceover();
    await startTake(vo);

    vo.cancel();
    await settle();

    expectTakeDropped(editor, vo);
  });
});

describe("useVoiceover shared by several views", () => {
  it.each(["timeline", "preview"] as const)(
    "every view sees one state; after a cancel from another view a new count by the %s runs its three seconds",
    async (restarter) => {
      openEditor();
      const views = { timeline: useVoiceover(), preview: useVoiceover() };
      const { timeline, preview } = views;

      void timeline.toggle();
      await vi.advanceTimersByTimeAsync(1000);
      expect([preview.state.value, preview.countdown.value]).toEqual(["countdown", 2]);
      preview.cancel();
      expect(timeline.state.value).toBe("idle");

      void views[restarter].toggle();
      await vi.advanceTimersByTimeAsync(2500);
      expect([timeline.state.value, timeline.countdown.value]).toEqual(["countdown", 1]);
      expect(recorder.startVoiceover).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(500);
      expect(recorder.startVoiceover).toHaveBeenCalledOnce();
      expect(timeline.state.value).toBe("recording");
    },
  );

  it("only the view that started the take places its clip", async () => {
    const editor = openEditor();
    editor.seek(3);
    const timeline = useVoiceover();
    const preview = useVoiceover();

    await startTake(timeline);
    await preview.stop();

    expect(recorder.stopVoiceover).toHaveBeenCalledOnce();
    expect([timeline.state.value, editor.isVoRecording]).toEqual(["idle", false]);
    expect(editor.voClips).toEqual([]);
  });

  it("a voice-over begun while the last one's capture is stopping keeps the editor", async () => {
    const editor = openEditor();
    editor.seek(3);
    const stopping = deferred<number>();
    recorder.stopVoiceover.mockReturnValueOnce(stopping.promise);
    const vo = useVoiceover();

    await startTake(vo);
    const stopped = vo.toggle();
    editor.seek(20);
    void vo.toggle();
    stopping.resolve(4);
    await stopped;

    expect(editor.voClips).toMatchObject([{ start: 3, duration: 4 }]);
    expect([vo.state.value, editor.currentTime, editor.isVoRecording]).toEqual([
      "countdown",
      20,
      false,
    ]);
    await throughCountdown();
    expect([vo.state.value, video.currentTime]).toEqual(["recording", 20]);
  });
});
