// The keys of a selected overlay: Escape deselects, Delete or Backspace removes it and Ctrl+D
// (Cmd+D) duplicates it; keys typed into a field are the field's.
import { isTypingTarget } from "../preview/previewKeys";

export interface OverlayKeyStore {
  readonly selectedOverlayId: string | null;
  selectOverlay(id: string | null): void;
  removeOverlay(id: string): void;
  duplicateOverlay(id: string): void;
}

/** Handles one key-down; true when it was the overlay's. */
export function handleOverlayKey(e: KeyboardEvent, store: OverlayKeyStore): boolean {
  const id = store.selectedOverlayId;
  if (id === null || isTypingTarget(e.target)) return false;
  if (e.key === "Escape") {
    store.selectOverlay(null);
    return true;
  }
  if (e.key === "Delete" || e.key === "Backspace") {
    e.preventDefault();
    store.removeOverlay(id);
    return true;
  }
  if ((e.ctrlKey || e.metaKey) && (e.key === "d" || e.key === "D")) {
    e.preventDefault();
    store.duplicateOverlay(id);
    return true;
  }
  return false;
}
