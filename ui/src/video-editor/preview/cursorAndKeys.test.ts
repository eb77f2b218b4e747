import { beforeEach, describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { installBridge } from "../../testing/fakeBridge";
import { useVideoEditorStore } from "../videoEditor";
import FakeCursor from "./FakeCursor.vue";
import KeyOverlay from "./KeyOverlay.vue";

beforeEach(() => {
  localStorage.clear();
  installBridge("main");
  setActivePinia(createPinia());
});

describe("FakeCursor", () => {
  const cursor = (props: Record<string, unknown>) =>
    mount(FakeCursor, {
      props: {
        x: 0.25,
        y: 0.5,
        visible: true,
        clicking: false,
        cursorStyle: "default",
        containerWidth: 1920,
        containerHeight: 1080,
        ...props,
      },
    });

  it.each([
    { style: "text", shape: "text", shift: "-50% -50%" },
    { style: "pointer", shape: "arrow", shift: "-1px -1px" },
    { style: "default", shape: "arrow", shift: "-1px -1px" },
  ])("style $style is drawn as the $shape, placed by its hot spot", ({ style, shape, shift }) => {
    const w = cursor({ cursorStyle: style });
    expect(w.get("[data-lq-fake-cursor]").attributes("data-lq-cursor-style")).toBe(shape);
    const glyph = w.get(".lq-cursor-glyph").element as HTMLElement;
    expect([glyph.style.left, glyph.style.top, glyph.style.translate]).toEqual([
      "25%",
      "50%",
      shift,
    ]);
  });

  it("draws nothing unless visible, and a new ripple for each click", async () => {
    expect(cursor({ visible: false }).find("[data-lq-fake-cursor]").exists()).toBe(false);
    const w = cursor({});
    expect(w.find("[data-lq-click-ripple]").exists()).toBe(false);
    await w.setProps({ clicking: true });
    const first = w.get("[data-lq-click-ripple]").element;
    await w.setProps({ clicking: false });
    await w.setProps({ clicking: true });
    expect(w.get("[data-lq-click-ripple]").element).not.toBe(first);
    expect(w.get(".lq-cursor-glyph").classes()).toContain("lq-cursor-clicking");
  });
});

describe("KeyOverlay", () => {
  const keys = [{ key: "s", modifiers: ["Control"], pressed: true, timestamp: 1000 }];
  const overlay = (props: Record<string, unknown>) =>
    mount(KeyOverlay, { props: { activeKeys: [], visible: true, ...props } });
  const chips = (w: ReturnType<typeof overlay>) =>
    w.findAll("[data-lq-key-chip]").map((c) => c.text());

  it("shows the active chips only while keys are on and there is one", () => {
    expect(chips(overlay({ activeKeys: keys }))).toEqual(["Ctrl", "S"]);
    expect(
      overlay({ activeKeys: keys, visible: false }).find("[data-lq-key-overlay]").exists(),
    ).toBe(false);
    expect(overlay({}).find("[data-lq-key-overlay]").exists()).toBe(false);
  });

  it("the settings' preview shows always, in the chosen theme, size and place", () => {
    const editor = useVideoEditorStore();
    editor.keyOverlayColor = "accent";
    editor.keyOverlaySize = "large";
    editor.keyOverlayPosition = "top-right";
    const w = overlay({ visible: false, previewKeys: ["Ctrl", "S"] });
    const box = w.get("[data-lq-key-overlay]");
    expect(chips(w)).toEqual(["Ctrl", "S"]);
    expect(box.attributes("data-lq-key-theme")).toBe("accent");
    const style = (box.element as HTMLElement).style;
    expect([style.top, style.right, style.getPropertyValue("--lq-key-scale")]).toEqual([
      "10%",
      "5%",
      "1.2",
    ]);
    expect(style.getPropertyValue("--lq-key-shift")).toBe("0");
  });

  it.each([
    { color: "neon", position: "middle", theme: "light", left: "50%", shift: "-50%" },
    { color: "dark", position: "bottom-left", theme: "dark", left: "5%", shift: "0" },
  ])(
    "colour $color and place $position fall back as told",
    ({ color, position, theme, left, shift }) => {
      const editor = useVideoEditorStore();
      editor.keyOverlayColor = color;
      editor.keyOverlayPosition = position;
      const box = overlay({ activeKeys: keys }).get("[data-lq-key-overlay]");
      const style = (box.element as HTMLElement).style;
      expect([box.attributes("data-lq-key-theme"), style.left, style.bottom]).toEqual([
        theme,
        left,
        "10%",
      ]);
      expect(style.getPropertyValue("--lq-key-shift")).toBe(shift);
    },
  );
});
