// Ids of the editor's records (overlays, cards, keyframes, voice-over clips): a prefix, the
// time and a few random characters. They are only ever compared as strings.

export type IdPrefix = "ovl" | "card" | "kf" | "vo";

export function makeEditorId(prefix: IdPrefix, nowMs = Date.now()): string {
  return `${prefix}_${nowMs}_${Math.random().toString(36).substring(2, 7)}`;
}
