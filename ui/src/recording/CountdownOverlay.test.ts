import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../i18n";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import CountdownOverlay from "./CountdownOverlay.vue";
import { useVideoStore } from "./video";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

beforeEach(() => {
  localStorage.clear();
  bridge = installBridge("main");
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
});

function mountOverlay() {
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  wrapper = mount(CountdownOverlay, { global: { plugins: [pinia, i18n] } });
  return { video, overlay: wrapper };
}

describe("the countdown", () => {
  it("shows only while counting down, and never takes the pointer", async () => {
    const { video, overlay } = mountOverlay();
    expect(overlay.find("[data-lq-countdown]").exists()).toBe(false);
    video.isCountingDown = true;
    await flushPromises();
    const layer = overlay.get("[data-lq-countdown]");
    expect(layer.classes()).toEqual(expect.arrayContaining(["pointer-events-none", "inset-0"]));
    video.isCountingDown = false;
    await flushPromises();
    expect(overlay.find("[data-lq-countdown]").exists()).toBe(false);
  });

  it("shows the number, a new element for each value so the pop plays again", async () => {
    const { video, overlay } = mountOverlay();
    video.isCountingDown = true;
    video.countdownValue = 3;
    await flushPromises();
    const three = overlay.get("[data-lq-countdown-value]");
    expect(three.text()).toBe("3");
    expect(three.classes()).toContain("lq-countdown-pop");
    video.countdownValue = 2;
    await flushPromises();
    const two = overlay.get("[data-lq-countdown-value]");
    expect(two.text()).toBe("2");
    expect(two.element).not.toBe(three.element);
    expect(overlay.find("[data-lq-countdown-spinner]").exists()).toBe(false);
  });

  it("turns into a spinner while the core is still starting", async () => {
    const { video, overlay } = mountOverlay();
    video.isCountingDown = true;
    video.countdownValue = 0;
    video.isPreparing = true;
    await flushPromises();
    expect(overlay.find("[data-lq-countdown-spinner]").exists()).toBe(true);
    expect(overlay.find("[data-lq-countdown-value]").exists()).toBe(false);
  });
});
