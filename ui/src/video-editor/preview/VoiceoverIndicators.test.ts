import { describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import { nextTick, ref } from "vue";
import { i18n } from "../../i18n";
import { VOICEOVER_KEY, type VoiceoverState } from "../voiceoverControl";
import VoiceoverIndicators from "./VoiceoverIndicators.vue";

function withControl() {
  const state = ref<VoiceoverState>("idle");
  const countdown = ref(0);
  const wrapper = mount(VoiceoverIndicators, {
    global: {
      plugins: [i18n],
      provide: { [VOICEOVER_KEY]: { state, countdown, toggle: () => Promise.resolve() } },
    },
  });
  return { state, countdown, wrapper };
}

describe("VoiceoverIndicators", () => {
  it("shows nothing without a control handed in, nor while idle", () => {
    const alone = mount(VoiceoverIndicators, { global: { plugins: [i18n] } });
    for (const wrapper of [alone, withControl().wrapper]) {
      expect(wrapper.find("[data-lq-vo-countdown], [data-lq-vo-recording]").exists()).toBe(false);
    }
  });

  it("pops each countdown number in anew, then shows the recording badge alone", async () => {
    const { state, countdown, wrapper } = withControl();
    state.value = "countdown";
    countdown.value = 3;
    await nextTick();
    const three = wrapper.get("[data-lq-vo-countdown] span");
    expect(three.text()).toBe("3");
    countdown.value = 2;
    await nextTick();
    const two = wrapper.get("[data-lq-vo-countdown] span");
    expect([two.text(), two.element === three.element]).toEqual(["2", false]);

    state.value = "recording";
    await nextTick();
    expect(wrapper.find("[data-lq-vo-countdown]").exists()).toBe(false);
    expect(wrapper.get("[data-lq-vo-recording]").text()).toBe("Rec voice-over");
  });
});
