// What an edit of the list does to everything else on the timeline: overlays, zoom keyframes,
// the selection and voice-over clips live in output time, so each edit carries them along by
// its time mapping, dropping what fell inside a removed range.
import { EDIT_EPSILON, type EditSegment, type TimeMap } from "./editList";
import { MIN_OVERLAY_LENGTH, type OverlayRecord } from "./overlayRecords";
import type { ZoomKeyframe } from "./sessionRecords";
import { compareVoClips, fitCrossfades, voClipEnd, type VoClip } from "./voClips";

export const identityMap: TimeMap = (t) => t;

/**
 * Overlays by their ends: an end that is gone takes `fallback`, an overlay with both gone or
 * left shorter than the minimum is removed, keyframes that are gone are dropped.
 */
export function remapOverlays(
  overlays: readonly OverlayRecord[],
  map: TimeMap,
  fallback: number,
): OverlayRecord[] {
  const kept: OverlayRecord[] = [];
  for (const overlay of overlays) {
    const s = map(overlay.start);
    const e = map(overlay.end);
    if (s === null && e === null) continue;
    const start = s ?? fallback;
    const end = e ?? fallback;
    if (end - start < MIN_OVERLAY_LENGTH) continue;
    const moved: OverlayRecord = { ...overlay, start, end };
    if (overlay.keyframes) {
      moved.keyframes = overlay.keyframes.flatMap((k) => {
        const time = map(k.time);
        return time === null ? [] : [{ ...k, time }];
      });
    }
    kept.push(moved);
  }
  return kept;
}

export function remapZoomKeyframes(
  keyframes: readonly ZoomKeyframe[],
  map: TimeMap,
): ZoomKeyframe[] {
  return keyframes.flatMap((k) => {
    const time = map(k.time);
    return time === null ? [] : [{ ...k, time }];
  });
}

export interface Selection {
  rangeStart: number | null;
  rangeEnd: number | null;
}

/** Both ends moved, or the selection cleared when either end is gone. */
export function remapSelection(selection: Selection, map: TimeMap): Selection {
  if (selection.rangeStart === null || selection.rangeEnd === null) return { ...selection };
  const rangeStart = map(selection.rangeStart);
  const rangeEnd = map(selection.rangeEnd);
  if (rangeStart === null || rangeEnd === null) return { rangeStart: null, rangeEnd: null };
  return { rangeStart, rangeEnd };
}

/**
 * Clips by their two ends; a clip with an end gone, or left without length, is removed. The
 * in-point stays, so a clip spanning a cut now stops earlier in its file.
 */
export function remapVoClips(clips: readonly VoClip[], map: TimeMap): VoClip[] {
  const kept: VoClip[] = [];
  for (const clip of clips) {
    const start = map(clip.start);
    const end = map(voClipEnd(clip));
    if (start === null || end === null || end - start < EDIT_EPSILON) continue;
    kept.push(fitCrossfades({ ...clip, start, duration: end - start }));
  }
  return kept.sort(compareVoClips);
}

/** The state a drag starts from; every move of the drag is computed from it afresh. */
export interface EditSnapshot extends Selection {
  editList: EditSegment[];
  overlays: OverlayRecord[];
  zoomKeyframes: ZoomKeyframe[];
  voClips: VoClip[];
  /** The first segment's start when it plays, else 0. */
  firstStart: number;
  /** The last segment's end when it plays, else the recording's length. */
  lastEnd: number;
}

export function takeEditSnapshot(
  state: Omit<EditSnapshot, "firstStart" | "lastEnd">,
  sourceDuration: number,
): EditSnapshot {
  // The records are JSON (they are stored as such), and the store's are reactive proxies,
  // which a structured clone refuses.
  const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
  const first = state.editList[0];
  const last = state.editList[state.editList.length - 1];
  return {
    editList: copy(state.editList),
    overlays: copy(state.overlays),
    zoomKeyframes: copy(state.zoomKeyframes),
    voClips: copy(state.voClips),
    firstStart: first?.kind === "play" ? first.start : 0,
    lastEnd: last?.kind === "play" ? last.end : sourceDuration,
    rangeStart: state.rangeStart,
    rangeEnd: state.rangeEnd,
  };
}
