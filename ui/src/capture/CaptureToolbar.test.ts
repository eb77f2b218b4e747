import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../notifications/notification";
import { tooltip } from "../ui/tooltip";
import { i18n } from "../i18n";
import { useVideoStore } from "../recording/video";
import type { MonitorInfo } from "../shell/commands";
import { accessibleName, buttonNames } from "../testing/accessibleName";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import CaptureToolbar from "./CaptureToolbar.vue";
import { CAPTURE_KEY, type CaptureController } from "./useCapture";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

const monitor = (id: number, name: string, is_primary: boolean): MonitorInfo => ({
  id,
  name,
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  is_primary,
});
const TWO = [monitor(11, "HDMI-1", false), monitor(12, "DP-1", true)];
const PNG = [137, 80, 78, 71, 13, 10, 26, 10];

async function mountToolbar({
  monitors = [TWO[1]!],
  capture = (): unknown => PNG,
}: { monitors?: MonitorInfo[]; capture?: (args: Record<string, unknown>) => unknown } = {}) {
  bridge = installBridge("main", {
    get_monitors: () => monitors,
    capture_fullscreen: capture,
  });
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  const startRecording = vi.spyOn(video, "startRecording").mockResolvedValue(undefined);
  const togglePause = vi.spyOn(video, "togglePause").mockResolvedValue(undefined);
  const stopRecording = vi.spyOn(video, "stopRecording").mockResolvedValue(undefined);
  const openCapture = vi.fn();
  wrapper = mount(CaptureToolbar, {
    attachTo: document.body,
    global: {
      plugins: [pinia, i18n],
      directives: { tooltip },
      provide: { [CAPTURE_KEY]: { openCapture } as unknown as CaptureController },
    },
  });
  await flushPromises();
  return { bar: wrapper, video, openCapture, startRecording, togglePause, stopRecording };
}

const menuRows = () => [...document.querySelectorAll<HTMLElement>("[data-lq-menu] button")];

async function choose(bar: VueWrapper, kind: string, label: string) {
  await bar.get(`[data-lq-capture='${kind}']`).trigger("click");
  await flushPromises();
  const row = menuRows().find((r) => r.textContent?.trim() === label);
  if (!row) throw new Error(`no row ${label} in ${menuRows().map((r) => r.textContent)}`);
  row.click();
  await flushPromises();
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.restoreAllMocks();
});

describe("while a recording runs", () => {
  it.each<[number, string]>([
    [59 * 60 + 59, "59:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
  ])("%i s reads %s", async (seconds, shown) => {
    const { bar, video } = await mountToolbar();
    video.isRecording = true;
    video.recordingDuration = seconds;
    await flushPromises();
    expect(bar.get("[data-lq-recording-time]").text()).toBe(shown);
  });

  it("shows only the clock, pause and stop in place of the capture buttons", async () => {
    const { bar, video, togglePause, stopRecording } = await mountToolbar({ monitors: TWO });
    video.isRecording = true;
    await flushPromises();
    expect(bar.find("[data-lq-capture]").exists()).toBe(false);
    expect(buttonNames(bar.element)).toEqual(["Pause Recording", "Stop Recording"]);
    expect(bar.get("[data-lq-recording-mark]").classes()).toContain("animate-pulse");

    await bar.get("[data-lq-recording-pause]").trigger("click");
    video.isPaused = true;
    await flushPromises();
    expect(buttonNames(bar.element)).toEqual(["Resume Recording", "Stop Recording"]);
    expect(bar.get("[data-lq-recording-mark]").classes()).not.toContain("animate-pulse");
    await bar.get("[data-lq-recording-stop]").trigger("click");
    expect([togglePause.mock.calls.length, stopRecording.mock.calls.length]).toEqual([1, 1]);

    video.isRecording = false;
    await flushPromises();
    expect(buttonNames(bar.element)).toEqual(["Fullscreen", "Region", "Window"]);
  });
});

describe("capture buttons", () => {
  it.each<[string, boolean, string[]]>([
    ["screenshot", false, ["Fullscreen", "Region", "Window"]],
    ["video", true, ["Record Screen", "Record Area", "Record Window"]],
  ])("in %s mode they are named for it", async (_, videoMode, names) => {
    const { bar, video } = await mountToolbar();
    video.isVideoMode = videoMode;
    await flushPromises();
    expect(buttonNames(bar.element)).toEqual(names);
    expect(bar.get("[data-lq-capture-toolbar]").classes().includes("lq-capture-video")).toBe(
      videoMode,
    );
  });

  it("with one monitor, region and window go to the navbar without a monitor", async () => {
    const { bar } = await mountToolbar();
    await bar.get("[data-lq-capture='region']").trigger("click");
    await bar.get("[data-lq-capture='window']").trigger("click");
    expect(bar.emitted()).toMatchObject({ "capture-region": [[]], "capture-window": [[]] });
  });

  it("with one monitor in video mode, fullscreen records the recorder's default screen", async () => {
    const { bar, video, startRecording } = await mountToolbar();
    video.isVideoMode = true;
    await flushPromises();
    await bar.get("[data-lq-capture='fullscreen']").trigger("click");
    expect(startRecording.mock.calls).toEqual([["screen"]]);
    expect(bridge.calls.some((c) => c.cmd === "capture_fullscreen")).toBe(false);
  });

  it("with two monitors, the drop-downs name the primary as the main one", async () => {
    const { bar } = await mountToolbar({ monitors: TWO });
    await bar.get("[data-lq-capture='fullscreen']").trigger("click");
    await flushPromises();
    expect(menuRows().map((r) => r.textContent?.trim())).toEqual(["HDMI-1", "DP-1 (Main)"]);
    menuRows()[0]!.click();
    await choose(bar, "region", "DP-1 (Main)");
    expect(bar.emitted("capture-region")).toEqual([[TWO[1]]]);
  });

  it("in video mode the fullscreen choice records that monitor by its place in the list", async () => {
    const { bar, video, startRecording } = await mountToolbar({ monitors: TWO });
    video.isVideoMode = true;
    await flushPromises();
    await choose(bar, "fullscreen", "DP-1 (Main)");
    expect(startRecording).toHaveBeenCalledWith("screen", "1");
    expect(bridge.calls.some((c) => c.cmd === "capture_fullscreen")).toBe(false);
  });
});

describe("toolbar capture", () => {
  it("takes the chosen monitor at once and hands the picture to the editor's owner", async () => {
    const { bar, openCapture } = await mountToolbar({ monitors: TWO });
    await choose(bar, "fullscreen", "HDMI-1");
    expect(bridge.calls.filter((c) => /^plugin:window\|hide$/.test(c.cmd))).toEqual([]);
    expect(bridge.calls.find((c) => c.cmd === "capture_fullscreen")?.args).toEqual({
      monitorId: 11,
    });
    expect(openCapture).toHaveBeenCalledOnce();
    const [url, blob, bytes] = openCapture.mock.calls[0] as [string, Blob, Uint8Array];
    expect(url).toMatch(/^blob:/);
    expect(blob.type).toBe("image/png");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(Uint8Array.from(PNG));
    expect([...bytes]).toEqual(PNG);
  });

  it("a failure is logged and shown as a toast, and nothing is opened", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bar, openCapture } = await mountToolbar({
      capture: () => {
        throw "no display";
      },
    });
    await bar.get("[data-lq-capture='fullscreen']").trigger("click");
    await flushPromises();
    expect(error).toHaveBeenCalledWith("Failed to capture:", "no display");
    const toasts = useNotificationStore().notifications;
    expect(toasts.map((n) => [n.message, n.type])).toEqual([
      ["Capture failed: no display", "error"],
    ]);
    expect(openCapture).not.toHaveBeenCalled();
  });
});

it("reads the monitors once, when mounted", async () => {
  const { bar, video } = await mountToolbar({ monitors: TWO });
  video.isRecording = true;
  await flushPromises();
  video.isRecording = false;
  await flushPromises();
  expect(bridge.calls.filter((c) => c.cmd === "get_monitors")).toHaveLength(1);
  expect(accessibleName(bar.get("[data-lq-capture='fullscreen']").element)).toBe("Fullscreen");
});
