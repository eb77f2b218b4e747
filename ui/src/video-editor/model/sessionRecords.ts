// The editor's records: the open session, its edit state and what local storage keeps of them.
// Everything read back from storage passes through a reader here, so that a record written by
// an older build, or edited by hand, never puts a wrong type into the store.
import type { RecordingSession } from "../../shell/recordingSession";
import type { EditSegment } from "./editList";
import { readEditList } from "./storedEditList";
import { readOverlays } from "./storedOverlays";
import { readCards, type CardRecord } from "./cardRecords";
import type { OverlayRecord } from "./overlayRecords";
import { readVoClips, type VoClip } from "./voClips";
import { finite, isObject } from "./storedValues";
import { StoredTooLarge, checkEditCounts, parseStored } from "./storedBounds";

export type { CardRecord, OverlayRecord };

export const LAST_SESSION_KEY = "lumaquill-last-session";
export const LAST_EDIT_KEY = "lumaquill-last-edit";
export const MIX_DEFAULTS_KEY = "lumaquill-mix-defaults";
/** Set while the start's restore opens the last session; a start that finds it skips the restore. */
export const RESTORE_MARK_KEY = "lumaquill-restore-running";

export const MIC_OFFSET_MAX = 1;

export interface ZoomKeyframe {
  id: string;
  time: number;
  x: number;
  y: number;
  scale: number;
  duration: number;
  easeIn: number;
  easeOut: number;
}

export interface ZoomSettings {
  enabled: boolean;
  scale: number;
  easeIn: number;
  easeOut: number;
  holdBuffer: number;
  cursorFollow: number;
  deadZoneRadius: number;
  keyframes: ZoomKeyframe[];
}

export const defaultZoomSettings = (): ZoomSettings => ({
  enabled: true,
  scale: 2,
  easeIn: 0.3,
  easeOut: 0.35,
  holdBuffer: 0.4,
  cursorFollow: 0.6,
  deadZoneRadius: 0.15,
  keyframes: [],
});

/** The open session: a recording's files, its frame rate, capture area and zoom settings. */
export interface EditorSession {
  videoPath: string;
  audioSystemPath?: string;
  audioMicPath?: string;
  trackingPath?: string;
  webcamPath?: string;
  fps: number;
  captureOffsetX?: number;
  captureOffsetY?: number;
  captureWidth?: number;
  captureHeight?: number;
  zoomSettings?: ZoomSettings;
  /** Frames the recorder had no room for, kept with the recording it belongs to. */
  droppedFrames?: number;
  [key: string]: unknown;
}

export interface LastSessionRecord extends RecordingSession {
  projectDir: string | null;
  projectManifest: string | null;
}

export interface MixDefaults {
  sysVolume: number;
  sysMuted: boolean;
  micVolume: number;
  micMuted: boolean;
  micOffset: number;
  musicVolume: number;
  voVolume: number;
}

export const MIX_DEFAULTS: Readonly<MixDefaults> = {
  sysVolume: 1,
  sysMuted: false,
  micVolume: 1,
  micMuted: false,
  micOffset: 0,
  musicVolume: 1,
  voVolume: 1,
};

/** The mix of an edit: the defaults' members and the music's and voice-over's own. */
export interface AudioMix extends MixDefaults {
  musicMuted: boolean;
  musicOffset: number;
  voMuted: boolean;
}

export interface KeyOverlaySettings {
  color: string;
  size: string;
  position: string;
}

/** What is edited, its members in a fixed order: states are compared as their JSON text. */
export interface EditState {
  editList: EditSegment[];
  overlays: OverlayRecord[];
  cards: CardRecord[];
  zoomSettings?: ZoomSettings;
  audio: AudioMix;
  voClips: VoClip[];
  webcamOffset: number;
  motion: { captureCursor: boolean; captureKeys: boolean };
  keyOverlay: KeyOverlaySettings;
  musicPath: string | null;
}

/** A stored edit as it may be applied; null members leave what the session opened with. */
export interface StoredEdit extends Omit<EditState, "editList" | "zoomSettings" | "keyOverlay"> {
  editList: EditSegment[] | null;
  zoomSettings: ZoomSettings | null;
  keyOverlay: Partial<KeyOverlaySettings>;
}

const numberOr = (value: unknown, fallback: number): number => (finite(value) ? value : fallback);
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

/** Whole milliseconds (halves up) within 0..MIC_OFFSET_MAX; anything but a number is 0. */
export function sanitizeMicOffset(value: unknown): number {
  if (!finite(value)) return 0;
  return clamp(Math.round(value * 1000) / 1000, 0, MIC_OFFSET_MAX);
}

export const clampGain = (value: number) => clamp(value, 0, 2);
export const clampWebcamOffset = (value: number) => clamp(value, -5, 5);

/** Parsed JSON, or undefined when the text is not JSON or beyond the stored bounds. */
function parse(textValue: string): unknown {
  try {
    return parseStored(textValue);
  } catch {
    return undefined;
  }
}

/** The stored mix defaults merged over the built-in ones key by key; wrong types are ignored. */
export function readMixDefaults(stored: string | null): MixDefaults {
  const value = stored === null ? undefined : parse(stored);
  const record = isObject(value) ? value : {};
  const gain = (key: keyof MixDefaults) =>
    clampGain(numberOr(record[key], MIX_DEFAULTS[key] as number));
  const flag = (key: keyof MixDefaults) =>
    typeof record[key] === "boolean" ? (record[key] as boolean) : (MIX_DEFAULTS[key] as boolean);
  return {
    sysVolume: gain("sysVolume"),
    sysMuted: flag("sysMuted"),
    micVolume: gain("micVolume"),
    micMuted: flag("micMuted"),
    micOffset: sanitizeMicOffset(numberOr(record.micOffset, 0)),
    musicVolume: gain("musicVolume"),
    voVolume: gain("voVolume"),
  };
}

export type LastSessionRead =
  | { kind: "record"; record: LastSessionRecord }
  /** The text is not a record, or names no video: it is to be cleared. */
  | { kind: "corrupt" };

export function readLastSession(stored: string): LastSessionRead {
  const value = parse(stored);
  if (!isObject(value) || typeof value.videoPath !== "string" || value.videoPath === "") {
    return { kind: "corrupt" };
  }
  const orNull = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  const record: LastSessionRecord = {
    videoPath: value.videoPath,
    audioSystemPath: text(value.audioSystemPath),
    audioMicPath: text(value.audioMicPath),
    trackingPath: text(value.trackingPath),
    webcamPath: text(value.webcamPath),
    fps: finite(value.fps) && value.fps > 0 ? value.fps : 30,
    projectDir: orNull(value.projectDir),
    projectManifest: orNull(value.projectManifest),
  };
  if (finite(value.droppedFrames) && value.droppedFrames > 0) {
    record.droppedFrames = Math.round(value.droppedFrames);
  }
  return { kind: "record", record };
}

function readKeyframe(value: unknown): ZoomKeyframe | null {
  if (!isObject(value) || typeof value.id !== "string") return null;
  const keys = ["time", "x", "y", "scale", "duration", "easeIn", "easeOut"] as const;
  if (!keys.every((key) => finite(value[key]))) return null;
  const numbers = Object.fromEntries(keys.map((key) => [key, value[key]])) as Omit<
    ZoomKeyframe,
    "id"
  >;
  return { id: value.id, ...numbers };
}

export function readZoomSettings(value: unknown): ZoomSettings | null {
  if (!isObject(value)) return null;
  const d = defaultZoomSettings();
  const keyframes = Array.isArray(value.keyframes)
    ? (value.keyframes as unknown[])
        .map(readKeyframe)
        .filter((k): k is ZoomKeyframe => k !== null)
        .sort((a, b) => a.time - b.time)
    : [];
  return {
    enabled: typeof value.enabled === "boolean" ? value.enabled : d.enabled,
    scale: numberOr(value.scale, d.scale),
    easeIn: numberOr(value.easeIn, d.easeIn),
    easeOut: numberOr(value.easeOut, d.easeOut),
    holdBuffer: numberOr(value.holdBuffer, d.holdBuffer),
    cursorFollow: numberOr(value.cursorFollow, d.cursorFollow),
    deadZoneRadius: numberOr(value.deadZoneRadius, d.deadZoneRadius),
    keyframes,
  };
}

function readAudio(value: unknown): AudioMix {
  const a = isObject(value) ? value : {};
  const gain = (v: unknown) => clampGain(numberOr(v, 1));
  const flag = (v: unknown) => v === true;
  return {
    sysVolume: gain(a.sysVolume),
    sysMuted: flag(a.sysMuted),
    micVolume: gain(a.micVolume),
    micMuted: flag(a.micMuted),
    micOffset: sanitizeMicOffset(a.micOffset),
    musicVolume: gain(a.musicVolume),
    musicMuted: flag(a.musicMuted),
    musicOffset: Math.max(0, numberOr(a.musicOffset, 0)),
    voVolume: gain(a.voVolume),
    voMuted: flag(a.voMuted),
  };
}

/**
 * The stored last edit when it belongs to `videoPath`, read member by member; null when it is
 * not JSON, names another video or holds no edit object. `report` hears what was dropped.
 * Throws `StoredTooLarge` for a record beyond the bounds of a stored edit.
 */
export function readLastEdit(
  stored: string | null,
  videoPath: string,
  report: (line: string) => void = () => {},
): StoredEdit | null {
  if (stored === null) return null;
  let value: unknown;
  try {
    value = parseStored(stored);
  } catch (error) {
    if (error instanceof StoredTooLarge) throw error;
    return null;
  }
  if (!isObject(value) || value.videoPath !== videoPath || !isObject(value.edit)) return null;
  const e = value.edit;
  checkEditCounts(e, e.zoomSettings);
  return {
    ...readEditMembers(e, (path) => path, report),
    musicPath: typeof e.musicPath === "string" && e.musicPath !== "" ? e.musicPath : null,
  };
}

/**
 * The members of a stored edit object (a last-edit record's or a project manifest's), each
 * through its reader; `mapPath` turns each stored file path of a card or clip into the one to use.
 */
export function readEditMembers(
  e: Record<string, unknown>,
  mapPath: (path: string) => string,
  report: (line: string) => void,
): Omit<StoredEdit, "musicPath"> {
  const motion = isObject(e.motion) ? e.motion : {};
  const keyOverlay = isObject(e.keyOverlay) ? e.keyOverlay : {};
  const keySettings: Partial<KeyOverlaySettings> = {};
  for (const key of ["color", "size", "position"] as const) {
    if (typeof keyOverlay[key] === "string") keySettings[key] = keyOverlay[key];
  }
  return {
    editList: readEditList(e.editList),
    overlays: readOverlays(e.overlays, report),
    cards: readCards(e.cards, mapPath),
    zoomSettings: readZoomSettings(e.zoomSettings),
    audio: readAudio(e.audio),
    voClips: readVoClips(e.voClips, mapPath),
    webcamOffset: clampWebcamOffset(numberOr(e.webcamOffset, 0)),
    motion: {
      captureCursor: typeof motion.captureCursor === "boolean" ? motion.captureCursor : true,
      captureKeys: typeof motion.captureKeys === "boolean" ? motion.captureKeys : true,
    },
    keyOverlay: keySettings,
  };
}

/** The tracking read's result: events, and the capture area when the file has one. */
export interface TrackingRead {
  events: unknown[];
  legacy: boolean;
  context: { offsetX: number; offsetY: number; width: number; height: number } | null;
}

export function readTracking(value: unknown): TrackingRead | null {
  if (Array.isArray(value)) return { events: value as unknown[], legacy: true, context: null };
  if (!isObject(value) || !Array.isArray(value.events)) return null;
  const c = value.captureContext;
  const context =
    isObject(c) && finite(c.offsetX) && finite(c.offsetY) && finite(c.width) && finite(c.height)
      ? { offsetX: c.offsetX, offsetY: c.offsetY, width: c.width, height: c.height }
      : null;
  return { events: value.events as unknown[], legacy: false, context };
}
