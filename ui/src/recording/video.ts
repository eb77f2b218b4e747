import { useStorage, type RemovableRef } from "@vueuse/core";
import { defineStore } from "pinia";
import { computed, ref, type Ref, type WritableComputedRef } from "vue";
import { useNotificationStore, type NotificationType } from "../notifications/notification";
import { i18n } from "../i18n";
import { useSlicesView } from "../video-editor/videoEditor";
import { useSettingsStore } from "../settings/settings";
import type { AudioInputDevice, CameraInfo, CodecOption } from "../shell/commands";
import { listen } from "../shell/event";
import { currentWindowLabel } from "../shell/metadata";
import { minimizeMainForRecording, restoreMainWindow } from "../shell/mainWindow";
import { VideoRecorder } from "./recorder";
import type { RecordingSession } from "../shell/recordingSession";
import { useRecordingCountdown } from "./useRecordingCountdown";

export const VIDEO_MODE_KEY = "lumaquill-video-mode";

/** The local-storage keys of the recording options, shared by every window. */
export const VIDEO_OPTION_KEYS = {
  fps: "lumaquill-video-fps",
  mic: "lumaquill-video-mic",
  enableMic: "lumaquill-video-enable-mic",
  enableSys: "lumaquill-video-enable-sys",
  cursor: "lumaquill-video-cursor",
  webcam: "lumaquill-video-webcam",
  enableWebcam: "lumaquill-video-enable-webcam",
  codec: "lumaquill-video-codec",
} as const;

export const FPS_OPTIONS = [30, 60, 120] as const;
export const DEFAULT_FPS = 30;
export const SOFTWARE_CODEC: CodecOption = { id: "libx264", name: "CPU (libx264)" };
export const PREVIEW_RESTART_MS = 500;
const DROPPED_WARNING_MS = 8000;

/** A stored frame rate as one of the offered rates: the nearest, the default when unreadable. */
export function normaliseFps(value: number): number {
  if (!Number.isFinite(value)) return DEFAULT_FPS;
  const rounded = Math.round(value);
  let best: number = FPS_OPTIONS[0];
  for (const rate of FPS_OPTIONS) {
    if (Math.abs(rate - rounded) < Math.abs(best - rounded)) best = rate;
  }
  return best;
}

/** The encoder to use from those offered: the chosen one while offered, else the first hardware one. */
export function pickCodec(codecs: readonly CodecOption[], selected: string): string {
  if (codecs.length === 0 || codecs.some((c) => c.id === selected)) return selected;
  return (codecs[1] ?? codecs[0]!).id;
}

/** The microphone to use: the chosen one while listed, else the default, else the first. */
export function pickMic(
  devices: readonly AudioInputDevice[],
  selected: string | undefined,
): string | undefined {
  if (devices.length === 0) return selected;
  if (selected !== undefined && devices.some((d) => d.name === selected)) return selected;
  return (devices.find((d) => d.is_default) ?? devices[0]!).name;
}

export function pickWebcam(
  cameras: readonly CameraInfo[],
  selected: string | undefined,
): string | undefined {
  if (cameras.length === 0) return selected;
  if (selected !== undefined && cameras.some((c) => c.name === selected)) return selected;
  return cameras[0]!.name;
}

/** The core's text of a failure, as the user reads it after a toast's prefix. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const sync = { flush: "sync" } as const;

function persistedFlag(key: string, initial: boolean): RemovableRef<boolean> {
  return useStorage(key, initial, localStorage, {
    ...sync,
    serializer: { read: (v) => v === "true", write: String },
  });
}

// An option that may be unset: unset removes its key, and a missing key stays missing.
function persistedName(key: string): WritableComputedRef<string | undefined> {
  const stored = useStorage<string | null>(key, null, localStorage, {
    ...sync,
    serializer: { read: (v) => v, write: (v) => v ?? "" },
  });
  return computed({
    get: () => stored.value ?? undefined,
    set: (name) => {
      stored.value = name ?? null;
    },
  });
}

interface PendingStart {
  promise: Promise<void>;
  settled: boolean;
}

// The recording state and options of this window, and the recording flow of the main window.
export const useVideoStore = defineStore("video", () => {
  const recorder = VideoRecorder.getInstance();
  const notifications = useNotificationStore();
  const settings = useSettingsStore();
  const countdown = useRecordingCountdown();
  const videoEditor = useSlicesView<"project">();
  const { isCountingDown, countdownValue, isPreparing, recordingDuration } = countdown;

  /** True in video mode, false in screenshot mode; remembered across starts. */
  const isVideoMode = persistedFlag(VIDEO_MODE_KEY, false);
  const isRecording = ref(false);
  const isPaused = ref(false);
  /** A stop was asked for and the core has not finished the files yet. */
  const isStopping = ref(false);

  const selectedFps = useStorage(VIDEO_OPTION_KEYS.fps, DEFAULT_FPS, localStorage, {
    ...sync,
    serializer: { read: (v) => normaliseFps(Number.parseFloat(v)), write: String },
  });
  const audioDevices = ref<AudioInputDevice[]>([]);
  const selectedMic = persistedName(VIDEO_OPTION_KEYS.mic);
  const enableMic = persistedFlag(VIDEO_OPTION_KEYS.enableMic, true);
  const enableSys = persistedFlag(VIDEO_OPTION_KEYS.enableSys, true);
  // Off unless asked for: the editor draws its own smoothed cursor from the tracking file, and
  // one drawn into the pixels too would make two in every exported frame.
  const captureCursor = persistedFlag(VIDEO_OPTION_KEYS.cursor, false);
  const micLevel = ref(0);
  const micAvailable = computed(() => audioDevices.value.length > 0);
  const micOn = computed(() => enableMic.value && micAvailable.value);
  const webcamDevices = ref<CameraInfo[]>([]);
  const webcamAvailable = computed(() => webcamDevices.value.length > 0);
  const selectedWebcam = persistedName(VIDEO_OPTION_KEYS.webcam);
  const enableWebcam = persistedFlag(VIDEO_OPTION_KEYS.enableWebcam, false);
  const selectedCodec = useStorage(VIDEO_OPTION_KEYS.codec, SOFTWARE_CODEC.id, localStorage, {
    ...sync,
    serializer: { read: (v) => v, write: (v) => v },
  });
  const availableCodecs = ref<CodecOption[]>([SOFTWARE_CODEC]);

  let pendingStart: PendingStart | null = null;
  // Each start takes the next number; a flow whose number is no longer current does nothing,
  // so a cancelled start cannot minimise the window for, or confirm, a later one.
  let flow = 0;
  let stopInFlight: Promise<void> | null = null;

  function toast(key: string, error?: unknown, type: NotificationType = "error"): void {
    const text = i18n.global.t(key);
    notifications.add(error === undefined ? text : text + errorText(error), type);
  }

  function startPreview(): void {
    recorder
      .startAudioPreview(selectedMic.value)
      .catch((error: unknown) => console.error("Failed to start audio preview:", error));
  }

  function stopPreview(): void {
    recorder
      .stopAudioPreview()
      .catch((error: unknown) => console.error("Failed to stop audio preview:", error));
  }

  recorder.onStatusChange(({ status }) => {
    if (status === "recording") {
      isRecording.value = true;
    } else if (status === "stopped") {
      isRecording.value = false;
      isPaused.value = false;
      countdown.stopTimer();
    }
  });
  // The core has already ended the session: reset, bring the window back, say what failed.
  recorder.onError(({ error }) => {
    flow += 1;
    pendingStart = null;
    isRecording.value = false;
    isPaused.value = false;
    isStopping.value = false;
    countdown.cancelCountdown();
    countdown.stopTimer();
    void restoreMainWindow();
    toast("editor.video_errors.recording_error", error);
  });
  recorder.onAudioError(({ role }) =>
    toast(
      role === "mic"
        ? "editor.video_errors.audio_mic_failed"
        : "editor.video_errors.audio_sys_failed",
    ),
  );
  recorder.onWebcamError(({ continues }) =>
    continues
      ? toast("editor.video_errors.webcam_frames_skipped", undefined, "warning")
      : toast("editor.video_errors.webcam_failed"),
  );
  recorder.onMicLevel((level) => {
    micLevel.value = Number.isFinite(level) ? level : 0;
  });

  // A recording that lost frames says so once, with what to change, in the window that drives it.
  // One whose screen video could not be kept (its error came first, briefly) says which files were,
  // until closed, so that the files can be found.
  if (currentWindowLabel() === "main") {
    listen<RecordingSession>("video-session-ready", ({ payload }) => {
      if (payload.videoPath === "") {
        const kept = [payload.audioSystemPath, payload.audioMicPath, payload.webcamPath].filter(
          (path) => typeof path === "string" && path !== "",
        );
        notifications.add(
          kept.length > 0
            ? i18n.global.t("editor.video_errors.files_kept", { paths: kept.join(", ") })
            : i18n.global.t("editor.video_errors.nothing_kept"),
          "warning",
          0,
        );
        return;
      }
      const dropped = payload.droppedFrames ?? 0;
      if (dropped > 0) {
        notifications.add(
          i18n.global.t("editor.video_errors.dropped_frames_of", {
            count: dropped,
            total: Math.max(payload.frames ?? 0, dropped),
          }),
          "warning",
          DROPPED_WARNING_MS,
        );
      }
    }).catch((error: unknown) => console.error("Failed to listen for finished recordings:", error));
  }

  /** `windowId` names a window a picker chose; `id` is then its title. */
  async function startRecording(target: string, id?: string, windowId?: number): Promise<void> {
    // A recording being stopped is no obstacle: its stop is let finish first, below.
    if (isCountingDown.value || isPreparing.value || (isRecording.value && !isStopping.value)) {
      console.warn("A recording is already starting or running; the new start is ignored.");
      return;
    }
    const token = ++flow;
    const current = () => token === flow;
    const live = () => current() && isCountingDown.value;
    let pending: PendingStart | null = null;
    try {
      if (!(await videoEditor.confirmLeaveUnsaved()) || !current()) return;
      await recorder.stopAudioPreview();
      if (!current()) return;
      const folder =
        settings.autoSaveEnabled && settings.autoSaveVideoFolder !== ""
          ? settings.autoSaveVideoFolder
          : undefined;
      // A stop still writing the last recording's files is let finish first.
      const call = (stopInFlight ?? Promise.resolve()).then(() =>
        recorder.start(
          target,
          id,
          selectedFps.value,
          true,
          selectedMic.value,
          micOn.value,
          enableSys.value,
          captureCursor.value,
          selectedWebcam.value,
          enableWebcam.value && webcamAvailable.value,
          selectedCodec.value,
          folder,
          windowId,
        ),
      );
      const started: PendingStart = { promise: call, settled: false };
      call.then(
        () => (started.settled = true),
        () => (started.settled = true),
      );
      pending = started;
      pendingStart = started;

      await countdown.runCountdown();
      if (!live()) return;
      if (!started.settled) isPreparing.value = true;
      try {
        await call;
      } finally {
        if (current()) isPreparing.value = false;
        if (pendingStart === started) pendingStart = null;
      }
      if (!live()) return;
      await minimizeMainForRecording();
      if (!live()) return;
      await recorder.confirm();
      if (!current()) return;
      countdown.finishCountdown();
      isRecording.value = true;
      countdown.startTimer(0);
    } catch (error) {
      if (!current()) return;
      console.error("Failed to start recording:", error);
      if (pendingStart === pending) pendingStart = null;
      countdown.cancelCountdown();
      toast("editor.video_errors.start_failed", error);
    }
  }

  function stopRecording(): Promise<void> {
    if (stopInFlight) return stopInFlight;
    const counting = isCountingDown.value || isPreparing.value;
    flow += 1;
    isStopping.value = true;
    const run = (async () => {
      try {
        if (counting) {
          countdown.cancelCountdown();
          const start = pendingStart;
          if (start) {
            // The stop must not overtake the start it cancels.
            await start.promise.catch(() => {});
            if (pendingStart === start) pendingStart = null;
          }
        }
        await recorder.stop();
        if (isVideoMode.value && micOn.value) setTimeout(startPreview, PREVIEW_RESTART_MS);
      } catch (error) {
        console.error("Failed to stop recording:", error);
        toast("editor.video_errors.stop_failed", error);
      } finally {
        isStopping.value = false;
        stopInFlight = null;
      }
    })();
    stopInFlight = run;
    return run;
  }

  async function togglePause(): Promise<void> {
    try {
      if (isPaused.value) {
        await recorder.resume();
        isPaused.value = false;
        countdown.startTimer(recordingDuration.value);
      } else {
        await recorder.pause();
        isPaused.value = true;
        countdown.stopTimer();
      }
    } catch (error) {
      console.error("Failed to toggle pause:", error);
      toast("editor.video_errors.pause_failed", error);
    }
  }

  function toggleMode(): void {
    isVideoMode.value = !isVideoMode.value;
    if (isVideoMode.value) {
      if (micOn.value) startPreview();
    } else {
      stopPreview();
    }
  }

  async function toggleMic(on: boolean): Promise<void> {
    enableMic.value = on;
    if (isRecording.value) {
      await recorder.setMicMuted(!on);
    } else if (isVideoMode.value) {
      if (on && micAvailable.value) startPreview();
      else stopPreview();
    }
  }

  async function toggleSys(on: boolean): Promise<void> {
    enableSys.value = on;
    if (isRecording.value) await recorder.setSysMuted(!on);
  }

  async function setMicDevice(name: string): Promise<void> {
    selectedMic.value = name;
    if (isVideoMode.value && !isRecording.value && micOn.value) {
      try {
        await recorder.stopAudioPreview();
        await recorder.startAudioPreview(name);
      } catch (error) {
        console.error("Failed to restart audio preview:", error);
      }
    }
  }

  async function loadAudioDevices({ restartPreview = true } = {}): Promise<void> {
    try {
      const hadMic = micAvailable.value;
      audioDevices.value = await recorder.getAudioDevices();
      selectedMic.value = pickMic(audioDevices.value, selectedMic.value);
      if (isVideoMode.value && !isRecording.value && micOn.value && (restartPreview || !hadMic)) {
        startPreview();
      }
    } catch (error) {
      console.error("Failed to load audio devices:", error);
    }
  }

  async function loadWebcams(): Promise<void> {
    try {
      webcamDevices.value = await recorder.getWebcams();
      selectedWebcam.value = pickWebcam(webcamDevices.value, selectedWebcam.value);
    } catch (error) {
      console.error("Failed to load webcams:", error);
    }
  }

  async function loadCodecs(): Promise<void> {
    try {
      availableCodecs.value = await recorder.getAvailableCodecs();
      selectedCodec.value = pickCodec(availableCodecs.value, selectedCodec.value);
    } catch (error) {
      console.error("Failed to load codecs:", error);
    }
  }

  return {
    isVideoMode: isVideoMode as Ref<boolean>,
    isRecording,
    isPaused,
    isStopping,
    isCountingDown,
    countdownValue,
    isPreparing,
    recordingDuration,
    selectedFps: selectedFps as Ref<number>,
    audioDevices,
    selectedMic,
    enableMic: enableMic as Ref<boolean>,
    enableSys: enableSys as Ref<boolean>,
    captureCursor: captureCursor as Ref<boolean>,
    micLevel,
    micAvailable,
    micOn,
    webcamDevices,
    webcamAvailable,
    selectedWebcam,
    enableWebcam: enableWebcam as Ref<boolean>,
    selectedCodec: selectedCodec as Ref<string>,
    availableCodecs,
    startRecording,
    stopRecording,
    togglePause,
    toggleMode,
    toggleMic,
    toggleSys,
    setMicDevice,
    loadAudioDevices,
    loadWebcams,
    loadCodecs,
  };
});
