import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n, SUPPORTED_LOCALES } from "../i18n";
import { useVideoStore, VIDEO_MODE_KEY } from "../recording/video";
import { accessibleName, buttonNames } from "../testing/accessibleName";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import EditorNavbar from "./EditorNavbar.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

function mountBar(slots: Record<string, string> = {}) {
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  wrapper = mount(EditorNavbar, { global: { plugins: [pinia, i18n] }, slots });
  return { video, bar: wrapper };
}

beforeEach(() => {
  localStorage.clear();
  bridge = installBridge("main");
});
afterEach(() => {
  wrapper?.unmount();
  bridge.remove();
});

describe("mode switch", () => {
  it("flips the mode and remembers it", async () => {
    const { video, bar } = mountBar();
    await bar.find("[data-lq-mode='screenshot']").trigger("click");
    expect(video.isVideoMode).toBe(true);
    expect(localStorage.getItem(VIDEO_MODE_KEY)).toBe("true");
    await bar.find("[data-lq-mode='video']").trigger("click");
    expect(localStorage.getItem(VIDEO_MODE_KEY)).toBe("false");
  });

  it("starts in the stored mode", () => {
    localStorage.setItem(VIDEO_MODE_KEY, "true");
    expect(mountBar().video.isVideoMode).toBe(true);
  });

  it.each<[boolean, boolean, string]>([
    [false, false, "Switch to Video"],
    [true, false, "Switch to Screenshot"],
    [true, true, "Recording..."],
    [false, true, "Recording..."],
  ])("video mode %s, recording %s: labelled %j", async (mode, recording, label) => {
    const { video, bar } = mountBar();
    video.isVideoMode = mode;
    video.isRecording = recording;
    await flushPromises();
    expect(bar.find("[data-lq-mode-label]").text()).toBe(label);
    const buttons = bar.findAll("[data-lq-mode-switch] button");
    expect(buttons.map((b) => b.attributes("disabled") !== undefined)).toEqual([
      recording,
      recording,
    ]);
  });

  it("cannot be used while recording", async () => {
    const { video, bar } = mountBar();
    video.isRecording = true;
    await flushPromises();
    await bar.find("[data-lq-mode='screenshot']").trigger("click");
    expect(video.isVideoMode).toBe(false);
  });
});

it.each<[boolean, string, string]>([
  [true, "video", "shot"],
  [false, "shot", "video"],
])(
  "with video mode %s only the %s tools take the focus or are read out",
  async (mode, shown, hidden) => {
    const { video, bar } = mountBar({
      "video-tools": `<button data-tool="video">fps</button>`,
      "screenshot-tools": `<button data-tool="shot">arrow</button>`,
    });
    video.isVideoMode = mode;
    await flushPromises();
    const group = (tool: string) => bar.get(`[data-tool='${tool}']`).element.parentElement!;
    expect(group(shown).hasAttribute("inert")).toBe(false);
    expect(group(shown).getAttribute("aria-hidden")).not.toBe("true");
    expect(group(hidden).hasAttribute("inert")).toBe(true);
    expect(group(hidden).getAttribute("aria-hidden")).toBe("true");
  },
);

it("loads the microphones, cameras and encoders in that order when shown", async () => {
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  const order: string[] = [];
  for (const name of ["loadAudioDevices", "loadWebcams", "loadCodecs"] as const) {
    vi.spyOn(video, name).mockImplementation(async () => {
      await Promise.resolve();
      order.push(name);
    });
  }
  wrapper = mount(EditorNavbar, { global: { plugins: [pinia, i18n] } });
  await flushPromises();
  expect(order).toEqual(["loadAudioDevices", "loadWebcams", "loadCodecs"]);
});

describe("accessible names", () => {
  const NAMES = {
    screenshot: ["Switch to Video", "Switch to Screenshot", "Settings"],
    window: ["Minimize window", "Maximize window", "Close window"],
  };

  it.each<[string, boolean]>([
    ["screenshot mode", false],
    ["video mode", true],
  ])("in %s every button says what it does, each differently", async (_, videoMode) => {
    const { video, bar } = mountBar();
    video.isVideoMode = videoMode;
    await flushPromises();
    expect(buttonNames(bar.element)).toEqual([...NAMES.screenshot, ...NAMES.window]);
  });

  it("names the mode switch by its action while recording, with the reason it is off", async () => {
    const { video, bar } = mountBar();
    video.isRecording = true;
    await flushPromises();
    const camera = bar.find("[data-lq-mode='screenshot']").element;
    expect(accessibleName(camera)).toBe("Switch to Video");
    expect(bar.find(`#${camera.getAttribute("aria-describedby")}`).text()).toBe("Recording...");
  });

  it.each(SUPPORTED_LOCALES)("in %s no two buttons share a name", async (code) => {
    i18n.global.locale.value = code;
    onTestFinished(() => void (i18n.global.locale.value = "en"));
    const { bar } = mountBar();
    await flushPromises();
    const names = buttonNames(bar.element);
    expect(names.every((n) => n !== "")).toBe(true);
    expect(new Set(names).size).toBe(names.length);
  });
});

describe("maximise button", () => {
  it("is named by what a press does: restore once the window is maximised", async () => {
    let maximized = false;
    bridge = installBridge("main", {
      "plugin:window|is_maximized": () => maximized,
      "plugin:window|maximize": () => ((maximized = true), null),
      "plugin:window|unmaximize": () => ((maximized = false), null),
    });
    const { bar } = mountBar();
    const button = () => bar.find("[data-lq-maximize]");
    await flushPromises();
    expect(accessibleName(button().element)).toBe("Maximize window");
    await button().trigger("click");
    await flushPromises();
    expect(accessibleName(button().element)).toBe("Restore window");
    // Maximised by the window manager: the page sees a resize.
    maximized = false;
    window.dispatchEvent(new Event("resize"));
    await flushPromises();
    expect(accessibleName(button().element)).toBe("Maximize window");
  });
});
