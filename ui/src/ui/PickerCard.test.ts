import { describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { h } from "vue";
import PickerCard from "./PickerCard.vue";

function mountCard(onClick = vi.fn()) {
  return mount(PickerCard, {
    props: { frame: "grid bg-black" },
    attrs: { class: "gap-2 p-2.5", "data-lq-window-card": "7", onClick },
    slots: {
      preview: () => h("img", { "data-preview": "" }),
      default: () => h("span", { "data-caption": "" }, "Terminal"),
    },
  });
}

describe("PickerCard", () => {
  it("is one plain button holding the preview in its frame, then the caption", () => {
    const card = mountCard().find("button");
    expect(card.attributes("type")).toBe("button");
    expect(card.attributes("data-lq-window-card")).toBe("7");
    expect(card.classes()).toEqual(expect.arrayContaining(["gap-2", "p-2.5"]));
    // The frame's look goes on the preview's box, not on the card.
    expect(card.classes()).not.toContain("bg-black");
    const [frame, caption] = card.element.children;
    expect(frame!.classList).toContain("bg-black");
    expect(frame!.querySelector("[data-preview]")).not.toBeNull();
    expect(caption!.matches("[data-caption]")).toBe(true);
  });

  it("hands a press, from the preview as from the caption, to the caller once", async () => {
    const onClick = vi.fn();
    const wrapper = mountCard(onClick);
    await wrapper.find("[data-preview]").trigger("click");
    await wrapper.find("[data-caption]").trigger("click");
    expect(onClick).toHaveBeenCalledTimes(2);
  });
});
