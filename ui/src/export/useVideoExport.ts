// The export of the open session into an MP4, WebM or GIF file. Frames are drawn and encoded in
// the page and stream to a temporary video beside the output; the core then mixes the sound
// into the output (MP4, WebM) or makes the GIF from it. Cancel reaches the frames only: the
// core's runs cannot be stopped, so the dialog offers no cancel while they run.
import { storeToRefs } from "pinia";
import { convertMediaSrc } from "../shell/asset";
import {
  createExportVideo,
  exportVideoAsGif,
  joinExportParts,
  mixAudioTracksForExport,
} from "../shell/commands";
import { listen } from "../shell/event";
import { usableCores } from "../shell/metadata";
import { exists, readFile } from "../shell/fs";
import { revealItemInDir } from "../shell/opener";
import * as log from "../shell/log";
import { t } from "../i18n";
import { useNotificationStore } from "../notifications/notification";
import { useSlicesView } from "../video-editor/videoEditor";
import { unknownKind, type CardDrawable, type EditSegment } from "../video-editor/model";
import { useMotionEngine } from "../video-editor/motion/useMotionEngine";
import { takeAudioSnapshot, mixArguments, type AudioSnapshot } from "./audioSnapshot";
import {
  ExportAbortError,
  encodeEditedRecording,
  type EncodeJob,
  type EncodeResult,
} from "./encodeRoads";
import {
  chooseEncoder,
  isEncoderRefusal,
  type Acceleration,
  type QualityName,
  type VideoCodecChoice,
} from "./encoderChoice";
import {
  exportMark,
  temporaryGifVideoPath,
  temporaryPartPath,
  temporaryVideoPath,
  type ExportFormat,
} from "./exportPaths";
import type { VideoContainer } from "./exportFormats";
import { useExportState, type ExportProgress } from "./exportState";
import { planEditedFrames, planWholeRecording, type FramePlan } from "./framePlan";
import { readRecordingTrack } from "./recordingTrack";
import { partCount } from "./partPlan";
import { encodeInParts, endWorkers, planParts, startPartWorkers } from "./partsExport";
import type { PartJob } from "./partProtocol";
import { captureContextOf } from "../video-editor/motion/exportMotion";
import { discardExportVideo } from "./discardVideo";
import { clearExportMark, markExportRunning } from "./interruptedExport";
import {
  createFrameCompositor,
  takeCompositorSnapshot,
  type CompositorSnapshot,
  type FrameCompositor,
} from "./frameCompositor";
import { drawerOf, loadCardImages, openFrameExtras, type FrameExtras } from "./frameExtras";
import { useEditorStore } from "../screenshot-editor/store";

export { ExportAbortError } from "./encodeRoads";

export interface ExportOptions {
  outputPath: string;
  outputFormat: ExportFormat;
  videoCodec: VideoCodecChoice;
  quality: QualityName;
  hardwareAcceleration?: Acceleration;
  gifFps?: number;
  gifWidth?: number;
  /** How many parts the frames are made in side by side; by the free cores when absent. */
  parts?: number;
}

const SUCCESS_TOAST_MS = 6000;

/** A failure that left the rendered video at `kept`: the one file of it the user may want. */
class KeptVideoError extends Error {
  constructor(
    message: string,
    readonly kept: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/**
 * The failure with the kept video named once: the core's text may name it already. Without
 * the video left on disk it is the failure as it was.
 */
async function keepingVideo(error: unknown, video: string, what: string): Promise<unknown> {
  if (!(await exists(video).catch(() => false))) return error;
  const text = failureText(error);
  const message = text.includes(video) ? text : `${text}; ${what} is kept at ${video}`;
  return new KeptVideoError(message, video, { cause: error });
}

const errorText = (error: unknown) =>
  error instanceof Error ? `${error.name}: ${error.message}` : String(error);
// A command's rejection is its text; the engine's own failures read as their message.
const failureText = (error: unknown) =>
  error instanceof Error && error.name === "Error" ? error.message : errorText(error);

function logInfo(message: string): void {
  console.info(message);
  void log.info(message);
}
function logWarning(message: string): void {
  console.warn(message);
  void log.warn(message);
}

/** What the export works from, fixed at its start. */
interface ExportSnapshot {
  videoPath: string;
  duration: number;
  fps: number;
  editList: EditSegment[];
  fullRecording: boolean;
  audio: AudioSnapshot;
  /** The sound files that were there at the start: one gone by the mix fails the export. */
  presentAudio: string[];
  /** The webcam file, when a webcam overlay shows it. */
  webcamPath: string | null;
}

/** The silent video at `path` from the snapshot's frames; `format` names the container. */
interface RenderRequest {
  /** The export's output, which the interrupted export's mark names. */
  output: string;
  path: string;
  format: VideoContainer;
  codec: VideoCodecChoice;
  acceleration: Acceleration | undefined;
  quality: QualityName;
  parts: number | undefined;
}

export function useVideoExport() {
  const state = useExportState();
  const editor = useSlicesView<"session" | "edits" | "overlays" | "mix" | "voiceOver" | "motion">();
  const notifications = useNotificationStore();
  const { isExporting, exportProgress } = storeToRefs(state);
  let compositor: FrameCompositor | null = null;
  let frameSnapshot: CompositorSnapshot | null = null;
  let cardImages = new Map<string, CardDrawable>();

  function checkCancel(): void {
    if (state.cancelRequested) throw new ExportAbortError();
  }

  async function presentFiles(audio: AudioSnapshot): Promise<string[]> {
    const paths = [
      audio.includeSystem ? audio.audioSystemPath : "",
      audio.includeMic ? audio.audioMicPath : "",
      audio.musicPath ?? "",
      audio.voPath ?? "",
      audio.cardPath ?? "",
    ].filter((path) => path !== "");
    const found = await Promise.all(paths.map((path) => exists(path).catch(() => false)));
    return paths.filter((_, i) => found[i]);
  }

  async function takeSnapshot(): Promise<ExportSnapshot | null> {
    const session = editor.session;
    const info = editor.videoInfo;
    if (!session || !info) return null;
    const webcamShown =
      !!session.webcamPath && editor.overlays.some((overlay) => overlay.type === "webcam");
    const audio = takeAudioSnapshot(editor);
    return {
      videoPath: session.videoPath,
      duration: info.duration,
      fps: info.fps > 0 ? info.fps : session.fps,
      editList: editor.editList.map((segment) => ({ ...segment })),
      fullRecording: editor.isFullRecording && !webcamShown,
      webcamPath: webcamShown ? session.webcamPath! : null,
      audio,
      presentAudio: await presentFiles(audio),
    };
  }

  /** What each part's worker is handed: the snapshot as plain data and pictures. */
  async function partJobOf(
    snapshot: ExportSnapshot,
    request: RenderRequest,
    acceleration: Acceleration,
  ): Promise<Omit<PartJob, "plan" | "part">> {
    const frames = frameSnapshot!;
    const { motion: _motion, backgroundImage, ...rest } = frames;
    const cardVideoUrls: Record<string, string> = {};
    for (const card of frames.cards) {
      if (card.bgVideoPath) cardVideoUrls[card.bgVideoPath] = convertMediaSrc(card.bgVideoPath);
    }
    return {
      url: convertMediaSrc(snapshot.videoPath),
      format: request.format,
      codec: request.codec,
      acceleration,
      quality: request.quality,
      fps: snapshot.fps,
      snapshot: {
        ...rest,
        backgroundImage: backgroundImage ? await createImageBitmap(backgroundImage) : null,
      },
      motion: {
        events: editor.trackingEvents,
        context: captureContextOf(editor.session, editor.videoInfo),
        cursor: editor.captureCursor,
        keys: editor.captureKeys,
      },
      cardImages,
      webcamUrl: snapshot.webcamPath ? convertMediaSrc(snapshot.webcamPath) : null,
      cardVideoUrls,
    };
  }

  /**
   * The planned frames in `count` parts made side by side, joined by the core into
   * `request.path`; `made` hears of each part's file as it is made, for its removal on failure.
   */
  async function encodeInPartsOnce(
    snapshot: ExportSnapshot,
    request: RenderRequest,
    acceleration: Acceleration,
    plan: FramePlan,
    count: number,
    made: string[],
  ): Promise<EncodeResult> {
    const url = convertMediaSrc(snapshot.videoPath);
    // The workers' code loads while the parts are planned and their files made.
    const workers = startPartWorkers(count);
    let result: EncodeResult;
    let paths: string[];
    try {
      const parts = await planParts(url, plan, count);
      paths = parts.map((_, i) => temporaryPartPath(request.path, i));
      markExportRunning(request.output, [request.path, ...paths]);
      for (const path of paths) {
        await createExportVideo(path);
        made.push(path);
      }
      logInfo(`[Export] ${parts.length} parts: ${parts.map((p) => p.count).join(", ")} frames`);
      result = await encodeInParts({
        workers,
        job: await partJobOf(snapshot, request, acceleration),
        plan,
        parts,
        paths,
        checkCancel,
        progress: (percent) => state.setProgress("overlay", percent, exportProgress.value.message),
        log: logInfo,
      });
    } finally {
      endWorkers(workers);
    }
    await joinExportParts(paths, request.path);
    made.length = 0;
    return result;
  }

  /** The frames the export makes: the edit's, or the whole recording's as its file holds them. */
  async function framePlanOf(snapshot: ExportSnapshot): Promise<FramePlan> {
    if (!snapshot.fullRecording) return planEditedFrames(snapshot.editList, snapshot.fps);
    const track = await readRecordingTrack(convertMediaSrc(snapshot.videoPath));
    const { plan, note } = planWholeRecording(snapshot.duration, track, snapshot.fps);
    if (note) logInfo(note);
    return plan;
  }

  async function encodeOnce(
    snapshot: ExportSnapshot,
    request: RenderRequest,
    acceleration: Acceleration,
    plan: FramePlan,
    made: string[],
  ): Promise<EncodeResult> {
    const job: EncodeJob = {
      url: convertMediaSrc(snapshot.videoPath),
      path: request.path,
      format: request.format,
      codec: request.codec,
      acceleration,
      quality: request.quality,
      fps: snapshot.fps,
      checkCancel,
      progress: (percent) => state.setProgress("overlay", percent, exportProgress.value.message),
      log: logInfo,
      draw: drawerOf(compositor!, null),
    };
    const motion = useMotionEngine();
    motion.stopAnimation();
    // The animated background needs WebGL, which a worker has not: it is drawn here, in one part.
    const shader = frameSnapshot!.style.shaderEnabled && frameSnapshot!.style.shaderParams;
    const count = shader ? 1 : partCount(plan.count, usableCores(), request.parts);
    if (count > 1) return encodeInPartsOnce(snapshot, request, acceleration, plan, count, made);
    const frames = compositor!;
    let extras: FrameExtras | null = null;
    try {
      extras = await openFrameExtras({
        plan,
        compositor: frames,
        webcamUrl: snapshot.webcamPath ? convertMediaSrc(snapshot.webcamPath) : null,
        urlOf: convertMediaSrc,
        cardImages,
        warn: logWarning,
      });
      return await encodeEditedRecording({ ...job, draw: drawerOf(frames, extras) }, plan);
    } finally {
      await extras?.close();
      frames.forgetPictures();
      if (editor.session) motion.startAnimation();
    }
  }

  /** The frames into `request.path`; the partial file goes again when they fail. */
  async function renderVideo(snapshot: ExportSnapshot, request: RenderRequest): Promise<void> {
    const info = editor.videoInfo;
    const choice = chooseEncoder({
      format: request.format,
      codec: request.codec,
      width: info?.width ?? 1920,
      height: info?.height ?? 1080,
      ...(request.acceleration ? { acceleration: request.acceleration } : {}),
    });
    request = { ...request, codec: choice.codec };
    logInfo(
      `[Export] ${request.format} ${choice.codec}, ${choice.acceleration}, to ${request.path}`,
    );
    // Made by the core first: only a file it made for this export is ever removed again.
    await createExportVideo(request.path);
    let result: EncodeResult;
    // The parts' files made so far; the join removes them, a failure here.
    const made: string[] = [];
    try {
      const plan = await framePlanOf(snapshot);
      try {
        result = await encodeOnce(snapshot, request, choice.acceleration, plan, made);
      } catch (error) {
        if (
          error instanceof ExportAbortError ||
          choice.acceleration === "prefer-software" ||
          !isEncoderRefusal(error)
        ) {
          throw error;
        }
        logWarning(`[Export] Falling back to software encoder: ${errorText(error)}`);
        for (const path of made.splice(0)) await discardExportVideo(path);
        result = await encodeOnce(snapshot, request, "prefer-software", plan, made);
      }
    } catch (error) {
      for (const path of made) await discardExportVideo(path);
      await discardExportVideo(request.path);
      throw error;
    }
    const { decode, compose, encode, write } = result.timings;
    logInfo(
      `[Export] ${result.frames} frames; decode ${Math.round(decode)} ms, compose ` +
        `${Math.round(compose)} ms, encode ${Math.round(encode)} ms, write ${Math.round(write)} ms`,
    );
  }

  async function mixSound(
    snapshot: ExportSnapshot,
    options: ExportOptions,
    format: VideoContainer,
    videoPath: string,
  ): Promise<void> {
    state.setProgress("mixing", 99, t("video_editor.mixing_audio"));
    const gone: string[] = [];
    for (const path of snapshot.presentAudio) {
      if (!(await exists(path).catch(() => false))) gone.push(path);
    }
    const silent = "the video without sound";
    if (gone.length > 0) {
      const error = new Error(`The sound could not be mixed: ${gone.join(", ")} is gone`);
      throw await keepingVideo(error, videoPath, silent);
    }
    const editList = snapshot.fullRecording ? null : snapshot.editList;
    try {
      await mixAudioTracksForExport(
        mixArguments(snapshot.audio, videoPath, options.outputPath, format, editList),
      );
    } catch (error) {
      throw await keepingVideo(error, videoPath, silent);
    }
  }

  async function makeGif(
    snapshot: ExportSnapshot,
    options: ExportOptions,
    videoPath: string,
  ): Promise<void> {
    const making = t("video_editor.making_gif");
    state.setProgress("compositing", 0, making);
    // The core's two passes say how far they are; a window that may not listen shows 0.
    const stop = await listen<ExportProgress>("export-progress", ({ payload }) => {
      if (payload.phase === "compositing")
        state.setProgress("compositing", payload.progress, making);
    }).catch(() => () => {});
    try {
      await exportVideoAsGif({
        videoPath,
        outputPath: options.outputPath,
        fps: options.gifFps ?? 15,
        width: options.gifWidth ?? 640,
      });
    } catch (error) {
      throw await keepingVideo(error, videoPath, "the video the GIF was made from");
    } finally {
      stop();
    }
  }

  async function run(snapshot: ExportSnapshot, options: ExportOptions): Promise<void> {
    const format = options.outputFormat;
    switch (format) {
      case "gif": {
        // The GIF keeps no sound: its MP4 is the silent render itself.
        const videoPath = temporaryGifVideoPath(options.outputPath);
        markExportRunning(options.outputPath, [videoPath]);
        await renderVideo(snapshot, {
          output: options.outputPath,
          path: videoPath,
          parts: options.parts,
          format: "mp4",
          codec: "avc",
          acceleration: "prefer-hardware",
          quality: options.quality,
        });
        await makeGif(snapshot, options, videoPath);
        break;
      }
      case "mp4":
      case "webm": {
        const videoPath = temporaryVideoPath(options.outputPath, format, exportMark());
        markExportRunning(options.outputPath, [videoPath]);
        await renderVideo(snapshot, {
          output: options.outputPath,
          path: videoPath,
          parts: options.parts,
          format,
          codec: options.videoCodec,
          acceleration: options.hardwareAcceleration,
          quality: options.quality,
        });
        await mixSound(snapshot, options, format, videoPath);
        break;
      }
      default:
        unknownKind(format, "export format");
    }
    if (!(await exists(options.outputPath))) {
      throw new Error(`The export finished but ${options.outputPath} is missing`);
    }
  }

  const revealAction = (path: string) => ({
    label: t("video_editor.export_show_in_folder"),
    primary: true,
    onClick: () =>
      void revealItemInDir(path).catch((error: unknown) =>
        console.error("[Export] reveal failed:", error),
      ),
  });

  function showSuccess(outputPath: string): void {
    notifications.add(t("video_editor.export_success"), "success", SUCCESS_TOAST_MS, {
      actions: [revealAction(outputPath)],
    });
  }

  /** Kept until dismissed: it may name a file left on disk, which it then shows. */
  function showFailure(error: unknown): void {
    const message = `${t("video_editor.export_failed")}: ${failureText(error)}`;
    const actions = error instanceof KeptVideoError ? [revealAction(error.kept)] : [];
    notifications.add(message, "error", 0, { actions });
  }

  async function exportVideo(options: ExportOptions): Promise<void> {
    if (state.isExporting) return;
    if (!editor.session || !editor.videoInfo) {
      notifications.add(t("video_editor.no_video"), "error");
      return;
    }
    state.isExporting = true;
    state.cancelRequested = false;
    let forget = () => {};
    state.setProgress("overlay", 0, t("video_editor.processing_video"));
    try {
      if (editor.voClips.length > 0) await editor.refreshVoMix();
      await editor.refreshCardMix();
      const snapshot = await takeSnapshot();
      if (!snapshot) {
        notifications.add(t("video_editor.no_video"), "error");
        return;
      }
      const frames = await takeCompositorSnapshot({
        editor,
        frame: useEditorStore(),
        motion: useMotionEngine(),
      });
      const made = createFrameCompositor(frames);
      compositor = made;
      frameSnapshot = frames;
      cardImages = await loadCardImages(frames.cards, frames.editList, readFile);
      forget = () => {
        made.forget();
        for (const image of cardImages.values()) if (image instanceof ImageBitmap) image.close();
        cardImages = new Map();
      };
      await run(snapshot, options);
      state.setProgress("done", 100, t("video_editor.export_complete"));
      showSuccess(options.outputPath);
    } catch (error) {
      if (error instanceof ExportAbortError) {
        state.setProgress("done", 0, "");
        notifications.add(t("video_editor.export_cancelled"), "info");
        return;
      }
      console.error("[Export] Failed:", error);
      void log.error(`[Export] Failed: ${errorText(error)}`);
      showFailure(error);
      throw error;
    } finally {
      clearExportMark();
      forget();
      compositor = null;
      frameSnapshot = null;
      state.isExporting = false;
    }
  }

  /** Heard only while frames are drawn: the core's mix and GIF runs go to their end. */
  function cancelExport(): void {
    if (!state.isExporting || exportProgress.value.phase !== "overlay") return;
    state.cancelRequested = true;
    state.setProgress(
      exportProgress.value.phase,
      exportProgress.value.progress,
      t("video_editor.export_cancelling"),
    );
  }

  return { isExporting, exportProgress, exportVideo, cancelExport };
}
