import { readonly, ref } from "vue";
import { i18n } from "../i18n";
import { useNotificationStore } from "../notifications/notification";
import { useSettingsStore } from "../settings/settings";
import { resolveDirectory } from "../shell/path";
import { useSlicesView } from "../video-editor/videoEditor";
import { placeTake, type TakePlace } from "../video-editor/model";
import { VideoRecorder } from "./recorder";
import { errorText, useVideoStore } from "./video";

export type VoiceoverState = "idle" | "countdown" | "recording";

const COUNTDOWN_FROM = 3;
const COUNTDOWN_STEP_MS = 1000;

/** Where a take is placed on the editor's timeline; no end when no range was selected. */
type Take = TakePlace;

// One control for the whole page, so every view shows the same state.
const state = ref<VoiceoverState>("idle");
const countdown = ref(0);
// The take under way. Code that resumes after an await compares it with its own take, so a
// take that was ended (and perhaps followed by a new one) in the meantime goes no further.
let activeTake: Take | null = null;

/** The folder of an absolute path; null when it names none (the core refuses relative ones). */
export function absoluteFolderOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  if (cut < 0) return null;
  const folder = path.slice(0, cut + 1);
  return folder.startsWith("/") || /^[A-Za-z]:[\\/]/.test(folder) ? folder : null;
}

/** The take's WAV file in `folder`, named after the time it is stopped. */
export function voiceoverPath(folder: string, nowMs: number): string {
  const separator = folder.includes("\\") ? "\\" : "/";
  return `${folder.replace(/[\\/]+$/, "")}${separator}vo_${nowMs}.wav`;
}

/** Where recordings go: the chosen folder when saving there, else the videos folder's own. */
async function recordingsFolder(): Promise<string> {
  const settings = useSettingsStore();
  if (settings.autoSaveEnabled && settings.autoSaveVideoFolder !== "") {
    return settings.autoSaveVideoFolder;
  }
  return resolveDirectory("Video", "Lumaquill");
}

/** Speaks a voice-over onto the open recording: a countdown, then the microphone over playback. */
export function useVoiceover() {
  const editor = useSlicesView<"session" | "playback" | "voiceOver">();
  const recordingStore = useVideoStore();

  // Held by the instance that started the take; only its stop places a clip.
  let take: Take | null = null;
  let ticker: ReturnType<typeof setInterval> | null = null;
  let frameRequest: number | null = null;
  let endCountdownWait: (() => void) | null = null;

  // Read through a call: the type checker would carry a narrowing from before an await past it.
  const stateNow = (): VoiceoverState => state.value;
  const isCurrent = (t: Take, expected: VoiceoverState) =>
    activeTake === t && stateNow() === expected;

  function cleanUp(): void {
    if (ticker !== null) {
      clearInterval(ticker);
      ticker = null;
    }
    if (frameRequest !== null) {
      cancelAnimationFrame(frameRequest);
      frameRequest = null;
    }
    const endWait = endCountdownWait;
    endCountdownWait = null;
    endWait?.();
  }

  function becomeIdle(): void {
    state.value = "idle";
    activeTake = null;
  }

  // Beside the video, else in the recordings folder.
  const newPath = async () =>
    voiceoverPath(
      absoluteFolderOf(editor.session?.videoPath ?? "") ?? (await recordingsFolder()),
      Date.now(),
    );

  // The core still writes the file; nothing uses it.
  function stopCaptureUnused(): void {
    newPath()
      .then((path) => VideoRecorder.getInstance().stopVoiceover(path))
      .catch(() => {});
  }

  function countDown(t: Take): Promise<void> {
    state.value = "countdown";
    countdown.value = COUNTDOWN_FROM;
    return new Promise((resolve) => {
      endCountdownWait = resolve;
      ticker = setInterval(() => {
        // Ended from another view: that view's clean-up could not reach this ticker.
        if (activeTake !== t) return cleanUp();
        countdown.value -= 1;
        if (countdown.value <= 0) cleanUp();
      }, COUNTDOWN_STEP_MS);
    });
  }

  function followPlayhead(t: Take): void {
    const onFrame = () => {
      frameRequest = null;
      if (!isCurrent(t, "recording")) return;
      if (t.end !== null && editor.currentTime >= t.end) {
        void stop();
        return;
      }
      frameRequest = requestAnimationFrame(onFrame);
    };
    frameRequest = requestAnimationFrame(onFrame);
  }

  async function start(): Promise<void> {
    if (state.value !== "idle" || !editor.session) return;
    // Handles left by a take of this instance that another view ended.
    cleanUp();
    const range = editor.selectionRange;
    const t: Take = range
      ? { start: range.start, end: range.end }
      : { start: editor.currentTime, end: null };
    take = t;
    activeTake = t;
    editor.pause();
    editor.seek(t.start);

    await countDown(t);
    if (!isCurrent(t, "countdown")) return;

    editor.setVoRecording(true);
    try {
      await VideoRecorder.getInstance().startVoiceover(recordingStore.selectedMic || undefined);
    } catch (error) {
      console.error("[VoiceOver] start failed", error);
      if (isCurrent(t, "countdown")) {
        editor.setVoRecording(false);
        becomeIdle();
      }
      return;
    }
    if (!isCurrent(t, "countdown")) {
      // Cancelled while the capture was starting: that capture must not run on unseen.
      stopCaptureUnused();
      return;
    }

    state.value = "recording";
    editor.seek(t.start);
    editor.play();
    followPlayhead(t);
  }

  async function stop(): Promise<void> {
    if (state.value === "countdown") {
      cancel();
      return;
    }
    if (state.value !== "recording") return;
    const placed = take !== null && take === activeTake ? take : null;
    cleanUp();
    editor.pause();
    becomeIdle();

    let path = "";
    let length = 0;
    try {
      path = await newPath();
      length = await VideoRecorder.getInstance().stopVoiceover(path);
    } catch (error) {
      // A refused stop has ended the take unsaved: the user is told it is lost, and why.
      console.error("[VoiceOver] stop failed", error);
      useNotificationStore().add(
        i18n.global.t("editor.video_errors.voiceover_stop_failed") + errorText(error),
        "error",
      );
    }
    // A voice-over started while the capture was stopping owns the editor from here on.
    if (stateNow() !== "recording") editor.setVoRecording(false);
    const clip = placed && placeTake(placed, path, length, editor.voClips);
    if (!clip) return;
    editor.addVoClip(clip);
    if (stateNow() === "idle") editor.seek(clip.start);
  }

  function cancel(): void {
    cleanUp();
    if (state.value === "recording") stopCaptureUnused();
    editor.setVoRecording(false);
    editor.pause();
    becomeIdle();
  }

  const toggle = (): Promise<void> => (state.value === "idle" ? start() : stop());

  return {
    state: readonly(state),
    countdown: readonly(countdown),
    start,
    stop,
    cancel,
    toggle,
  };
}
