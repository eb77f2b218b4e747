// The strip's keys on the window: zoom, Home, deleting the freeze or speed region whose popover
// is open, and Escape. Keys typed into a field are the field's.

export interface StripKeyActions {
  zoomBy(factor: number): void;
  zoomToFit(): void;
  seek(t: number): void;
  readonly hasSelectedOverlay: boolean;
  /** The freeze whose popover is open. */
  readonly openFreeze: number | null;
  /** The speed region the selection names while the speed popover is open. */
  readonly openSpeedRegion: number | null;
  removeHold(index: number): void;
  removeSpeedRegion(index: number): void;
  closeFreezePopover(): void;
  clearSelectionRange(): void;
}

function isTypingTarget(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLElement && target.isContentEditable)
  );
}

type KeyEventLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "target"> & {
  preventDefault(): void;
};

/** Handles one key-down; true when it was the strip's. */
export function handleStripKey(e: KeyEventLike, zoomStep: number, a: StripKeyActions): boolean {
  if (isTypingTarget(e.target)) return false;
  const done = () => (e.preventDefault(), true);
  if (e.ctrlKey || e.metaKey) {
    if (e.key === "=" || e.key === "+") return (a.zoomBy(zoomStep), done());
    if (e.key === "-" || e.key === "_") return (a.zoomBy(1 / zoomStep), done());
    if (e.key === "0") return (a.zoomToFit(), done());
  }
  if (e.code === "Home") return (a.seek(0), done());
  if ((e.key === "Delete" || e.key === "Backspace") && !a.hasSelectedOverlay) {
    if (a.openFreeze !== null) {
      a.removeHold(a.openFreeze);
      a.closeFreezePopover();
      return done();
    }
    if (a.openSpeedRegion !== null) {
      a.removeSpeedRegion(a.openSpeedRegion);
      return done();
    }
    return false;
  }
  if (e.key === "Escape") {
    if (a.openFreeze !== null) a.closeFreezePopover();
    else a.clearSelectionRange();
    return true;
  }
  return false;
}
