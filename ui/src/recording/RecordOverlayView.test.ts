import { afterEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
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

// The view's pixel ratio, the window's width and the page's width in CSS pixels (0: not laid
// out, as jsdom has it), read afresh each time the view measures.
async function withWindow(
  size: { ratio: number; outer: number; page: number },
  body: () => void | Promise<void>,
) {
  const ratio = Object.getOwnPropertyDescriptor(window, "devicePixelRatio");
  const outer = Object.getOwnPropertyDescriptor(window, "outerWidth");
  const rect = vi
    .spyOn(document.documentElement, "getBoundingClientRect")
    .mockImplementation(() => new DOMRect(0, 0, size.page, 100));
  Object.defineProperty(window, "devicePixelRatio", { get: () => size.ratio, configurable: true });
  Object.defineProperty(window, "outerWidth", { get: () => size.outer, configurable: true });
  try {
    await body();
  } finally {
    rect.mockRestore();
    for (const [name, d] of [
      ["devicePixelRatio", ratio],
      ["outerWidth", outer],
    ] as const) {
      if (d) Object.defineProperty(window, name, d);
      else delete (window as unknown as Record<string, unknown>)[name];
    }
  }
}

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

  // At 150 % the window is shaped for a 3 px border under a 27 px strip. WebKit zooms the page by
  // the desktop's font resolution (Xft.dpi / 96) and leaves devicePixelRatio at 1: drawn in CSS
  // pixels, the top line fell inside the recorded area, where the window's shape cut it away.
  it.each([
    { ratio: 1, outer: 0, page: 0, border: 3, strip: 27, css: ["3px", "27px"] },
    { ratio: 2, outer: 0, page: 0, border: 4, strip: 36, css: ["2px", "18px"] },
    { ratio: 1.5, outer: 0, page: 0, border: 3, strip: 27, css: ["2px", "18px"] },
    // Zoomed 1.5 and 2 by Xft.dpi; at 2 with GDK_SCALE=2 the zoom is 1.
    { ratio: 1, outer: 646, page: 646 / 1.5, border: 3, strip: 27, css: ["2px", "18px"] },
    { ratio: 1, outer: 648, page: 324, border: 4, strip: 36, css: ["2px", "18px"] },
    { ratio: 2, outer: 324, page: 324, border: 4, strip: 36, css: ["2px", "18px"] },
  ])(
    "draws the core's $border px border and $strip px strip in device pixels at ratio $ratio, window $outer over page $page",
    ({ ratio, outer, page, border, strip, css }) =>
      withWindow({ ratio, outer, page }, () => {
        const { tag, frame } = mountAt(`?overlay=true&label=above&border=${border}&strip=${strip}`);
        expect([styleOf(frame).borderWidth, styleOf(frame).top]).toEqual(css);
        expect(styleOf(tag).height).toBe(css[1]);
      }),
  );

  it("measures the zoom again when the window is resized", async () => {
    const size = { ratio: 1, outer: 200, page: 200 };
    await withWindow(size, async () => {
      const { frame } = mountAt("?overlay=true&label=above&border=3&strip=27");
      expect(styleOf(frame).borderWidth).toBe("3px");
      // Placed at its size, the page zoomed 1.5.
      size.outer = 646;
      size.page = 646 / 1.5;
      window.dispatchEvent(new Event("resize"));
      await nextTick();
      expect([styleOf(frame).borderWidth, styleOf(frame).top]).toEqual(["2px", "18px"]);
    });
  });

  it("makes the page see-through and without scroll bars", () => {
    mountAt("?overlay=true&label=above");
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    expect(document.body.style.margin).toBe("0px");
  });
});
