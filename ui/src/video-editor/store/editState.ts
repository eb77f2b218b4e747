// What counts as edit state, written once: each member with the slice that holds it, how it is
// read, what an opening does to it and how a stored edit puts it back. Saving, the unsaved-change
// mark, the last-edit record, resetting and restoring are derived from the one table, so a new
// member is one entry, and the compiler asks for every part of it.
import type { EditState, StoredEdit } from "../model/sessionRecords";

export type SliceName = "edits" | "overlays" | "zoom" | "mix" | "voiceOver" | "motion";

export interface EditMember<K extends keyof EditState> {
  slice: SliceName;
  read: () => EditState[K];
  /** What an opening leaves of it; null when it outlives the session (a setting of the user's). */
  reset: (() => void) | null;
  restore: (edit: StoredEdit) => void;
}

/** Every member of an edit state, in the order its text lists them. */
export type EditStateTable = { [K in keyof EditState]-?: EditMember<K> };

const members = (table: EditStateTable) =>
  Object.entries(table) as [keyof EditState, EditMember<keyof EditState>][];

export function readEditState(table: EditStateTable): EditState {
  return Object.fromEntries(
    members(table).map(([key, member]) => [key, member.read()]),
  ) as unknown as EditState;
}

export function resetEditState(table: EditStateTable): void {
  for (const [, member] of members(table)) member.reset?.();
}

export function restoreEditState(table: EditStateTable, edit: StoredEdit): void {
  for (const [, member] of members(table)) member.restore(edit);
}
