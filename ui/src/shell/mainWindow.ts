import { currentWindowLabel } from "./metadata";
import { getCurrentWindow } from "./window";

const MINIMIZE_SETTLE_MS = 250;

/** Gets the main window out of the picture before a recording is confirmed. */
export async function minimizeMainForRecording(): Promise<void> {
  if (currentWindowLabel() !== "main") return;
  try {
    const main = getCurrentWindow();
    if (!(await main.isVisible()) || (await main.isMinimized())) return;
    await main.minimize();
    // The window manager animates the minimise; the first frames must not show it.
    await new Promise((resolve) => setTimeout(resolve, MINIMIZE_SETTLE_MS));
  } catch (error) {
    console.error("Failed to minimize for recording:", error);
  }
}

/** Brings the main window back after a recording ended or failed. */
export async function restoreMainWindow(): Promise<void> {
  if (currentWindowLabel() !== "main") return;
  try {
    const main = getCurrentWindow();
    if (await main.isMinimized()) await main.unminimize();
    await main.show();
    await main.setFocus();
  } catch (error) {
    console.error("Failed to restore main window:", error);
  }
}
