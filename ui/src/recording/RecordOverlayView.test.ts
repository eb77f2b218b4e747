import { afterEach, describe, expect, it } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import RecordOverlayView from "./RecordOverlayView.vue";

let wrapper: VueWrapper | undefined;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  window.history.replaceState(null, "", "/");
  document.documentElement.removeAttribute("style");
  document.body.removeAttribute("style");
});

const styleOf = (el: { element: Element }) => (el.element as HTMLElement).style;

function mountAt(search: string) {
  window.history.replaceState(null, "", `/index.html${search}`);
  wrapper = mount(RecordOverlayView);
  return {
    tag: wrapper.get("[data-lq-rec-tag]"),
    frame: wrapper.get("[data-lq-rec-frame]"),
  };
}

describe("the frame page", () => {
  // The core shapes the window to these places, so they must match it exactly.
  it.each<[string, "above" | "inside"]>([
    ["?overlay=true", "above"],
    ["?overlay=true&label=above", "above"],
    ["?overlay=true&label=Inside", "above"],
    ["?overlay=true&label=inside", "inside"],
  ])("%s puts the tag %s", (search, place) => {
    const { tag, frame } = mountAt(search);
    expect(tag.attributes("data-lq-rec-tag-place")).toBe(place);
    const at = (el: typeof tag) => [styleOf(el).top, styleOf(el).left];
    if (place === "above") {
      expect(tag.classes()).toContain("rounded-t");
      expect(at(tag)).toEqual(["0px", "0px"]);
      expect(styleOf(frame).top).toBe("18px");
    } else {
      expect(tag.classes()).toContain("rounded-br");
      expect(at(tag)).toEqual(["2px", "2px"]);
      expect(styleOf(frame).top).toBe("0px");
    }
    expect(tag.text()).toBe("REC");
  });

  // At 150 % the window is shaped for a 3 px border under a 27 px strip; drawn in CSS pixels at
  // the view's own ratio (1 on X11), the top line sat 10 px above the recorded area.
  it.each([
    { ratio: 1, border: 3, strip: 27, css: ["3px", "27px"] },
    { ratio: 1, border: 4, strip: 36, css: ["4px", "36px"] },
    { ratio: 2, border: 4, strip: 36, css: ["2px", "18px"] },
    { ratio: 1.5, border: 3, strip: 27, css: ["2px", "18px"] },
  ])(
    "draws the core's $border px border and $strip px strip in device pixels at ratio $ratio",
    ({ ratio, border, strip, css }) => {
      const before = window.devicePixelRatio;
      Object.defineProperty(window, "devicePixelRatio", { value: ratio, configurable: true });
      try {
        const { tag, frame } = mountAt(`?overlay=true&label=above&border=${border}&strip=${strip}`);
        expect([styleOf(frame).borderWidth, styleOf(frame).top]).toEqual(css);
        expect(styleOf(tag).height).toBe(css[1]);
      } finally {
        Object.defineProperty(window, "devicePixelRatio", { value: before, configurable: true });
      }
    },
  );

  it("makes the page see-through and without scroll bars", () => {
    mountAt("?overlay=true&label=above");
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    expect(document.body.style.margin).toBe("0px");
  });
});
