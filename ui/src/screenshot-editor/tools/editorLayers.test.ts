import { afterEach, describe, expect, it } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../../notifications/notification";
import { tooltip } from "../../ui/tooltip";
import { i18n } from "../../i18n";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { useEditorStore } from "../store";
import EmojiPicker from "./emoji/EmojiPicker.vue";
import EmojiStickerLayer from "./emoji/EmojiStickerLayer.vue";
import OcrWordLayer from "./text/OcrWordLayer.vue";
import { STICKER_FONT_FAMILY } from "../render/renderScreenshot";

let bridge: FakeBridge | undefined;
let wrapper: VueWrapper | undefined;

function setup() {
  localStorage.clear();
  const pinia = createPinia();
  setActivePinia(pinia);
  return { pinia, editor: useEditorStore(), notifications: useNotificationStore() };
}

const global = (pinia: ReturnType<typeof createPinia>) => ({
  plugins: [pinia, i18n],
  directives: { tooltip },
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge?.remove();
  bridge = undefined;
  document.body.innerHTML = "";
});

describe("OcrWordLayer", () => {
  const box = (text: string) => ({ id: text, text, x: 10, y: 20, w: 30, h: 40 });

  it.each([
    {
      what: "a word is copied",
      text: "Quill",
      fails: false,
      copied: ["Quill"],
      toast: "Copied to clipboard!",
    },
    { what: "only spaces copy nothing", text: "   ", fails: false, copied: [], toast: null },
    {
      what: "a refusal is shown",
      text: "Quill",
      fails: true,
      copied: ["Quill"],
      toast: "Copy failed: no display",
    },
  ])("$what", async ({ text, fails, copied, toast }) => {
    const { pinia, notifications } = setup();
    bridge = installBridge("main", {
      copy_text_to_clipboard: () => {
        if (fails) throw "no display";
      },
    });
    wrapper = mount(OcrWordLayer, {
      props: { boxes: [box(text)], naturalWidth: 200, naturalHeight: 100, interactive: true },
      global: global(pinia),
    });
    const button = wrapper.get("[data-lq-ocr-box]");
    expect(button.attributes("style")).toContain("left: 5%; top: 20%; width: 15%; height: 40%");
    await button.trigger("click");
    await flushPromises();
    const calls = bridge.calls.filter((c) => c.cmd === "copy_text_to_clipboard");
    expect(calls.map((c) => c.args.text)).toEqual(copied);
    expect(notifications.notifications.map((n) => n.message)).toEqual(toast ? [toast] : []);
  });
});

describe("EmojiStickerLayer", () => {
  const mountLayer = (pinia: ReturnType<typeof createPinia>) =>
    mount(EmojiStickerLayer, {
      props: { displayWidth: 400, displayHeight: 200, naturalWidth: 800, naturalHeight: 400 },
      global: global(pinia),
    });

  it("moves a sticker added at (−1, −1) to the centre, and only such a one", async () => {
    const { pinia, editor } = setup();
    wrapper = mountLayer(pinia);
    editor.addSticker({ emoji: "🔥", x: 0.2, y: 0.3, size: 0.1, rotation: 0 });
    editor.addSticker({ emoji: "🚀", x: -1, y: -1, size: 0.08, rotation: 45 });
    await flushPromises();
    expect(editor.stickers.map((s) => [s.x, s.y])).toEqual([
      [0.2, 0.3],
      [0.5, 0.5],
    ]);
    const placed = wrapper.findAll("[data-lq-sticker]").map((s) => s.attributes("style"));
    expect(placed[1]).toContain("left: 200px; top: 100px");
    expect(placed[1]).toContain("rotate(45deg)");
    expect(placed[1]).toContain("font-size: 32px");
    // The render's font, so that the preview shows the glyph the copy will have.
    expect(placed[1]).toContain(`font-family: ${STICKER_FONT_FAMILY}`);
  });

  it("shows handles on the selected sticker only; the delete button removes it", async () => {
    const { pinia, editor } = setup();
    wrapper = mountLayer(pinia);
    editor.addSticker({ emoji: "🔥", x: 0.2, y: 0.3, size: 0.1, rotation: 0 });
    const kept = editor.stickers[0]!.id;
    editor.addSticker({ emoji: "🚀", x: 0.6, y: 0.3, size: 0.1, rotation: 0 });
    await flushPromises();
    const selected = wrapper.findAll("[data-lq-sticker][data-selected]");
    expect(selected.map((s) => s.get("span").text())).toEqual(["🚀"]);
    expect(wrapper.findAll("[data-lq-sticker-resize]")).toHaveLength(4);
    await wrapper.get("[data-lq-sticker-delete]").trigger("click");
    expect(editor.stickers.map((s) => s.id)).toEqual([kept]);
    expect(editor.selectedStickerId).toBeNull();
  });
});

describe("EmojiPicker", () => {
  it("adds the chosen emoji at (−1, −1) and closes; an outside click closes it too", async () => {
    const { pinia, editor } = setup();
    wrapper = mount(EmojiPicker, { global: global(pinia), attachTo: document.body });
    const panel = () => document.querySelector("[data-lq-emoji-panel]");
    await wrapper.get("[data-lq-emoji-toggle]").trigger("click");
    const tabs = [...document.querySelectorAll("[data-lq-emoji-tab]")];
    expect(tabs.map((t) => t.textContent!.trim())).toEqual(["😀", "👍", "🐶", "🍕"]);
    (tabs[1] as HTMLElement).click();
    await flushPromises();
    const emoji = [...document.querySelectorAll("[data-lq-emoji]")];
    expect(emoji).toHaveLength(20);
    (emoji[5] as HTMLElement).click();
    await flushPromises();
    expect(
      editor.stickers.map(({ emoji, x, y, size, rotation }) => [emoji, x, y, size, rotation]),
    ).toEqual([["✌\uFE0F", -1, -1, 0.08, 0]]);
    expect(panel()).toBeNull();

    await wrapper.get("[data-lq-emoji-toggle]").trigger("click");
    expect(panel()).not.toBeNull();
    document.body.click();
    await flushPromises();
    expect(panel()).toBeNull();
  });
});
