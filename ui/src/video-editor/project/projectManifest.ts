// The project manifest: its text, written key by key in a fixed order so that two saves of one
// edit differ only in `savedAt`, and its reading, where nothing is trusted before its reader.
import type { VideoInfo } from "../../shell/commands";
import type { EditSegment } from "../model/editList";
import { finite, isObject, type Fields } from "../model/storedValues";
import {
  StoredTooLarge,
  checkEditCounts,
  checkStoredSize,
  parseStored,
} from "../model/storedBounds";
import {
  defaultZoomSettings,
  readEditMembers,
  readZoomSettings,
  type EditState,
  type EditorSession,
  type StoredEdit,
  type ZoomSettings,
} from "../model/sessionRecords";
import { unknownKind } from "../model/unknownKind";

export const PROJECT_APP = "Lumaquill";
export const PROJECT_VERSION = 6;
export const PROJECT_EXTENSION = ".lqp";
export const NOT_A_PROJECT = "That file is not a Lumaquill project.";

export const MEDIA_KEYS = [
  "video",
  "audioSystem",
  "audioMic",
  "tracking",
  "music",
  "webcam",
] as const;
export type MediaKey = (typeof MEDIA_KEYS)[number];
export type ManifestMedia = Record<MediaKey, string | null>;

type ManifestEdit = Omit<EditState, "zoomSettings" | "musicPath">;

/**
 * What a manifest is written from: the edit as the store holds it (zoom is the session's, the music
 * one of the media), files already as asset names.
 */
export interface ManifestContent extends ManifestEdit {
  name: string;
  savedAt: Date;
  media: ManifestMedia;
  session: EditorSession;
  videoInfo: VideoInfo | null;
}

function segmentText(segment: EditSegment): EditSegment {
  switch (segment.kind) {
    case "play": {
      const play: EditSegment = { kind: "play", start: segment.start, end: segment.end };
      if (segment.speed !== undefined) play.speed = segment.speed;
      if (segment.preservePitch !== undefined) play.preservePitch = segment.preservePitch;
      return play;
    }
    case "hold":
      return { kind: "hold", source: segment.source, duration: segment.duration };
    case "card":
      return { kind: "card", cardId: segment.cardId, duration: segment.duration };
    default:
      return unknownKind(segment, "edit segment");
  }
}

function zoomText(zoom: ZoomSettings) {
  return {
    enabled: zoom.enabled,
    scale: zoom.scale,
    easeIn: zoom.easeIn,
    easeOut: zoom.easeOut,
    holdBuffer: zoom.holdBuffer,
    cursorFollow: zoom.cursorFollow,
    deadZoneRadius: zoom.deadZoneRadius,
    keyframes: zoom.keyframes.map((k) => ({
      id: k.id,
      time: k.time,
      x: k.x,
      y: k.y,
      scale: k.scale,
      duration: k.duration,
      easeIn: k.easeIn,
      easeOut: k.easeOut,
    })),
  };
}

const SESSION_KEYS = [
  "fps",
  "captureOffsetX",
  "captureOffsetY",
  "captureWidth",
  "captureHeight",
] as const;

/** The manifest's text: two-space indent, no newline after the last brace. */
export function manifestText(c: ManifestContent): string {
  const session: Fields = {};
  for (const key of SESSION_KEYS) {
    if (c.session[key] !== undefined) session[key] = c.session[key];
  }
  const a = c.audio;
  const manifest = {
    app: PROJECT_APP,
    projectVersion: PROJECT_VERSION,
    name: c.name,
    savedAt: c.savedAt.toISOString(),
    media: Object.fromEntries(MEDIA_KEYS.map((key) => [key, c.media[key]])),
    session,
    videoInfo: c.videoInfo
      ? {
          duration: c.videoInfo.duration,
          width: c.videoInfo.width,
          height: c.videoInfo.height,
          fps: c.videoInfo.fps,
        }
      : null,
    zoomSettings: zoomText(c.session.zoomSettings ?? defaultZoomSettings()),
    edit: {
      editList: c.editList.map(segmentText),
      overlays: c.overlays,
      cards: c.cards,
      audio: {
        sysVolume: a.sysVolume,
        sysMuted: a.sysMuted,
        micVolume: a.micVolume,
        micMuted: a.micMuted,
        micOffset: a.micOffset,
        musicVolume: a.musicVolume,
        musicMuted: a.musicMuted,
        musicOffset: a.musicOffset,
        voVolume: a.voVolume,
        voMuted: a.voMuted,
      },
      voClips: c.voClips.map((clip) => ({
        id: clip.id,
        path: clip.path,
        start: clip.start,
        duration: clip.duration,
        inPoint: clip.inPoint,
        gain: clip.gain,
        crossIn: clip.crossIn,
        crossOut: clip.crossOut,
      })),
      webcamOffset: c.webcamOffset,
      motion: { captureCursor: c.motion.captureCursor, captureKeys: c.motion.captureKeys },
      keyOverlay: {
        color: c.keyOverlay.color,
        size: c.keyOverlay.size,
        position: c.keyOverlay.position,
      },
      // Every member of the edit is written: the compiler names one left out.
    } satisfies Record<keyof ManifestEdit, unknown>,
  };
  return JSON.stringify(manifest, null, 2);
}

/** A parsed manifest that passed the marker check; its members are still unread. */
export interface ManifestRead {
  name: string | null;
  media: Fields;
  session: Fields;
  zoomSettings: unknown;
  edit: Fields;
}

/**
 * Throws `NOT_A_PROJECT` for JSON that is not one of our manifests, and `StoredTooLarge` for one
 * with more of a list than an edit may have.
 */
export function readManifest(value: unknown): ManifestRead {
  if (!isObject(value) || value.app !== PROJECT_APP) throw new Error(NOT_A_PROJECT);
  const media = isObject(value.media) ? value.media : {};
  if (typeof media.video !== "string" || media.video === "") throw new Error(NOT_A_PROJECT);
  const edit = isObject(value.edit) ? value.edit : {};
  checkEditCounts(edit, value.zoomSettings);
  return {
    name: typeof value.name === "string" && value.name !== "" ? value.name : null,
    media,
    session: isObject(value.session) ? value.session : {},
    zoomSettings: value.zoomSettings,
    edit,
  };
}

/**
 * The JSON value of a project file's `bytes`, held to the bounds of a stored edit before it is
 * decoded: throws `StoredTooLarge`, or `NOT_A_PROJECT` for anything but UTF-8 JSON.
 */
export function manifestJson(bytes: Uint8Array): unknown {
  checkStoredSize(bytes.byteLength);
  try {
    return parseStored(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch (error) {
    if (error instanceof StoredTooLarge) throw error;
    throw new Error(NOT_A_PROJECT, { cause: error });
  }
}

/** The manifest of a project file's `bytes`: `manifestJson`, then `readManifest`. */
export const parseManifest = (bytes: Uint8Array) => readManifest(manifestJson(bytes));

/** The session record a manifest opens, each file through `resolve`. */
export function manifestSession(
  m: ManifestRead,
  resolve: (name: unknown) => string,
): EditorSession {
  const s = m.session;
  const record: EditorSession = {
    videoPath: resolve(m.media.video),
    audioSystemPath: resolve(m.media.audioSystem),
    audioMicPath: resolve(m.media.audioMic),
    trackingPath: resolve(m.media.tracking),
    fps: finite(s.fps) && s.fps > 0 ? s.fps : 30,
  };
  if (typeof m.media.webcam === "string" && m.media.webcam !== "") {
    record.webcamPath = resolve(m.media.webcam);
  }
  for (const key of ["captureOffsetX", "captureOffsetY", "captureWidth", "captureHeight"]) {
    if (finite(s[key])) record[key] = s[key];
  }
  return record;
}

/**
 * The older form of a manifest's cut: one play segment from `trimIn` to `trimOut`, or null when
 * those keep the whole recording of `duration` seconds.
 */
export function trimmedEditList(edit: Fields, duration: number): EditSegment[] | null {
  const trimIn = finite(edit.trimIn) ? edit.trimIn : 0;
  const trimOut = finite(edit.trimOut) && edit.trimOut > 0 ? edit.trimOut : duration;
  if (trimIn > 0.01 || (duration > 0 && trimOut < duration - 0.01)) {
    return [{ kind: "play", start: Math.max(0, trimIn), end: Math.max(trimIn + 0.1, trimOut) }];
  }
  return null;
}

/**
 * The manifest's edit as the store applies it: each member through its reader, files through
 * `resolve`, the older cut when the edit list is missing or invalid, the zoom of the manifest.
 */
export function manifestEdit(
  m: ManifestRead,
  resolve: (name: unknown) => string,
  duration: number,
  report: (line: string) => void,
): StoredEdit {
  const members = readEditMembers(m.edit, resolve, report);
  const music = m.media.music;
  return {
    ...members,
    editList: members.editList ?? trimmedEditList(m.edit, duration),
    zoomSettings: readZoomSettings(m.zoomSettings),
    musicPath: typeof music === "string" && music !== "" ? resolve(music) || null : null,
  };
}
