// What counts as edit state, written once: each member with the slice that holds it, how it is
// read, what an opening does to it and how a stored edit puts it back. Saving, the unsaved-change
// mark, the last-edit record, resetting and restoring are derived from the one table, so a new
// member is one entry, and the compiler asks for every part of it.
import { watch, type Ref } from "vue";
import { LAST_EDIT_KEY, type EditState, type StoredEdit } from "../model/sessionRecords";
import { writeStorage } from "./storage";

/** A burst of edits writes the last-edit record once, this long after its last change. */
const LAST_EDIT_DELAY_MS = 600;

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

/**
 * The saved mark and the last-edit record of the open session's edit state. `session` is its
 * video's path while one is open; `isLoading` holds the record back while an opening runs.
 */
export function useEditStateRecord(
  table: EditStateTable,
  session: Ref<{ videoPath: string } | null>,
  isLoading: Ref<boolean>,
) {
  const editState = () => readEditState(table);
  const editStateText = () => JSON.stringify(editState());

  let savedText: string | null = null;

  function markSaved(): void {
    savedText = session.value ? editStateText() : null;
  }

  const forgetSaved = () => void (savedText = null);

  function hasUnsavedChanges(): boolean {
    if (!session.value || savedText === null) return false;
    return editStateText() !== savedText;
  }

  function persistLastEdit(): void {
    const open = session.value;
    if (!open || isLoading.value) return;
    writeStorage(LAST_EDIT_KEY, JSON.stringify({ videoPath: open.videoPath, edit: editState() }));
  }

  let lastEditTimer: ReturnType<typeof setTimeout> | null = null;
  // The text reads every member deeply, so any change of the edit restarts the wait.
  watch(editStateText, () => {
    if (!session.value) return;
    if (lastEditTimer !== null) clearTimeout(lastEditTimer);
    lastEditTimer = setTimeout(() => {
      lastEditTimer = null;
      persistLastEdit();
    }, LAST_EDIT_DELAY_MS);
  });

  return { editState, markSaved, forgetSaved, hasUnsavedChanges, persistLastEdit };
}
