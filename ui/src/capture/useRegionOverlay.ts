import type { MonitorInfo } from "../shell/commands";
import { emit, listen, type UnlistenFn } from "../shell/event";
import { createWebviewWindow } from "../shell/webview";
import {
  AppWindow,
  availableMonitors,
  getWindow,
  type Monitor,
  PhysicalPosition,
  PhysicalSize,
  primaryMonitor,
} from "../shell/window";

export const REGION_OVERLAY_LABEL = "region_overlay";

const OVERLAY_OPTIONS = {
  url: "index.html?region_overlay=true",
  decorations: false,
  transparent: true,
  alwaysOnTop: true,
  skipTaskbar: true,
  resizable: false,
  shadow: false,
  visible: false,
};

/** The first shell monitor that is the captured one: by name, else by place and size, else by size. */
function matchShellMonitor(monitors: Monitor[], monitor: MonitorInfo): Monitor | undefined {
  const sameSize = (m: Monitor) =>
    m.size.width === monitor.width && m.size.height === monitor.height;
  return (
    monitors.find((m) => m.name === monitor.name) ??
    monitors.find((m) => m.position.x === monitor.x && m.position.y === monitor.y && sameSize(m)) ??
    monitors.find(sameSize)
  );
}

/**
 * The region overlay window as the main window drives it: placed over the captured monitor,
 * fed the frozen picture, hidden again when the selection ends.
 */
export function useRegionOverlay() {
  // The picture of the region capture under way; null between captures.
  let picture: Uint8Array | null = null;
  let readyListener: Promise<UnlistenFn> | null = null;

  async function sendPicture(bytes: Uint8Array): Promise<void> {
    await emit("region-overlay-reset", null);
    await emit("region-overlay-image", Array.from(bytes));
  }

  // The overlay's page says it listens when it first loads and again whenever it loads anew
  // (its web process can restart while the window is hidden), so every such word during a
  // capture is answered with the picture.
  function ensureReadyListener(): Promise<UnlistenFn> {
    readyListener ??= listen("region-overlay-ready", () => {
      if (picture) sendPicture(picture).catch((e) => console.error("Region overlay feed:", e));
    }).catch((error) => {
      readyListener = null;
      throw error;
    });
    return readyListener;
  }

  async function resolveOverlayMonitor(monitor?: MonitorInfo): Promise<Monitor | null> {
    try {
      const monitors = await availableMonitors();
      const found =
        monitors.length > 0 && monitor ? matchShellMonitor(monitors, monitor) : undefined;
      return found ?? (await primaryMonitor()) ?? monitors[0] ?? null;
    } catch {
      return null;
    }
  }

  async function place(overlay: AppWindow, monitor: MonitorInfo | undefined): Promise<void> {
    const target = await resolveOverlayMonitor(monitor);
    const rect = target
      ? { ...target.position, ...target.size }
      : monitor && { x: monitor.x, y: monitor.y, width: monitor.width, height: monitor.height };
    if (!rect) return;
    await overlay.setPosition(PhysicalPosition(rect.x, rect.y));
    await overlay.setSize(PhysicalSize(rect.width, rect.height));
  }

  async function bringOut(overlay: AppWindow, monitor: MonitorInfo | undefined): Promise<void> {
    await place(overlay, monitor);
    await overlay.show();
    await overlay.setFocus();
  }

  async function showMain(): Promise<void> {
    const main = new AppWindow("main");
    await main.show();
    await main.setFocus();
  }

  /** Resolves true once the overlay is out, false when its window could not be made. */
  async function openRegionOverlay(
    monitor: MonitorInfo | undefined,
    bytes: Uint8Array,
  ): Promise<boolean> {
    await ensureReadyListener();
    picture = bytes;
    const existing = await getWindow(REGION_OVERLAY_LABEL);
    if (existing) {
      await bringOut(existing, monitor);
      await sendPicture(bytes);
      return true;
    }
    let created: AppWindow;
    try {
      created = await createWebviewWindow(REGION_OVERLAY_LABEL, OVERLAY_OPTIONS);
    } catch (error) {
      console.error("Failed to create the region overlay:", error);
      picture = null;
      await showMain();
      return false;
    }
    // The picture goes out once the new page says it listens.
    await bringOut(created, monitor);
    return true;
  }

  async function exitRegionMode(): Promise<void> {
    picture = null;
    try {
      await (await getWindow(REGION_OVERLAY_LABEL))?.hide();
    } finally {
      await showMain();
    }
  }

  function cleanup(): void {
    picture = null;
    const pending = readyListener;
    readyListener = null;
    pending?.then((unlisten) => unlisten()).catch(() => {});
  }

  return { resolveOverlayMonitor, openRegionOverlay, exitRegionMode, cleanup };
}
