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
    if (place === "above") {
      expect(tag.classes()).toEqual(expect.arrayContaining(["top-0", "left-0", "rounded-t"]));
      expect(frame.classes()).toContain("top-[18px]");
    } else {
      expect(tag.classes()).toEqual(
        expect.arrayContaining(["top-[2px]", "left-[2px]", "rounded-br"]),
      );
      expect(frame.classes()).toContain("top-0");
    }
    expect(tag.text()).toBe("REC");
  });

  it("makes the page see-through and without scroll bars", () => {
    mountAt("?overlay=true&label=above");
    expect(document.documentElement.style.background).toBe("transparent");
    expect(document.body.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    expect(document.body.style.margin).toBe("0px");
  });
});
