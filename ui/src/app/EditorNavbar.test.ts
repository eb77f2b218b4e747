import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../i18n";
import { useVideoStore, VIDEO_MODE_KEY } from "../recording/video";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import EditorNavbar from "./EditorNavbar.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

function mountBar() {
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  wrapper = mount(EditorNavbar, { global: { plugins: [pinia, i18n] } });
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
