import { defineStore } from "pinia";
import { computed, ref, shallowRef, watch } from "vue";
import { useLocalStorage } from "@vueuse/core";
import { restoreMainWindow } from "../shell/mainWindow";
import type { RecordingSession } from "../shell/recordingSession";
import { listen, type UnlistenFn } from "../shell/event";
import {
  getVideoInfo,
  getVideoThumbnails,
  readTrackingData,
  type VideoInfo,
  type VideoThumbnail,
} from "../shell/commands";
import { exists } from "../shell/fs";
import { convertMediaSrc } from "../shell/asset";
import { useNotificationStore } from "../notifications/notification";
import { i18n } from "../i18n";
import { useProjectOperations } from "./projectOperations";
import { createProjectFlows } from "./project/projectFlows";
import { baseName, joinPath } from "./project/projectPaths";
import { identityEditList, timelineLength, type EditSegment } from "./model/editList";
import type { VoClip } from "./model/voClips";
import {
  LAST_EDIT_KEY,
  LAST_SESSION_KEY,
  RESTORE_MARK_KEY,
  defaultZoomSettings,
  readLastEdit,
  readLastSession,
  readTracking,
  type CardRecord,
  type EditorSession,
  type LastSessionRecord,
  type OverlayRecord,
  type StoredEdit,
} from "./model/sessionRecords";
import { errorText, logDebug, logError, logFailure, logInfo } from "./editorLog";
import { defaultWebcamOverlay } from "./model/overlayRecords";
import type { EditorRefs } from "./editorRefs";
import { useEditOperations } from "./editOperations";
import { useOverlayOperations } from "./overlayOperations";
import { useZoomOperations } from "./zoomOperations";
import { useVoClipOperations } from "./voClipOperations";
import {
  readEditState,
  resetEditState,
  restoreEditState,
  type EditStateTable,
} from "./store/editState";
import { useMix } from "./store/mix";
import { usePlayback } from "./store/playback";
import { readStorage, removeStorage, writeStorage } from "./store/storage";
import { emptyMedia } from "../ui/mediaElements";

/** How long a fresh recording's files are given to settle before the editor reads them. */
const FRESH_FLUSH_MS = 1500;
/** A burst of edits writes the last-edit record once, this long after its last change. */
const LAST_EDIT_DELAY_MS = 600;
const THUMBNAIL_COUNT = 20;
const THUMBNAIL_WIDTH = 160;
/** As long as the recorder's own notice of frames it had no room for. */
const DROPPED_FRAMES_NOTICE_MS = 8000;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// The video editor's one store: the open session and its probed video, the playhead, the edit,
// the audio mix and what local storage keeps of them.
export const useVideoEditorStore = defineStore("videoEditor", () => {
  const session = ref<EditorSession | null>(null);
  const videoInfo = ref<VideoInfo | null>(null);
  const videoSrc = ref<string | null>(null);
  const isLoading = ref(false);
  const thumbnails = ref<VideoThumbnail[]>([]);
  const isLoadingThumbnails = ref(false);
  const isLoadingTracking = ref(false);
  // Tens of thousands of events: held without change tracking on their contents.
  const trackingEvents = shallowRef<unknown[]>([]);
  const editList = ref<EditSegment[]>([]);
  const overlays = ref<OverlayRecord[]>([]);
  const selectedOverlayId = ref<string | null>(null);
  const cards = ref<CardRecord[]>([]);
  const selectedCardId = ref<string | null>(null);
  const voClips = ref<VoClip[]>([]);
  const isVoRecording = ref(false);
  const voMixPath = ref<string | null>(null);
  const voMixVersion = ref(0);
  const cardMixPath = ref<string | null>(null);
  const cardMixVersion = ref(0);
  const captureCursor = ref(true);
  const captureKeys = ref(true);
  // Plain strings in storage, written back on each change and with the default when missing.
  const keyOverlayColor = useLocalStorage("lumaquill-key-overlay-color", "light");
  const keyOverlaySize = useLocalStorage("lumaquill-key-overlay-size", "medium");
  const keyOverlayPosition = useLocalStorage("lumaquill-key-overlay-position", "bottom-center");
  const projectDir = ref<string | null>(null);
  const projectManifest = ref<string | null>(null);
  const projectName = ref<string | null>(null);
  // Set by the timeline's export button; the page shows the export dialog while it is true.
  const exportDialogOpen = ref(false);
  /** True while a save, an open or a consolidation the user asked for runs. */
  const projectBusy = ref(false);

  // --- Derived values

  const sourceDuration = computed(() => videoInfo.value?.duration ?? 0);
  const duration = computed(() => {
    const length = timelineLength(editList.value);
    return length > 0 ? length : sourceDuration.value;
  });
  const trimHeadOutput = computed(() => {
    const first = editList.value[0];
    return first?.kind === "play" ? first.start : 0;
  });
  const trimTailOutput = computed(() => trimHeadOutput.value + timelineLength(editList.value));
  const fullExtentDuration = computed(() => {
    const list = editList.value;
    if (list.length === 0) return sourceDuration.value;
    const last = list[list.length - 1]!;
    const tail = last.kind === "play" ? Math.max(0, sourceDuration.value - last.end) : 0;
    return trimTailOutput.value + tail;
  });
  const fullExtentList = computed<EditSegment[]>(() => {
    const list = editList.value.map((segment) => ({ ...segment }));
    if (list.length === 0) return list;
    const first = list[0]!;
    if (first.kind === "play") first.start = 0;
    const last = list[list.length - 1]!;
    if (last.kind === "play") last.end = sourceDuration.value;
    return list;
  });
  const isFullRecording = computed(() => {
    const list = editList.value;
    const only = list[0];
    if (list.length !== 1 || only?.kind !== "play") return false;
    const speed = only.speed ?? 1;
    return (
      only.start < 0.001 &&
      speed === 1 &&
      (sourceDuration.value <= 0 || Math.abs(only.end - sourceDuration.value) < 0.05)
    );
  });
  const selectedOverlay = computed(
    () => overlays.value.find((o) => o.id === selectedOverlayId.value) ?? null,
  );
  const selectedCard = computed(
    () => cards.value.find((c) => c.id === selectedCardId.value) ?? null,
  );
  const hasProject = computed(() => projectDir.value !== null);

  const playback = usePlayback(editList, duration);
  const { isPlaying, currentTime, videoElement, toSourceTime } = playback;
  const mix = useMix(duration);
  const { musicTrackPath, musicOffset, musicDuration, webcamOffset } = mix.offered;

  // --- The open session's token: background results belong to the session that asked.

  let loadsStarted = 0;
  let openToken: number | null = null;

  /** Applies a background result only while its session is still the open one. */
  function forSession(token: number, what: string, apply: () => void): void {
    if (token === openToken && session.value !== null) {
      apply();
      return;
    }
    logDebug(`[VideoEditor] dropped the ${what} of a session that is no longer open`);
  }

  /** Which opening the open session is: the same through saves that move its files. */
  const sessionOpening = (): number | null => openToken;

  // --- Edit state, the saved mark and the last-edit record

  const { currentAudio, applyAudio } = mix;
  const { applyMixDefaults, setMusicTrack } = mix.offered;

  // Each member of the edit state once: what saving reads, what an opening leaves, what a stored
  // edit puts back.
  const editTable: EditStateTable = {
    editList: {
      slice: "edits",
      read: () => editList.value,
      reset: () => void (editList.value = []),
      // A stored edit without its list keeps the opening's whole recording.
      restore: (edit) => void (edit.editList && (editList.value = edit.editList)),
    },
    overlays: {
      slice: "overlays",
      read: () => overlays.value,
      reset: () => {
        overlays.value = [];
        selectedOverlayId.value = null;
      },
      restore: (edit) => {
        overlays.value = edit.overlays;
        selectedOverlayId.value = null;
      },
    },
    cards: {
      slice: "overlays",
      read: () => cards.value,
      reset: () => {
        cards.value = [];
        selectedCardId.value = null;
      },
      restore: (edit) => {
        cards.value = edit.cards;
        selectedCardId.value = null;
      },
    },
    zoomSettings: {
      slice: "zoom",
      read: () => session.value?.zoomSettings,
      // Held in the session record, which an opening starts at the defaults.
      reset: null,
      restore: (edit) => {
        if (edit.zoomSettings && session.value) {
          session.value = { ...session.value, zoomSettings: edit.zoomSettings };
        }
      },
    },
    audio: {
      slice: "mix",
      read: currentAudio,
      reset: () => {
        musicOffset.value = 0;
        applyMixDefaults();
      },
      restore: (edit) => applyAudio(edit.audio),
    },
    voClips: {
      slice: "voiceOver",
      read: () => voClips.value,
      reset: () => void (voClips.value = []),
      restore: (edit) => void (voClips.value = edit.voClips),
    },
    webcamOffset: {
      slice: "mix",
      read: () => webcamOffset.value,
      reset: () => void (webcamOffset.value = 0),
      restore: (edit) => void (webcamOffset.value = edit.webcamOffset),
    },
    motion: {
      slice: "motion",
      read: () => ({ captureCursor: captureCursor.value, captureKeys: captureKeys.value }),
      reset: null,
      restore: (edit) => {
        captureCursor.value = edit.motion.captureCursor;
        captureKeys.value = edit.motion.captureKeys;
      },
    },
    keyOverlay: {
      slice: "motion",
      read: () => ({
        color: keyOverlayColor.value,
        size: keyOverlaySize.value,
        position: keyOverlayPosition.value,
      }),
      // The user's choice, kept in local storage across sessions.
      reset: null,
      restore: ({ keyOverlay }) => {
        if (keyOverlay.color !== undefined) keyOverlayColor.value = keyOverlay.color;
        if (keyOverlay.size !== undefined) keyOverlaySize.value = keyOverlay.size;
        if (keyOverlay.position !== undefined) keyOverlayPosition.value = keyOverlay.position;
      },
    },
    musicPath: {
      slice: "mix",
      read: () => musicTrackPath.value,
      reset: () => setMusicTrack(null),
      // The offset is the audio member's.
      restore: (edit) => {
        if (!edit.musicPath) return;
        musicTrackPath.value = edit.musicPath;
        musicDuration.value = 0;
      },
    },
  };

  const editState = () => readEditState(editTable);
  const editStateText = () => JSON.stringify(editState());

  let savedText: string | null = null;

  function markSaved(): void {
    savedText = session.value ? editStateText() : null;
  }

  function hasUnsavedChanges(): boolean {
    if (!session.value || savedText === null) return false;
    return editStateText() !== savedText;
  }

  function persistLastEdit(): void {
    const open = session.value;
    if (!open || isLoading.value) return;
    writeStorage(LAST_EDIT_KEY, JSON.stringify({ videoPath: open.videoPath, edit: editState() }));
  }

  let lastEditTimer: ReturnType<typeof setTimeout> | null = null;
  // The text reads every member deeply, so any change of the edit restarts the wait.
  watch(editStateText, () => {
    if (!session.value) return;
    if (lastEditTimer !== null) clearTimeout(lastEditTimer);
    lastEditTimer = setTimeout(() => {
      lastEditTimer = null;
      persistLastEdit();
    }, LAST_EDIT_DELAY_MS);
  });

  // --- The last-session record

  function persistLastSession(): void {
    const open = session.value;
    if (!open) return;
    const record: LastSessionRecord = {
      videoPath: open.videoPath,
      audioSystemPath: open.audioSystemPath ?? "",
      audioMicPath: open.audioMicPath ?? "",
      trackingPath: open.trackingPath ?? "",
      webcamPath: open.webcamPath ?? "",
      fps: open.fps,
      projectDir: projectDir.value,
      projectManifest: projectManifest.value,
    };
    if ((open.droppedFrames ?? 0) > 0) record.droppedFrames = open.droppedFrames;
    writeStorage(LAST_SESSION_KEY, JSON.stringify(record));
  }

  function clearPersistedSession(): void {
    removeStorage(LAST_SESSION_KEY);
    removeStorage(LAST_EDIT_KEY);
  }

  // --- Opening and closing

  function releaseVideoSrc(): void {
    if (videoSrc.value?.startsWith("blob:")) URL.revokeObjectURL(videoSrc.value);
  }

  /** The URL the `<video>` plays the video from, or "" when the file cannot be loaded. */
  async function videoUrl(videoPath: string): Promise<string> {
    try {
      if (!(await exists(videoPath))) throw new Error("Video file not found");
      return convertMediaSrc(videoPath);
    } catch (error) {
      logError(`Failed to load video file: ${errorText(error)}`);
      return "";
    }
  }

  /** What a session starts with, and what closing one leaves. */
  function resetEdit(): void {
    resetEditState(editTable);
    isPlaying.value = false;
    currentTime.value = 0;
    projectDir.value = null;
    projectManifest.value = null;
    projectName.value = null;
    isVoRecording.value = false;
    voMixPath.value = null;
    voMixVersion.value = 0;
    cardMixPath.value = null;
    cardMixVersion.value = 0;
  }

  /** A webcam file that is gone takes its path and every webcam overlay with it. */
  async function checkWebcamFile(token: number): Promise<void> {
    const path = session.value?.webcamPath;
    let present = false;
    if (path) {
      try {
        present = await exists(path);
      } catch {
        present = true; // a test that fails proves nothing
      }
    }
    if (present) return;
    forSession(token, "webcam check", () => {
      const open = session.value!;
      if (open.webcamPath) {
        logError(`[Webcam] recording missing, dropping PiP: ${open.webcamPath}`);
        const { webcamPath: _dropped, ...rest } = open;
        session.value = rest as EditorSession;
      }
      overlays.value = overlays.value.filter((o) => o.type !== "webcam");
    });
  }

  function ensureWebcamOverlay(): void {
    if (!session.value?.webcamPath || overlays.value.some((o) => o.type === "webcam")) return;
    overlays.value = [...overlays.value, defaultWebcamOverlay(videoInfo.value)];
  }

  async function loadThumbnails(token: number, videoPath: string): Promise<void> {
    isLoadingThumbnails.value = true;
    let result: VideoThumbnail[] = [];
    try {
      result = await getVideoThumbnails(videoPath, THUMBNAIL_COUNT, THUMBNAIL_WIDTH);
    } catch (error) {
      forSession(token, "thumbnail failure", () =>
        logError(`Failed to load thumbnails: ${errorText(error)}`),
      );
    }
    forSession(token, "thumbnails", () => {
      thumbnails.value = result;
      isLoadingThumbnails.value = false;
    });
  }

  async function loadTrackingData(token: number, trackingPath: string | undefined): Promise<void> {
    if (!trackingPath) {
      trackingEvents.value = [];
      return;
    }
    isLoadingTracking.value = true;
    let read: ReturnType<typeof readTracking> = null;
    let failure: unknown = "the tracking file holds no event list";
    try {
      read = readTracking(await readTrackingData(trackingPath));
    } catch (error) {
      failure = error;
    }
    forSession(token, "tracking data", () => {
      isLoadingTracking.value = false;
      if (!read) {
        logError(`Failed to load tracking data: ${errorText(failure)}`);
        trackingEvents.value = [];
        return;
      }
      trackingEvents.value = read.events;
      const n = read.events.length;
      const c = read.context;
      if (read.legacy) {
        logInfo(`Loaded ${n} tracking events (legacy format)`);
      } else if (c) {
        session.value = {
          ...session.value!,
          captureOffsetX: c.offsetX,
          captureOffsetY: c.offsetY,
          captureWidth: c.width,
          captureHeight: c.height,
        };
        logInfo(
          `Loaded ${n} tracking events with capture context: offset=(${c.offsetX}, ${c.offsetY}), size=${c.width}x${c.height}`,
        );
      } else {
        logInfo(`Loaded ${n} tracking events (no capture context)`);
      }
    });
  }

  /**
   * Opens a session. The video is tested and probed before anything changes: a video that
   * cannot be probed rejects with the probe's error and leaves the store and the last-session
   * record as they were. A later open that starts before this one is ready wins.
   */
  async function loadSession(
    record: EditorSession | RecordingSession,
    options: { fresh?: boolean } = {},
  ): Promise<void> {
    const token = ++loadsStarted;
    const isLatest = () => token === loadsStarted;
    const opened: EditorSession = { ...record, zoomSettings: defaultZoomSettings() };
    if (!((opened.droppedFrames ?? 0) > 0)) delete opened.droppedFrames;

    const dropped = () =>
      logDebug(`[VideoEditor] dropped the opening of ${opened.videoPath}: another one followed`);
    isLoading.value = true;
    let src: string;
    let info: VideoInfo;
    try {
      if (options.fresh) {
        logInfo("[VideoEditor] Waiting 1.5s for file flush...");
        await wait(FRESH_FLUSH_MS);
        if (!isLatest()) return dropped();
      }
      src = await videoUrl(opened.videoPath);
      try {
        info = await getVideoInfo(opened.videoPath);
      } catch (error) {
        logError(`Failed to get video info: ${errorText(error)}`);
        throw error;
      }
    } finally {
      if (isLatest()) isLoading.value = false;
    }
    if (!isLatest()) return dropped();

    openToken = token;
    session.value = opened;
    releaseVideoSrc();
    videoSrc.value = src;
    resetEdit();
    videoInfo.value = info;
    logInfo(`Video info: ${info.width}x${info.height}, ${info.duration}s, ${info.fps}fps`);
    editList.value = identityEditList(info.duration);
    persistLastSession();

    await checkWebcamFile(token);
    if (token !== openToken) return;
    ensureWebcamOverlay();
    markSaved();
    // A session whose files were all read has opened whole: a restore need no longer be skipped.
    void Promise.all([
      loadThumbnails(token, opened.videoPath),
      loadTrackingData(token, opened.trackingPath),
    ]).then(() => {
      if (token === openToken) removeStorage(RESTORE_MARK_KEY);
    });
  }

  function closeSession(): void {
    loadsStarted++;
    openToken = null;
    savedText = null;
    if (session.value) releaseVideoSrc();
    session.value = null;
    videoInfo.value = null;
    videoSrc.value = null;
    resetEdit();
    thumbnails.value = [];
    trackingEvents.value = [];
    isLoadingThumbnails.value = false;
    isLoadingTracking.value = false;
    emptyMedia(videoElement.value);
    videoElement.value = null;
  }

  /**
   * Puts a stored edit over the session just opened; it counts as unsaved. Settles once the
   * webcam file is checked.
   */
  function applyEditState(edit: StoredEdit): Promise<void> {
    const token = openToken;
    restoreEditState(editTable, edit);
    return token !== null ? checkWebcamFile(token) : Promise.resolve();
  }

  /** At start-up: reopens the video of the last session, with its last edit when it has one. */
  async function restoreLastSession(): Promise<void> {
    if (session.value) return;
    const loadsBefore = loadsStarted;
    const stored = readStorage(LAST_SESSION_KEY);
    if (stored === null) return;
    const read = readLastSession(stored);
    if (read.kind === "corrupt") {
      clearPersistedSession();
      return;
    }
    const record = read.record;
    // A restore that did not finish may have taken the program down with it: the user opens it.
    if (readStorage(RESTORE_MARK_KEY) !== null) {
      logError(`[VideoEditor] restore skipped: the last one did not finish (${record.videoPath})`);
      useNotificationStore().add(i18n.global.t("video_editor.restore_skipped"), "warning", 0);
      return;
    }
    writeStorage(RESTORE_MARK_KEY, record.videoPath);
    try {
      await restoreRecord(record, loadsBefore);
    } finally {
      // Nothing left that reads a file of the record: a session that opened clears it itself.
      if (!session.value) removeStorage(RESTORE_MARK_KEY);
    }
  }

  /** The restore's opening: the project whole, else its video with the last edit. */
  async function restoreRecord(record: LastSessionRecord, loadsBefore: number): Promise<void> {
    if (record.projectDir && record.projectManifest) {
      // The project reopens whole; when it cannot, its video opens as a plain session.
      const manifest = joinPath(record.projectDir, record.projectManifest);
      try {
        if (await exists(manifest)) {
          logInfo("[VideoEditor] Restoring last project");
          await project.openProject(manifest);
          return;
        }
      } catch (error) {
        logError(`[VideoEditor] project restore failed, falling back: ${errorText(error)}`);
      }
      if (session.value) return;
      loadsBefore = loadsStarted;
    }
    let present: boolean;
    try {
      present = await exists(record.videoPath);
    } catch {
      return;
    }
    if (!present) {
      clearPersistedSession();
      return;
    }
    // A session opened meanwhile wins.
    if (session.value || loadsStarted !== loadsBefore) return;
    let edit: StoredEdit | null = null;
    try {
      edit = readLastEdit(readStorage(LAST_EDIT_KEY), record.videoPath, logError);
    } catch (error) {
      logError(`[VideoEditor] last edit refused: ${errorText(error)}`);
      useNotificationStore().add(
        i18n.global.t("video_editor.last_edit_refused", { reason: errorText(error) }),
        "warning",
        0,
      );
    }
    logInfo("[VideoEditor] Restoring last edited video");
    const { projectDir: _dir, projectManifest: _manifest, ...files } = record;
    const restoring = loadsStarted + 1;
    try {
      await loadSession(files);
    } catch (error) {
      logError(`[VideoEditor] restore failed: ${errorText(error)}`);
      return;
    }
    // Not over a session that replaced this one while it opened.
    if (openToken !== restoring) return;
    if (edit) void applyEditState(edit);
    // The stop's notice is long gone: the recording's gap is told again with the recording.
    const dropped = record.droppedFrames ?? 0;
    if (dropped > 0) {
      useNotificationStore().add(
        i18n.global.t("editor.video_errors.dropped_frames", { count: dropped }),
        "warning",
        DROPPED_FRAMES_NOTICE_MS,
      );
    }
  }

  // --- Playback

  function setVideoSrc(url: string): void {
    logInfo(`[VideoEditor] Manually set src: ${url}`);
    releaseVideoSrc();
    videoSrc.value = url;
  }

  // --- Edits, overlays, cards, zoom and voice-over

  const refs: EditorRefs = {
    session,
    videoInfo,
    editList,
    overlays,
    selectedOverlayId,
    cards,
    selectedCardId,
    voClips,
    rangeStart: playback.rangeStart,
    rangeEnd: playback.rangeEnd,
    currentTime,
    videoElement,
    duration,
    sourceDuration,
    selectionRange: playback.selectionRange,
    toSourceTime,
  };
  const zoomOperations = useZoomOperations(session);
  const overlayOperations = useOverlayOperations(refs);
  const voClipOperations = useVoClipOperations(refs, {
    isVoRecording,
    voMixPath,
    voMixVersion,
    cardMixPath,
    cardMixVersion,
    sessionToken: () => openToken,
    forSession,
  });
  const project = useProjectOperations(
    {
      session,
      videoInfo,
      cards,
      voClips,
      musicTrackPath,
      voMixPath,
      cardMixPath,
      projectDir,
      projectManifest,
      projectName,
    },
    {
      editState,
      loadSession: (record) => loadSession(record),
      applyEditState,
      refreshVoMix: () => voClipOperations.refreshVoMix(),
      persistLastSession,
      persistLastEdit,
      markSaved,
      readStorage,
      writeStorage,
    },
  );
  const flows = createProjectFlows({
    busy: projectBusy,
    hasSession: () => session.value !== null,
    hasUnsavedChanges,
    projectDir,
    projectManifest,
    projectName,
    saveProject: project.saveProject,
  });
  const editOperations = useEditOperations(refs, {
    zoomKeyframes: () => session.value?.zoomSettings?.keyframes ?? [],
    setZoomKeyframes: zoomOperations.setZoomKeyframes,
    selectCard: overlayOperations.selectCard,
  });

  // --- Finished recordings

  let listening: Promise<UnlistenFn> | null = null;
  let unlistenReady: UnlistenFn | null = null;

  /** From here on a finished recording brings the main window back and opens in the editor. */
  async function init(): Promise<void> {
    listening ??= listen<RecordingSession>("video-session-ready", ({ payload }) => {
      logInfo(`Video session ready: ${payload.videoPath}`);
      void restoreMainWindow();
      // A recording that kept only its sound has nothing to open; the recorder says what it kept.
      if (payload.videoPath === "") return;
      loadSession(payload, { fresh: true }).catch((error: unknown) => {
        logFailure("[VideoEditor] Failed to open the recording:", error);
        useNotificationStore().add(
          i18n.global.t("video_editor.recording_open_failed", {
            name: baseName(payload.videoPath),
            reason: errorText(error),
          }),
          "error",
        );
      });
    }).then(
      (unlisten) => (unlistenReady = unlisten),
      (error: unknown) => {
        listening = null;
        throw error;
      },
    );
    await listening;
  }

  function destroy(): void {
    const pending = listening;
    listening = null;
    if (unlistenReady) unlistenReady();
    else pending?.then((unlisten) => unlisten()).catch(() => {});
    unlistenReady = null;
    closeSession();
  }

  return {
    session,
    videoInfo,
    videoSrc,
    isLoading,
    thumbnails,
    isLoadingThumbnails,
    isLoadingTracking,
    trackingEvents,
    editList,
    overlays,
    selectedOverlayId,
    cards,
    selectedCardId,
    voClips,
    isVoRecording,
    voMixPath,
    voMixVersion,
    cardMixPath,
    cardMixVersion,
    captureCursor,
    captureKeys,
    keyOverlayColor,
    keyOverlaySize,
    keyOverlayPosition,
    projectDir,
    projectManifest,
    projectName,
    exportDialogOpen,
    projectBusy,
    duration,
    sourceDuration,
    trimHeadOutput,
    trimTailOutput,
    fullExtentDuration,
    fullExtentList,
    isFullRecording,
    selectedOverlay,
    selectedCard,
    hasProject,
    init,
    loadSession,
    sessionOpening,
    closeSession,
    destroy,
    restoreLastSession,
    clearPersistedSession,
    persistLastSession,
    markSaved,
    hasUnsavedChanges,
    setVideoSrc,
    ...playback,
    ...mix.offered,
    ...project,
    ...flows,
    ...voClipOperations,
    ...zoomOperations,
    ...overlayOperations,
    ...editOperations,
  };
});

type VideoEditorStore = ReturnType<typeof useVideoEditorStore>;
/** The store as the playback slice's members: for a caller that needs nothing else. */
export type PlaybackView = Pick<VideoEditorStore, keyof ReturnType<typeof usePlayback>>;
/** The store as the mix slice's members: for a caller that needs nothing else. */
export type MixView = Pick<VideoEditorStore, keyof ReturnType<typeof useMix>["offered"]>;
export const usePlaybackView = (): PlaybackView => useVideoEditorStore();
export const useMixView = (): MixView => useVideoEditorStore();
