// The preview's transport keys, taken on the whole window before any other handler: Space
// plays and pauses, the arrows step the playhead (or nudge the selected overlay).

export interface PreviewKeyStore {
  readonly currentTime: number;
  readonly duration: number;
  readonly fps: number;
  readonly activePane: "preview" | "timeline";
  readonly hasSelectedOverlay: boolean;
  togglePlay(): void;
  pause(): void;
  seek(t: number): void;
  nudgeSelectedOverlay(dx: number, dy: number): void;
}

const NUDGE = 0.005;
const NUDGE_SHIFTED = 0.02;

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target.isContentEditable
  );
}

const isSlider = (target: EventTarget | null) =>
  target instanceof HTMLInputElement && target.type === "range";

function isSpace(e: KeyboardEvent): boolean {
  return e.code === "Space" || e.key === " ";
}

/** The step of Left and Right: a frame, a second, 5 s or a minute. */
export function arrowStep(e: Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "shiftKey">, fps: number) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && e.shiftKey) return 60;
  if (e.shiftKey) return 5;
  if (ctrl) return 1;
  return 1 / (fps > 0 ? fps : 30);
}

function stop(e: KeyboardEvent): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** Handles one key; true when it was the preview's. */
export function handlePreviewKey(e: KeyboardEvent, store: PreviewKeyStore): boolean {
  const target = e.target;
  if (isSpace(e)) {
    if (isTypingTarget(target) && !isSlider(target)) return false;
    stop(e);
    const focused = document.activeElement;
    if (
      focused instanceof HTMLElement &&
      (focused instanceof HTMLButtonElement ||
        focused instanceof HTMLInputElement ||
        focused.getAttribute("role") === "button")
    ) {
      focused.blur();
    }
    store.togglePlay();
    return true;
  }
  const arrows: Record<string, [number, number]> = {
    ArrowLeft: [-1, 0],
    ArrowRight: [1, 0],
    ArrowUp: [0, -1],
    ArrowDown: [0, 1],
  };
  const direction = arrows[e.key];
  if (!direction || isTypingTarget(target)) return false;
  if (store.activePane === "preview" && store.hasSelectedOverlay) {
    stop(e);
    const step = e.shiftKey ? NUDGE_SHIFTED : NUDGE;
    store.nudgeSelectedOverlay(direction[0] * step, direction[1] * step);
    return true;
  }
  if (direction[0] === 0) return false;
  stop(e);
  const t = store.currentTime + direction[0] * arrowStep(e, store.fps);
  store.pause();
  store.seek(Math.min(Math.max(t, 0), store.duration));
  return true;
}
