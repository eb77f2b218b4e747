// The audio rows' controls can be told apart by a screen reader, and those shown on hover also
// show while one of them has the focus.
import { afterEach, describe, expect, it } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { getActivePinia } from "pinia";
import { i18n } from "../../../i18n";
import { tooltip } from "../../../ui/tooltip";
import { openEditor } from "../../testing/editorFixture";
import { createTimelineView } from "../timelineView";
import AudioRows from "./AudioRows.vue";

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

describe("the audio rows", () => {
  it("name every slider and button, and show their controls while one has the focus", () => {
    const { editor } = openEditor();
    editor.session = {
      ...editor.session!,
      audioSystemPath: "/v/audio_system.wav",
      audioMicPath: "/v/audio_mic.wav",
    };
    editor.setMusicTrack("/m/song.ogg");
    wrapper = mount(AudioRows, {
      props: { view: createTimelineView(editor) },
      global: {
        plugins: [getActivePinia()!, i18n],
        directives: { tooltip },
        stubs: { AudioWaveform: true },
      },
    });
    const unnamed = wrapper
      .findAll("[data-lq-audio-controls] input, [data-lq-audio-controls] button")
      .filter((c) => !c.attributes("aria-label"));
    expect(unnamed.map((c) => c.html())).toEqual([]);
    const names = wrapper
      .findAll("[data-lq-audio-controls] input")
      .map((c) => c.attributes("aria-label"));
    expect(names).toEqual([
      "System Audio volume",
      "Microphone volume",
      expect.any(String),
      "Music volume",
    ]);
    for (const controls of wrapper.findAll("[data-lq-audio-controls]")) {
      expect(controls.classes()).toContain("group-focus-within:opacity-100");
    }
  });
});
