// The timeline's settings and keyframe popovers speak the user's language: every word they show
// comes from the catalogue, none stays English under German.
import { afterEach, describe, expect, it } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { createPinia } from "pinia";
import { ref } from "vue";
import { createAppI18n } from "../../i18n";
import { tooltip } from "../../ui/tooltip";
import type { MotionEngine } from "../motion/useMotionEngine";
import EditorSettings from "./panel/EditorSettings.vue";
import KeyframePopover from "./KeyframePopover.vue";

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

const ENGLISH = [
  "Editor Settings",
  "Key Overlay",
  "Theme",
  "Size",

  "Light",
  "Dark",
  "Small",
  "Large",
  "Bottom Center",
  "Top Left",
  "Zoom Camera",
  "Cursor Follow",
  "Dead Zone",
  "Scale",
  "Hold",
  "Ease In",
  "Ease Out",
  "Focus",
  "Delete",
];
const english = (text: string) => ENGLISH.filter((word) => new RegExp(`\\b${word}\\b`).test(text));

describe("the timeline's popovers under German", () => {
  const global = () => ({ plugins: [createPinia(), createAppI18n("de")], directives: { tooltip } });

  it("the editor settings show no English word", () => {
    const motion = { cursorFollowStrength: ref(0.6), deadZoneRadius: ref(0.15) };
    wrapper = mount(EditorSettings, {
      props: { motion: motion as unknown as MotionEngine },
      global: global(),
    });
    expect(wrapper.text()).toContain("Tastenanzeige");
    expect(english(wrapper.text())).toEqual([]);
  });

  it("a zoom keyframe's popover shows no English word", () => {
    wrapper = mount(KeyframePopover, {
      props: {
        keyframe: {
          id: "k",
          time: 1.5,
          x: 0.5,
          y: 0.5,
          scale: 2,
          duration: 1,
          easeIn: 0.3,
          easeOut: 0.3,
        },
        place: { left: 0, bottom: 0 },
      } as never,
      global: global(),
    });
    expect(wrapper.text()).toContain("Keyframe löschen");
    expect(english(wrapper.text())).toEqual([]);
  });
});
