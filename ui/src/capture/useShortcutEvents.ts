import type { CaptureController } from "./useCapture";

// The main window's event router for the shortcut, capture-bar, region-overlay and
// record-controls events. Its subscriptions arrive with the capture and recording features.
export function useShortcutEvents(capture: CaptureController) {
  async function setup(): Promise<void> {}
  return { capture, setup };
}

export type ShortcutEventRouter = ReturnType<typeof useShortcutEvents>;
