// The capture controller of the main window: fullscreen, region and window screenshots, the
// monitor picker's choice, and what follows every screenshot (editor, history, save, copy).
import { ref, type InjectionKey } from "vue";
import { useNotificationStore } from "../notifications/notification";
import { t } from "../i18n";
import { errorText, useVideoStore } from "../recording/video";
import { useSettingsStore } from "../settings/settings";
import {
  captureFullscreen as captureMonitor,
  captureWindow,
  copyToClipboard,
  getMonitorPreviews,
  getMonitors,
  saveImage,
  type MonitorInfo,
  type WindowInfo,
} from "../shell/commands";
import { getCurrentWindow, getWindow } from "../shell/window";
import { BlobUrlRegistry, bytesToObjectUrl } from "../ui/blobUrls";
import { logFailure, logNote } from "./captureLog";
import { cropImageToObjectUrl } from "./cropImage";
import { renderEditedScreenshot, useEditorStore } from "../screenshot-editor/store";
import { saveUrlToHistory } from "../screenshot-editor/history/history";
import { REGION_OVERLAY_LABEL, useRegionOverlay } from "./useRegionOverlay";

export type PendingAction = "fullscreen" | "region" | "record_fullscreen";

/** The rectangle the region overlay confirms, in pixels of the frozen picture. */
export interface RegionRect {
  x: number;
  y: number;
  width: number;
  height: number;
  dpr?: number;
}

export const HIDE_SETTLE_MS = 200;
export const REGION_HIDE_SETTLE_MS = 300;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The region in physical pixels: each value scaled, half-way values rounded up. */
export function scaleRegion(rect: RegionRect, fallbackDpr: number): RegionRect {
  const s = rect.dpr || fallbackDpr || 1;
  const px = (v: number) => Math.floor(v * s + 0.5);
  return { x: px(rect.x), y: px(rect.y), width: px(rect.width), height: px(rect.height) };
}

/** The recorder's "area" id: the monitor's index, then x, y, width and height. */
export const areaTarget = (index: number, r: RegionRect) =>
  `${index}:${r.x},${r.y},${r.width},${r.height}`;

export function useCapture() {
  const editor = useEditorStore();
  const video = useVideoStore();
  const settings = useSettingsStore();
  const notifications = useNotificationStore();
  const overlay = useRegionOverlay();
  const main = getCurrentWindow();

  const isWindowMode = ref(false);
  const isMonitorSelectorMode = ref(false);
  const pendingAction = ref<PendingAction | null>(null);
  const monitors = ref<MonitorInfo[]>([]);
  const monitorPreviews = ref<Record<number, string>>({});
  const selectedMonitorId = ref<number | undefined>(undefined);
  const fullscreenScreenshot = ref<string | null>(null);

  // Previews and frozen pictures; the editor owns the pictures it is given.
  const urls = new BlobUrlRegistry();
  // The monitor the frozen picture shows: the chosen one, or the primary at the time.
  let frozenMonitorId: number | undefined;
  // One capture at a time: a second one could hide the window under the first or crop the
  // wrong picture.
  let flow: string | null = null;
  let flowToken = 0;
  let regionShown = false;

  // A region capture waits for its overlay; an overlay that is no longer shown (its window
  // closed from outside) will never answer, so its capture must not block every later one.
  async function dropDeadRegionFlow(): Promise<void> {
    if (flow !== "region" || !regionShown) return;
    const token = flowToken;
    let visible: boolean;
    try {
      visible = (await (await getWindow(REGION_OVERLAY_LABEL))?.isVisible()) ?? false;
    } catch {
      visible = true;
    }
    if (!visible && token === flowToken && flow === "region") {
      logNote("[Capture] the region overlay is gone; its capture is dropped");
      end();
    }
  }

  async function begin(name: string): Promise<boolean> {
    await dropDeadRegionFlow();
    if (flow !== null) {
      logNote(`[Capture] ${name} ignored: a ${flow} capture is under way`);
      return false;
    }
    flow = name;
    flowToken += 1;
    regionShown = false;
    return true;
  }
  const end = () => {
    flow = null;
    regionShown = false;
  };
  const busy = () => flow !== null;

  async function fetchMonitors(): Promise<void> {
    try {
      monitors.value = await getMonitors();
    } catch (error) {
      logFailure("Failed to get monitors:", error);
    }
  }

  async function refreshMonitorPreviews(): Promise<void> {
    try {
      const previews = await getMonitorPreviews();
      const next: Record<number, string> = {};
      for (const [key, bytes] of Object.entries(previews)) {
        next[Number(key)] = urls.register(bytesToObjectUrl(bytes, "image/jpeg"));
      }
      const old = Object.values(monitorPreviews.value);
      monitorPreviews.value = next;
      for (const url of old) urls.release(url);
    } catch (error) {
      logFailure("Failed to get monitor previews:", error);
    }
  }

  async function showMain(focus: boolean): Promise<void> {
    try {
      await main.show();
      if (focus) await main.setFocus();
    } catch (error) {
      logFailure("Failed to show the main window:", error);
    }
  }

  async function autoSaveOriginal(bytes: Uint8Array): Promise<void> {
    const folder = settings.autoSaveScreenshotFolder;
    const targetDir = settings.autoSaveEnabled && folder !== "" ? folder : undefined;
    try {
      await saveImage(bytes, targetDir);
    } catch (error) {
      logFailure("Failed to auto-save original screenshot:", error);
    }
  }

  // Copies the framed picture once the editor has shown it, so the render never delays the
  // first sight of a capture. A picture replaced meanwhile is left to its own copy.
  async function autoCopyRendered(url = editor.imageData): Promise<void> {
    if (!url) return;
    const blob = editor.imageBlob;
    await editor.whenPainted(url);
    // A canvas may have shown the same picture under a fresh URL.
    const current = editor.imageData;
    if (!current || (current !== url && (blob === null || editor.imageBlob !== blob))) return;
    const release = editor.holdImage();
    try {
      const png = await renderEditedScreenshot(editor, current);
      await copyToClipboard(png);
    } catch (error) {
      logFailure("Failed to auto-copy screenshot:", error);
    } finally {
      release();
    }
  }

  function addToHistory(url: string): void {
    const release = editor.holdImage();
    void saveUrlToHistory(url).finally(release);
  }

  function openCapture(url: string, blob: Blob, bytes: Uint8Array): void {
    editor.setImage(url, blob);
    addToHistory(url);
    void autoSaveOriginal(bytes);
    void autoCopyRendered(url);
  }

  function openBytes(bytes: Uint8Array): void {
    const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/png" });
    openCapture(URL.createObjectURL(blob), blob, bytes);
  }

  async function captureFullscreen(monitorId?: number): Promise<void> {
    if (!(await begin("fullscreen"))) return;
    performance.mark("lq-capture-start");
    try {
      if (await main.isVisible().catch(() => false)) {
        await main.hide();
        await sleep(HIDE_SETTLE_MS);
      }
      performance.mark("lq-capture-hidden");
      const bytes = await captureMonitor(monitorId);
      performance.mark("lq-capture-bytes");
      openBytes(bytes);
      await showMain(true);
    } catch (error) {
      logFailure("Fullscreen capture error:", error);
      await showMain(false);
    } finally {
      end();
    }
  }

  function primaryMonitorId(): number | undefined {
    return (monitors.value.find((m) => m.is_primary) ?? monitors.value[0])?.id;
  }

  async function startRegionCapture(monitor?: MonitorInfo): Promise<void> {
    if (!(await begin("region"))) return;
    try {
      selectedMonitorId.value = monitor?.id;
      if (monitor === undefined && monitors.value.length === 0) await fetchMonitors();
      frozenMonitorId = monitor?.id ?? primaryMonitorId();
      await main.hide().catch(() => {});
      await sleep(REGION_HIDE_SETTLE_MS);
      const bytes = await captureMonitor(monitor?.id);
      const previous = fullscreenScreenshot.value;
      fullscreenScreenshot.value = urls.register(bytesToObjectUrl(bytes));
      urls.release(previous);
      // The flow goes on in onRegionConfirm or onRegionCancel.
      // Without its window the overlay has already brought the main window back.
      if (await overlay.openRegionOverlay(monitor, bytes)) regionShown = true;
      else end();
    } catch (error) {
      logFailure("Region capture error:", error);
      await showMain(false);
      end();
    }
  }

  function monitorIndex(id: number | undefined): number {
    return monitors.value.findIndex((m) => m.id === id);
  }

  // A recording of a monitor that is no longer listed would record another one.
  function recordingOnMissingMonitor(): void {
    const reason = "the monitor is no longer connected";
    logFailure("Failed to start recording:", reason);
    notifications.add(t("editor.video_errors.start_failed") + reason, "error");
  }

  async function onMonitorSelect(monitor: MonitorInfo): Promise<void> {
    isMonitorSelectorMode.value = false;
    const action = pendingAction.value;
    pendingAction.value = null;
    if (action === "fullscreen") await captureFullscreen(monitor.id);
    else if (action === "region") await startRegionCapture(monitor);
    else if (action === "record_fullscreen") {
      const index = monitorIndex(monitor.id);
      if (index < 0) recordingOnMissingMonitor();
      else await video.startRecording("screen", String(index));
    }
  }

  async function onWindowCapture(window: WindowInfo): Promise<void> {
    if (video.isVideoMode) {
      // Titles repeat: the core records the window by its id, the title goes along for its log.
      isWindowMode.value = false;
      const id = Number(window.id);
      await video.startRecording("window", window.title, Number.isSafeInteger(id) ? id : undefined);
      return;
    }
    if (!(await begin("window"))) return;
    try {
      openBytes(await captureWindow(window.id));
      isWindowMode.value = false;
    } catch (error) {
      logFailure("Window capture failed:", error);
      notifications.add("Failed to capture window: " + errorText(error), "error");
    } finally {
      end();
    }
  }

  async function cropFrozen(rect: RegionRect, frozen: string): Promise<void> {
    const release = urls.hold(frozen);
    try {
      const url = await cropImageToObjectUrl(frozen, rect);
      const blob = await (await fetch(url)).blob();
      editor.setImage(url, blob);
      addToHistory(url);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      void autoSaveOriginal(bytes);
      void autoCopyRendered(url);
    } catch (error) {
      logFailure("[RegionConfirm] crop failed:", error);
      notifications.add("Failed to crop region: " + errorText(error), "error");
    } finally {
      release();
    }
  }

  async function onRegionConfirm(rect: RegionRect): Promise<void> {
    if (flow !== "region") {
      logNote("[Capture] region confirm ignored: no region capture is under way");
      return;
    }
    try {
      const px = scaleRegion(rect, window.devicePixelRatio);
      if (video.isVideoMode) {
        const index = monitorIndex(frozenMonitorId);
        await overlay.exitRegionMode();
        if (index < 0) recordingOnMissingMonitor();
        else void video.startRecording("area", areaTarget(index, px));
        return;
      }
      const frozen = fullscreenScreenshot.value;
      if (frozen) await cropFrozen(px, frozen);
      await overlay.exitRegionMode();
    } finally {
      end();
    }
  }

  async function onRegionCancel(): Promise<void> {
    try {
      await overlay.exitRegionMode();
    } finally {
      if (flow === "region") end();
    }
  }

  function cleanup(): void {
    overlay.cleanup();
    urls.cleanup();
    monitorPreviews.value = {};
    fullscreenScreenshot.value = null;
  }

  return {
    isWindowMode,
    isMonitorSelectorMode,
    pendingAction,
    monitors,
    monitorPreviews,
    selectedMonitorId,
    fullscreenScreenshot,
    busy,
    fetchMonitors,
    refreshMonitorPreviews,
    captureFullscreen,
    startRegionCapture,
    onMonitorSelect,
    onWindowCapture,
    onRegionConfirm,
    onRegionCancel,
    autoSaveOriginal,
    autoCopyRendered,
    openCapture,
    cleanup,
  };
}

export type CaptureController = ReturnType<typeof useCapture>;

/** The main window's one controller, for the views that show its pickers. */
export const CAPTURE_KEY: InjectionKey<CaptureController> = Symbol("capture");
