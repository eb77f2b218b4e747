import { getCurrentScope, onScopeDispose, watch } from "vue";
import {
  RECORD_CONTROLS_ACTION,
  RECORD_CONTROLS_STATE,
  type RecordControlsActionPayload,
  type RecordControlsState,
} from "../shell/recordControlsEvents";
import { useVideoStore } from "../recording/video";
import { emit, listen, type UnlistenFn } from "../shell/event";
import type { MonitorInfo, WindowInfo } from "../shell/commands";
import { getCurrentWindow } from "../shell/window";
import { logFailure, logNote } from "./captureLog";
import type { CaptureController, PendingAction, RegionRect } from "./useCapture";

// The main window's event router for the shortcut, capture-bar, region-overlay and
// record-controls events.
export function useShortcutEvents(capture: CaptureController) {
  const video = useVideoStore();
  let handles: UnlistenFn[] = [];

  const recordingOrCounting = () => video.isRecording || video.isCountingDown;

  function controlsState(): RecordControlsState {
    return {
      duration: video.recordingDuration,
      paused: video.isPaused,
      recording: video.isRecording,
    };
  }

  function sendControlsState(): void {
    emit(RECORD_CONTROLS_STATE, controlsState()).catch((error: unknown) =>
      console.error("Failed to send the recording state:", error),
    );
  }

  async function on<T>(event: string, handler: (payload: T) => void): Promise<void> {
    handles.push(await listen<T>(event, (e) => handler(e.payload)));
  }

  async function showMain(): Promise<void> {
    const main = getCurrentWindow();
    try {
      await main.show();
      await main.setFocus();
    } catch (error) {
      logFailure("Failed to show the main window:", error);
    }
  }

  // With several monitors the picker asks which one; with one the action runs at once.
  async function pickMonitorOr(action: PendingAction, single: () => Promise<void>) {
    if (capture.busy()) {
      logNote(`[Capture] ${action} ignored: a capture is under way`);
      return;
    }
    await capture.fetchMonitors();
    if (capture.monitors.value.length > 1) {
      capture.pendingAction.value = action;
      capture.isMonitorSelectorMode.value = true;
      await capture.refreshMonitorPreviews();
      await showMain();
    } else {
      await single();
    }
  }

  async function setup(): Promise<void> {
    await on("shortcut-fullscreen", () => {
      void pickMonitorOr("fullscreen", () => capture.captureFullscreen());
    });
    await on("shortcut-region", () => {
      void pickMonitorOr("region", () => capture.startRegionCapture());
    });
    await on("shortcut-window", () => {
      video.isVideoMode = false;
      capture.isWindowMode.value = true;
    });
    await on<{ monitorId?: number } | null>("capture-bar-fullscreen", (payload) => {
      void capture.captureFullscreen(payload?.monitorId ?? undefined);
    });
    await on<{ monitor?: MonitorInfo } | null>("capture-bar-region", (payload) => {
      void capture.startRegionCapture(payload?.monitor ?? undefined);
    });
    await on<{ window?: WindowInfo } | null>("capture-bar-window", (payload) => {
      video.isVideoMode = false;
      const target = payload?.window;
      if (target?.id) void capture.onWindowCapture(target);
      else capture.isWindowMode.value = true;
    });
    await on("shortcut-record-fullscreen", () => {
      video.isVideoMode = true;
      void pickMonitorOr("record_fullscreen", () => video.startRecording("screen"));
    });
    await on("shortcut-record-region", () => {
      video.isVideoMode = true;
      void pickMonitorOr("region", () => capture.startRegionCapture());
    });
    await on("shortcut-record-window", () => {
      video.isVideoMode = true;
      capture.isWindowMode.value = true;
    });
    await on("shortcut-pause-recording", () => {
      if (video.isRecording) void video.togglePause();
    });
    await on("shortcut-stop-recording", () => {
      if (recordingOrCounting()) void video.stopRecording();
    });
    await on<RecordControlsActionPayload>(RECORD_CONTROLS_ACTION, (payload) => {
      switch (payload?.action) {
        case "sync":
          sendControlsState();
          break;
        case "toggle-pause":
          if (video.isRecording) void video.togglePause();
          break;
        case "stop":
          if (recordingOrCounting()) void video.stopRecording();
          break;
      }
    });
    await on<RegionRect>("region-overlay-confirm", (rect) => void capture.onRegionConfirm(rect));
    await on("region-overlay-cancel", () => void capture.onRegionCancel());
    handles.push(
      watch(() => [video.recordingDuration, video.isPaused, video.isRecording], sendControlsState),
    );
  }

  function cleanup(): void {
    for (const handle of handles) handle();
    handles = [];
  }

  if (getCurrentScope()) onScopeDispose(cleanup);

  return { capture, setup, cleanup };
}

export type ShortcutEventRouter = ReturnType<typeof useShortcutEvents>;
