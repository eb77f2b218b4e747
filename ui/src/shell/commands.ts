// The core's own commands, one typed wrapper each: the rest of the UI calls these, never a
// command by its name. A failure rejects with the core's error text (a string).
import { invoke } from "./core";

export interface MonitorInfo {
  id: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  is_primary: boolean;
}

export interface WindowInfo {
  id: string;
  title: string;
  app_name: string;
}

export interface OcrWord {
  text: string;
  x: number | null;
  y: number | null;
  width: number | null;
  height: number | null;
}

export interface OcrResult {
  text: string;
  words: OcrWord[];
}

export interface AudioInputDevice {
  /** What a recording asks for. */
  name: string;
  is_default: boolean;
  /** What the sound server shows people ("Built-in Audio"); the name when it has none. */
  description: string;
}

export interface CameraInfo {
  name: string;
  index: number;
}

export interface CodecOption {
  id: string;
  name: string;
}

export interface VideoInfo {
  duration: number;
  width: number;
  height: number;
  fps: number;
}

export interface VideoThumbnail {
  time: number;
  data: string;
}

export interface VoClipData {
  path: string;
  start: number;
  duration: number;
  inPoint: number;
  gain: number;
  crossIn: number;
  crossOut: number;
}

export type EditSegment =
  | { kind: "play"; start: number; end: number; speed?: number; preservePitch?: boolean }
  | { kind: "hold"; source: number; duration: number }
  | { kind: "card"; cardId: string; duration: number };

export interface StartRecordingOptions {
  target: string;
  id?: string;
  fps?: number;
  warmup?: boolean;
  micDevice?: string;
  enableMic?: boolean;
  enableSys?: boolean;
  captureCursor?: boolean;
  webcamDevice?: string;
  enableWebcam?: boolean;
  videoCodec?: string;
  videoOutputDir?: string;
  /** The window a picker chose, by its id: titles repeat. */
  windowId?: number;
}

export interface RecordingFiles {
  videoPath: string;
  audioSystemPath: string;
  audioMicPath: string;
  trackingPath: string;
}

export interface GifExportOptions {
  videoPath: string;
  outputPath: string;
  fps: number;
  width: number;
  trimStart?: number;
  trimEnd?: number;
}

export interface AudioMixOptions {
  videoPath: string;
  audioSystemPath: string;
  audioMicPath: string;
  includeSystem: boolean;
  includeMic: boolean;
  sysVolume?: number;
  micVolume?: number;
  micOffset?: number;
  trimStart?: number;
  trimEnd?: number;
  musicPath?: string;
  musicVolume?: number;
  musicOffset?: number;
  voPath?: string;
  voVolume?: number;
  cardPath?: string;
  cardVolume?: number;
  editList?: EditSegment[];
  outputPath: string;
  outputFormat?: string;
}

type Bytes = Uint8Array | number[];
// Byte replies arrive as a Uint8Array; an array of numbers is taken as well.
const asBytes = (value: Bytes): Uint8Array =>
  value instanceof Uint8Array ? value : Uint8Array.from(value);
const asByteMap = (map: Record<string, Bytes>): Record<string, Uint8Array> =>
  Object.fromEntries(Object.entries(map).map(([key, value]) => [key, asBytes(value)]));

// Application
export const getHwid = () => invoke<string>("get_hwid");
export const buildDiagnosticsReport = () => invoke<string>("build_diagnostics_report");
export const openLogFolder = () => invoke<void>("open_log_folder");
export const setCloseToTray = (enabled: boolean) => invoke<void>("set_close_to_tray", { enabled });

// Screenshots and capture targets
export const captureFullscreen = async (monitorId?: number) =>
  asBytes(await invoke<Bytes>("capture_fullscreen", monitorId === undefined ? {} : { monitorId }));
export const captureWindow = async (id: string) =>
  asBytes(await invoke<Bytes>("capture_window", { id }));
export const getMonitors = () => invoke<MonitorInfo[]>("get_monitors");
export const getOpenWindows = () => invoke<WindowInfo[]>("get_open_windows");
export const getMonitorPreviews = async () =>
  asByteMap(await invoke<Record<string, Bytes>>("get_monitor_previews"));
export const getWindowThumbnails = async (ids: string[]) =>
  asByteMap(await invoke<Record<string, Bytes>>("get_window_thumbnails", { ids }));
export const saveImage = (bytes: Uint8Array, targetDir?: string) =>
  invoke<string>("save_image", targetDir === undefined ? { bytes } : { bytes, targetDir });
export const copyToClipboard = (bytes: Uint8Array) => invoke<void>("copy_to_clipboard", { bytes });
export const copyTextToClipboard = (text: string) =>
  invoke<void>("copy_text_to_clipboard", { text });
export const ocrImage = (bytes: Uint8Array) => invoke<OcrResult>("ocr_image", { bytes });

// Recording
export const startRecording = (options: StartRecordingOptions) =>
  invoke<void>("start_recording", { ...options });
export const stopRecording = () => invoke<void>("stop_recording");
export const pauseRecording = () => invoke<void>("pause_recording");
export const resumeRecording = () => invoke<void>("resume_recording");
export const confirmRecording = () => invoke<void>("confirm_recording");
export const setMicMuted = (muted: boolean) => invoke<void>("set_mic_muted", { muted });
export const setSysMuted = (muted: boolean) => invoke<void>("set_sys_muted", { muted });
export const startAudioPreview = (deviceName?: string) =>
  invoke<void>("start_audio_preview", deviceName === undefined ? {} : { deviceName });
export const stopAudioPreview = () => invoke<void>("stop_audio_preview");
export const getAudioDevices = () => invoke<AudioInputDevice[]>("get_audio_devices");
export const getWebcams = () => invoke<CameraInfo[]>("get_webcams");
export const getAvailableCodecs = () => invoke<CodecOption[]>("get_available_codecs");
export const startVoiceoverRecording = (deviceName?: string) =>
  invoke<void>("start_voiceover_recording", deviceName === undefined ? {} : { deviceName });
export const stopVoiceoverRecording = (outPath: string) =>
  invoke<number>("stop_voiceover_recording", { outPath });

// Video editing and projects
export const getVideoInfo = (path: string) => invoke<VideoInfo>("get_video_info", { path });
export const getVideoThumbnails = (path: string, count: number, thumbWidth?: number) =>
  invoke<VideoThumbnail[]>(
    "get_video_thumbnails",
    thumbWidth === undefined ? { path, count } : { path, count, thumbWidth },
  );
/** A sound file's waveform table: 200 little-endian 32-bit floats a second, and its length. */
export interface AudioPeaksReply {
  duration: number;
  peaks: Uint8Array;
}
export const getAudioPeaks = (path: string) => invoke<AudioPeaksReply>("get_audio_peaks", { path });
export const readTrackingData = (path: string) => invoke<unknown>("read_tracking_data", { path });
export const deleteVideoFiles = (files: RecordingFiles) =>
  invoke<void>("delete_video_files", { ...files });
/** What a save copied, and the asset names whose source was missing (not copied). */
export interface SaveProjectReport {
  copied: string[];
  missing: string[];
}

export const saveProject = (
  dir: string,
  media: Record<string, string>,
  manifestName: string,
  projectJson: string,
) => invoke<SaveProjectReport>("save_project", { dir, media, manifestName, projectJson });
export const pruneProjectAssets = (dir: string, keep: string[]) =>
  invoke<string[]>("prune_project_assets", { dir, keep });
export const flattenVoiceover = (clips: VoClipData[], outDuration: number, outputPath: string) =>
  invoke<void>("flatten_voiceover", { clips, outDuration, outputPath });

// Export
export const exportVideoAsGif = (options: GifExportOptions) =>
  invoke<void>("export_video_as_gif", { ...options });
export const mixAudioTracksForExport = (options: AudioMixOptions) =>
  invoke<void>("mix_audio_tracks_for_export", { ...options });
/**
 * Makes the file an export's render writes its temporary video into: new, and known to the core
 * as the export's own, so that the mix, the GIF and the discard may remove it. A file already
 * there that the core did not make is refused and left as it is.
 */
export const createExportVideo = (path: string) => invoke<void>("create_export_video", { path });
/**
 * Removes an export's temporary video, one made by `createExportVideo` in this run; a missing
 * one is no failure.
 */
export const discardExportVideo = (path: string) => invoke<void>("discard_export_video", { path });
/**
 * Joins an export's parts, each made by `createExportVideo` and encoded alike, by a stream copy
 * into the temporary video at `outputPath` (made by the core, the export's own from then on),
 * then removes the parts. A part missing or unlike the first is refused and nothing is removed.
 */
export const joinExportParts = (parts: string[], outputPath: string) =>
  invoke<void>("join_export_parts", { parts, outputPath });
