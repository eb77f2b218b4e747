import { defineStore } from "pinia";
import { ref, shallowRef } from "vue";
import { restoreMainWindow } from "../shell/mainWindow";
import type { RecordingSession } from "../shell/recordingSession";
import { listen, type UnlistenFn } from "../shell/event";
import type { VoClipData } from "../shell/commands";
import { useProjectFile } from "./useProjectFile";

/** A voice-over clip as the editor keeps it; the id is the editor's own. */
export interface VoClip extends VoClipData {
  id: string;
}

/** What a caller hands to `addVoClip`: the id, gain and fades fall back to their defaults. */
export type NewVoClip = Pick<VoClipData, "path" | "start" | "duration" | "inPoint"> &
  Partial<Pick<VoClip, "id" | "gain" | "crossIn" | "crossOut">>;

export function newVoClipId(nowMs = Date.now()): string {
  return `vo_${nowMs}_${Math.random().toString(36).substring(2, 7)}`;
}

/** By start, ties by id in string order. */
function compareVoClips(a: VoClip, b: VoClip): number {
  if (a.start !== b.start) return a.start - b.start;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

// The video editor's session. Opening finished recordings, projects and restoring the last
// session arrive with the video editor; until then no session is ever open. Playback and the
// voice-over clip list are the parts the voice-over control drives; there is no edit list yet,
// so timeline time is the preview element's own time.
export const useVideoEditorStore = defineStore("videoEditor", () => {
  const session = ref<RecordingSession | null>(null);
  const videoElement = shallowRef<HTMLVideoElement | null>(null);
  const currentTime = ref(0);
  const isPlaying = ref(false);
  const selectionRange = ref<{ start: number; end: number } | null>(null);
  const isVoRecording = ref(false);
  const voClips = ref<VoClip[]>([]);

  // Asked before a recording replaces the open project.
  const { confirmLeaveUnsaved } = useProjectFile();
  let unlistenReady: UnlistenFn | null = null;

  /**
   * From here on a finished recording brings the main window back; opening it in the editor
   * comes with the editor itself.
   */
  async function init(): Promise<void> {
    unlistenReady?.();
    unlistenReady = await listen<RecordingSession>("video-session-ready", () => {
      void restoreMainWindow();
    });
  }

  async function restoreLastSession(): Promise<void> {}

  function destroy(): void {
    unlistenReady?.();
    unlistenReady = null;
    session.value = null;
  }

  function setVideoElement(element: HTMLVideoElement | null): void {
    videoElement.value = element;
  }

  function play(): void {
    const element = videoElement.value;
    if (!element) {
      console.error("[VideoEditorStore] play() called but videoElement is null");
      return;
    }
    element.play().catch((error: unknown) => {
      // A pause that follows a play aborts it; that is not a failure.
      if (error instanceof DOMException && error.name === "AbortError") return;
      console.error("[VideoEditorStore] Play failed:", error);
    });
    isPlaying.value = true;
  }

  function pause(): void {
    const element = videoElement.value;
    if (!element) return;
    element.pause();
    isPlaying.value = false;
  }

  function seek(t: number): void {
    const element = videoElement.value;
    if (!element) {
      console.error("[VideoEditorStore] seek() called but videoElement is null");
      return;
    }
    // Until the element knows its length (NaN, or 0) any time from 0 on is taken.
    const length = element.duration > 0 ? element.duration : Infinity;
    currentTime.value = Math.min(Math.max(t, 0), length);
    element.currentTime = currentTime.value;
  }

  function setVoRecording(recording: boolean): void {
    isVoRecording.value = recording;
  }

  function addVoClip(clip: NewVoClip): VoClip {
    const stored: VoClip = {
      id: clip.id ?? newVoClipId(),
      path: clip.path,
      start: clip.start,
      duration: clip.duration,
      inPoint: clip.inPoint,
      gain: clip.gain ?? 1,
      crossIn: clip.crossIn ?? 0,
      crossOut: clip.crossOut ?? 0,
    };
    voClips.value = [...voClips.value, stored].sort(compareVoClips);
    return stored;
  }

  return {
    confirmLeaveUnsaved,
    session,
    videoElement,
    currentTime,
    isPlaying,
    selectionRange,
    isVoRecording,
    voClips,
    init,
    restoreLastSession,
    destroy,
    setVideoElement,
    play,
    pause,
    seek,
    setVoRecording,
    addVoClip,
  };
});
