import { getCurrentScope, onScopeDispose, watch } from "vue";
import {
  RECORD_CONTROLS_ACTION,
  RECORD_CONTROLS_STATE,
  type RecordControlsActionPayload,
  type RecordControlsState,
} from "../recording/controlsEvents";
import { useVideoStore } from "../recording/video";
import { emit, listen, type UnlistenFn } from "../shell/event";
import type { CaptureController } from "./useCapture";

// The main window's event router for the shortcut, capture-bar, region-overlay and
// record-controls events. So far it answers the recording's own events; the screenshot and
// region flows join with the capture controller.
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

  async function setup(): Promise<void> {
    // The monitor picker for several monitors comes with the capture flows; until then the
    // shortcut records the default screen.
    await on("shortcut-record-fullscreen", () => {
      video.isVideoMode = true;
      void capture.fetchMonitors().then(() => video.startRecording("screen"));
    });
    await on("shortcut-pause-recording", () => {
      if (video.isRecording) void video.togglePause();
    });
    await on("shortcut-stop-recording", () => {
      if (recordingOrCounting()) void video.stopRecording();
    });
    handles.push(
      watch(() => [video.recordingDuration, video.isPaused, video.isRecording], sendControlsState),
    );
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
  }

  function cleanup(): void {
    for (const handle of handles) handle();
    handles = [];
  }

  if (getCurrentScope()) onScopeDispose(cleanup);

  return { capture, setup, cleanup };
}

export type ShortcutEventRouter = ReturnType<typeof useShortcutEvents>;
