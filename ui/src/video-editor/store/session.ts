// The session slice: the open recording (its record, probed video, URL, thumbnails, tracking
// events and the preview's picture of its first frame until the element draws one), which
// opening it is, the last-session record that reopens it at start-up, and the finished
// recordings that open themselves. What an opening does to the other slices is theirs,
// through the hooks the store hands in.
import { computed, ref, shallowRef } from "vue";
import { restoreMainWindow } from "../../shell/mainWindow";
import type { RecordingSession } from "../../shell/recordingSession";
import { listen, type UnlistenFn } from "../../shell/event";
import {
  getVideoInfo,
  getVideoThumbnails,
  readTrackingData,
  type VideoInfo,
  type VideoThumbnail,
} from "../../shell/commands";
import { exists } from "../../shell/fs";
import { convertMediaSrc } from "../../shell/asset";
import { useNotificationStore } from "../../notifications/notification";
import { i18n } from "../../i18n";
import { baseName, joinPath } from "../project/projectPaths";
import {
  LAST_EDIT_KEY,
  LAST_SESSION_KEY,
  RESTORE_MARK_KEY,
  defaultZoomSettings,
  readLastEdit,
  readLastSession,
  readTracking,
  type EditorSession,
  type LastSessionRecord,
  type StoredEdit,
} from "../model/sessionRecords";
import { errorText, logDebug, logError, logFailure, logInfo } from "../editorLog";
import { readStorage, removeStorage, writeStorage } from "./storage";

/** How long a fresh recording's files are given to settle before the editor reads them. */
const FRESH_FLUSH_MS = 1500;
const THUMBNAIL_COUNT = 20;
const THUMBNAIL_WIDTH = 160;
/** The widths the core makes a picture at; the first frame's is asked at the preview's width. */
const PICTURE_WIDTH_MIN = 16;
const PICTURE_WIDTH_MAX = 1920;
/** The first frame's width before the preview has said its own. */
const PICTURE_WIDTH_UNKNOWN = 1280;
/** As long as the recorder's own notice of frames it had no room for. */
const DROPPED_FRAMES_NOTICE_MS = 8000;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** What an opening and a closing do to the rest of the store. */
export interface SessionHooks {
  /** What a session starts with, and what closing one leaves. */
  resetEdit: () => void;
  /** The edit a video just probed starts from. */
  startEdit: (info: VideoInfo) => void;
  checkWebcamFile: (token: number) => Promise<void>;
  ensureWebcamOverlay: () => void;
  markSaved: () => void;
  forgetSaved: () => void;
  /** Puts a stored edit's members back. */
  restoreEdit: (edit: StoredEdit) => void;
  /** Empties and drops the preview's element. */
  releaseMedia: () => void;
  /** The project the session is saved in, for the last-session record. */
  projectPlace: () => { projectDir: string | null; projectManifest: string | null };
  openProject: (manifest: string) => Promise<void>;
}

export function useSession(hooks: SessionHooks) {
  const session = ref<EditorSession | null>(null);
  const videoInfo = ref<VideoInfo | null>(null);
  const videoSrc = ref<string | null>(null);
  const isLoading = ref(false);
  const thumbnails = ref<VideoThumbnail[]>([]);
  const isLoadingThumbnails = ref(false);
  const isLoadingTracking = ref(false);
  // Tens of thousands of events: held without change tracking on their contents.
  const trackingEvents = shallowRef<unknown[]>([]);
  // Set by the timeline's export button; the page shows the export dialog while it is true.
  const exportDialogOpen = ref(false);
  // The preview shows this picture of the video's first frame (an object URL) until its element
  // has drawn a frame itself: the engine's player takes seconds longer to start than FFmpeg
  // takes to make the picture.
  const firstPicture = ref<string | null>(null);
  // Whether the open session's element has drawn: a picture that comes after it is not shown.
  let previewDrawn = false;
  let previewWidth = PICTURE_WIDTH_UNKNOWN;

  const sourceDuration = computed(() => videoInfo.value?.duration ?? 0);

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

  // --- The last-session record

  function persistLastSession(): void {
    const open = session.value;
    if (!open) return;
    const { projectDir, projectManifest } = hooks.projectPlace();
    const record: LastSessionRecord = {
      videoPath: open.videoPath,
      audioSystemPath: open.audioSystemPath ?? "",
      audioMicPath: open.audioMicPath ?? "",
      trackingPath: open.trackingPath ?? "",
      webcamPath: open.webcamPath ?? "",
      fps: open.fps,
      projectDir,
      projectManifest,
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

  function releaseFirstPicture(): void {
    if (firstPicture.value !== null) URL.revokeObjectURL(firstPicture.value);
    firstPicture.value = null;
  }

  /** The preview's element has drawn a frame of the open session: its own picture takes over. */
  function previewFrameDrawn(): void {
    previewDrawn = true;
    releaseFirstPicture();
  }

  /** The widest the preview can show the video, in device pixels. */
  function setPreviewWidth(width: number): void {
    if (!(width > 0)) return;
    previewWidth = Math.round(Math.min(Math.max(width, PICTURE_WIDTH_MIN), PICTURE_WIDTH_MAX));
  }

  /** The video's frame at 0 s as a JPEG, or null when the core made none. */
  async function firstFrameOf(videoPath: string): Promise<Blob | null> {
    try {
      const [first] = await getVideoThumbnails(videoPath, 1, previewWidth);
      if (first?.time !== 0) return null;
      const bytes = Uint8Array.from(atob(first.data), (c) => c.charCodeAt(0));
      return new Blob([bytes], { type: "image/jpeg" });
    } catch (error) {
      // The element still draws the frame itself; the strip's load reports a failing FFmpeg.
      logDebug(`[VideoEditor] no first picture of ${videoPath}: ${errorText(error)}`);
      return null;
    }
  }

  /** Shows the opening's picture unless that session is gone or its element drew first. */
  function showFirstPicture(token: number, picture: Promise<Blob | null>): void {
    void picture.then((blob) =>
      forSession(token, "first picture", () => {
        if (blob === null || previewDrawn) return;
        releaseFirstPicture();
        firstPicture.value = URL.createObjectURL(blob);
      }),
    );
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

  /**
   * The strip's images, asked for beside the probe: the core's key-frame runs then start as soon
   * as its probe of the file has answered, which they share.
   */
  function stripOf(videoPath: string): Promise<VideoThumbnail[]> {
    const strip = getVideoThumbnails(videoPath, THUMBNAIL_COUNT, THUMBNAIL_WIDTH);
    // An opening that fails or is dropped never reads it.
    strip.catch(() => undefined);
    return strip;
  }

  async function loadThumbnails(token: number, strip: Promise<VideoThumbnail[]>): Promise<void> {
    isLoadingThumbnails.value = true;
    let result: VideoThumbnail[] = [];
    try {
      result = await strip;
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
    let picture: Promise<Blob | null>;
    let strip: Promise<VideoThumbnail[]>;
    try {
      if (options.fresh) {
        logInfo("[VideoEditor] Waiting 1.5s for file flush...");
        await wait(FRESH_FLUSH_MS);
        if (!isLatest()) return dropped();
      }
      // The picture beside them: it is the preview's until the element starts, seconds later.
      picture = firstFrameOf(opened.videoPath);
      // Both at once: the test of the file is a round trip the probe need not wait for.
      const probed = getVideoInfo(opened.videoPath).catch((error: unknown) => {
        logError(`Failed to get video info: ${errorText(error)}`);
        throw error;
      });
      strip = stripOf(opened.videoPath);
      [src, info] = await Promise.all([videoUrl(opened.videoPath), probed]);
    } finally {
      if (isLatest()) isLoading.value = false;
    }
    if (!isLatest()) return dropped();

    openToken = token;
    session.value = opened;
    releaseVideoSrc();
    videoSrc.value = src;
    releaseFirstPicture();
    previewDrawn = false;
    showFirstPicture(token, picture);
    hooks.resetEdit();
    videoInfo.value = info;
    logInfo(`Video info: ${info.width}x${info.height}, ${info.duration}s, ${info.fps}fps`);
    hooks.startEdit(info);
    persistLastSession();

    await hooks.checkWebcamFile(token);
    if (token !== openToken) return;
    hooks.ensureWebcamOverlay();
    hooks.markSaved();
    // A session whose files were all read has opened whole: a restore need no longer be skipped.
    void Promise.all([
      loadThumbnails(token, strip),
      loadTrackingData(token, opened.trackingPath),
    ]).then(() => {
      if (token === openToken) removeStorage(RESTORE_MARK_KEY);
    });
  }

  function closeSession(): void {
    loadsStarted++;
    openToken = null;
    hooks.forgetSaved();
    if (session.value) releaseVideoSrc();
    session.value = null;
    videoInfo.value = null;
    videoSrc.value = null;
    releaseFirstPicture();
    hooks.resetEdit();
    thumbnails.value = [];
    trackingEvents.value = [];
    isLoadingThumbnails.value = false;
    isLoadingTracking.value = false;
    hooks.releaseMedia();
  }

  /**
   * Puts a stored edit over the session just opened; it counts as unsaved. Settles once the
   * webcam file is checked.
   */
  function applyEditState(edit: StoredEdit): Promise<void> {
    const token = openToken;
    hooks.restoreEdit(edit);
    return token !== null ? hooks.checkWebcamFile(token) : Promise.resolve();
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
          await hooks.openProject(manifest);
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

  // --- The source the preview plays

  function setVideoSrc(url: string): void {
    logInfo(`[VideoEditor] Manually set src: ${url}`);
    releaseVideoSrc();
    videoSrc.value = url;
  }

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
    /** The members the store offers. */
    offered: {
      session,
      videoInfo,
      videoSrc,
      isLoading,
      thumbnails,
      isLoadingThumbnails,
      isLoadingTracking,
      trackingEvents,
      exportDialogOpen,
      firstPicture,
      previewFrameDrawn,
      setPreviewWidth,
      sourceDuration,
      init,
      loadSession,
      sessionOpening,
      closeSession,
      destroy,
      restoreLastSession,
      clearPersistedSession,
      persistLastSession,
      setVideoSrc,
    },
    forSession,
    applyEditState,
  };
}
