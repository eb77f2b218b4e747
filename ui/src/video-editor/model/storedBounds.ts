// The bounds of an edit read from outside the running editor (a project manifest, the last-edit
// record). Each is far past any real edit; a file beyond one is refused whole, with the reason,
// before anything of the open edit changes: a manifest of 100,000 overlays stopped the page.
import { t } from "../../i18n";
import { isObject, type Fields } from "./storedValues";

/** A manifest or a stored record of more bytes is not read: a real one is tens of kilobytes. */
export const MAX_STORED_BYTES = 16 * 1024 * 1024;
/** Arrays and objects nested deeper are refused before parsing: a manifest nests five deep. */
export const MAX_STORED_DEPTH = 64;
export const MAX_SEGMENTS = 10_000;
export const MAX_OVERLAYS = 2_000;
export const MAX_CARDS = 500;
export const MAX_VO_CLIPS = 1_000;
/** The zoom's keyframes, and the keyframes of all overlays together. */
export const MAX_KEYFRAMES = 10_000;

/** What is beyond a bound; its message says which and by how much. */
export class StoredTooLarge extends Error {
  override name = "StoredTooLarge";
}

/** Whether arrays and objects of a JSON text nest deeper than `limit`, found without parsing. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c)
        i++; // the escaped character is never a quote that ends the string
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}

const megabytes = (bytes: number) => (bytes / (1024 * 1024)).toFixed(1);

/** Throws when `bytes` of text are more than a stored edit may have. */
export function checkStoredSize(bytes: number): void {
  if (bytes > MAX_STORED_BYTES) {
    throw new StoredTooLarge(
      t("video_editor.stored_too_big", {
        size: megabytes(bytes),
        max: megabytes(MAX_STORED_BYTES),
      }),
    );
  }
}

/**
 * The JSON value of a stored text held to the size and depth bounds (`StoredTooLarge`); a text
 * that is not JSON throws the parser's SyntaxError.
 */
export function parseStored(text: string): unknown {
  checkStoredSize(text.length);
  if (nestsDeeperThan(text, MAX_STORED_DEPTH)) {
    throw new StoredTooLarge(t("video_editor.stored_too_deep", { max: MAX_STORED_DEPTH }));
  }
  return JSON.parse(text) as unknown;
}

const lengthOf = (value: unknown) => (Array.isArray(value) ? value.length : 0);

function overlayKeyframes(overlays: unknown): number {
  let count = 0;
  if (Array.isArray(overlays)) {
    for (const overlay of overlays as unknown[]) {
      if (isObject(overlay)) count += lengthOf(overlay.keyframes);
    }
  }
  return count;
}

/**
 * Throws when a stored edit object holds more of any list than an edit may have; `zoom` is
 * its zoom settings (the manifest keeps them beside the edit).
 */
export function checkEditCounts(edit: Fields, zoom: unknown): void {
  const counts = [
    ["segments", lengthOf(edit.editList), MAX_SEGMENTS],
    ["overlays", lengthOf(edit.overlays), MAX_OVERLAYS],
    ["cards", lengthOf(edit.cards), MAX_CARDS],
    ["vo_clips", lengthOf(edit.voClips), MAX_VO_CLIPS],
    ["keyframes", isObject(zoom) ? lengthOf(zoom.keyframes) : 0, MAX_KEYFRAMES],
    ["keyframes", overlayKeyframes(edit.overlays), MAX_KEYFRAMES],
  ] as const;
  for (const [what, count, max] of counts) {
    if (count > max) {
      throw new StoredTooLarge(
        t("video_editor.stored_too_many", { count, max, what: t(`video_editor.stored_${what}`) }),
      );
    }
  }
}
