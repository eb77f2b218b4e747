// Voice-over clips as the editor keeps them.
import type { VoClipData } from "../../shell/commands";
import { makeEditorId } from "./editorId";

/** A voice-over clip as the editor keeps it; the id is the editor's own. */
export interface VoClip extends VoClipData {
  id: string;
}

/** What a caller hands to `addVoClip`: the id, gain and fades fall back to their defaults. */
export type NewVoClip = Pick<VoClipData, "path" | "start" | "duration" | "inPoint"> &
  Partial<Pick<VoClip, "id" | "gain" | "crossIn" | "crossOut">>;

export const newVoClipId = (nowMs = Date.now()): string => makeEditorId("vo", nowMs);

/** By start, ties by id in string order. */
export function compareVoClips(a: VoClip, b: VoClip): number {
  if (a.start !== b.start) return a.start - b.start;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export const voClipEnd = (clip: VoClipData): number => clip.start + Math.max(0, clip.duration);

export const sortVoClips = <T extends VoClip>(list: readonly T[]): T[] =>
  [...list].sort(compareVoClips);

/** Takes and clips this long or shorter are dropped. */
export const MIN_TAKE_SECONDS = 0.05;
/** Fade at both ends of a take laid over another clip. */
export const VO_OVERLAP_CROSSFADE = 0.15;

/** Where a take goes on the timeline: its start, and the end of the selection it was made over. */
export interface TakePlace {
  start: number;
  end: number | null;
}

/**
 * The clip a take of `recorded` seconds becomes: cut to its selection, crossfaded at both ends
 * where it overlaps a clip already there; null when too short to keep.
 */
export function placeTake(
  place: TakePlace,
  path: string,
  recorded: number,
  existing: readonly VoClipData[],
): NewVoClip | null {
  if (!(recorded > MIN_TAKE_SECONDS)) return null;
  const { start } = place;
  const duration = place.end === null ? recorded : Math.min(recorded, place.end - start);
  if (!(duration > MIN_TAKE_SECONDS)) return null;
  const overlaps = existing.some(
    (clip) => clip.start < start + duration && voClipEnd(clip) > start,
  );
  const cross = overlaps ? VO_OVERLAP_CROSSFADE : 0;
  return { path, start, duration, inPoint: 0, crossIn: cross, crossOut: cross };
}

/** The clip with its two fades scaled down together so that they fit inside it. */
export function fitCrossfades<T extends VoClipData>(clip: T): T {
  const d = Math.max(0, clip.duration);
  const a = Math.max(0, clip.crossIn);
  const b = Math.max(0, clip.crossOut);
  if (a + b > 0 && a + b > d)
    return { ...clip, crossIn: (a * d) / (a + b), crossOut: (b * d) / (a + b) };
  return { ...clip, crossIn: a, crossOut: b };
}

export function newVoClip(clip: NewVoClip): VoClip {
  return {
    id: clip.id ?? newVoClipId(),
    path: clip.path,
    start: clip.start,
    duration: clip.duration,
    inPoint: clip.inPoint,
    gain: clip.gain ?? 1,
    crossIn: clip.crossIn ?? 0,
    crossOut: clip.crossOut ?? 0,
  };
}

const finite = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

/**
 * The clips of a stored list, completed and sorted: entries without a path or a length are
 * dropped, every number is checked, and `mapPath` turns each stored path into the one to use.
 */
export function readVoClips(value: unknown, mapPath: (path: string) => string): VoClip[] {
  if (!Array.isArray(value)) return [];
  const clips: VoClip[] = [];
  for (const entry of value as unknown[]) {
    if (typeof entry !== "object" || entry === null) continue;
    const e = entry as Record<string, unknown>;
    const duration = finite(e.duration) ?? 0;
    if (typeof e.path !== "string" || e.path === "" || duration <= 0) continue;
    clips.push({
      id: typeof e.id === "string" && e.id !== "" ? e.id : newVoClipId(),
      path: mapPath(e.path),
      start: Math.max(0, finite(e.start) ?? 0),
      duration,
      inPoint: Math.max(0, finite(e.inPoint) ?? 0),
      gain: finite(e.gain) ?? 1,
      crossIn: Math.max(0, finite(e.crossIn) ?? 0),
      crossOut: Math.max(0, finite(e.crossOut) ?? 0),
    });
  }
  return clips.sort(compareVoClips);
}

/**
 * A mix file beside the recording, named after it, so that two recordings of one folder keep
 * mixes of their own: "/v/talk.mp4" gives "/v/talk_vo_mix.wav".
 */
export function mixPathFor(videoPath: string, mix: "vo_mix" | "card_mix"): string {
  const cut = Math.max(videoPath.lastIndexOf("/"), videoPath.lastIndexOf("\\"));
  const folder = cut < 0 ? "." : videoPath.slice(0, cut);
  const name = videoPath.slice(cut + 1);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const separator = folder.includes("\\") ? "\\" : "/";
  return `${folder}${separator}${stem}_${mix}.wav`;
}
