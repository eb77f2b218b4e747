import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { h } from "vue";
import IconButton from "./IconButton.vue";
import { SHOW_DELAY_MS } from "./tooltip";

const tip = () => document.querySelector<HTMLElement>(".lq-tooltip.lq-show");

const mounted: { unmount(): void }[] = [];
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount();
  vi.useRealTimers();
});

function mountButton(props: Record<string, unknown>, attrs: Record<string, unknown> = {}) {
  const wrapper = mount(IconButton, {
    props: { label: "Close", ...props },
    attrs,
    slots: { default: () => h("svg", { "data-icon": "" }) },
    attachTo: document.body,
  });
  mounted.push(wrapper);
  return wrapper;
}

async function hover(wrapper: ReturnType<typeof mountButton>) {
  await wrapper.trigger("pointerenter");
  vi.advanceTimersByTime(SHOW_DELAY_MS);
}

describe("IconButton", () => {
  it.each<[string, Record<string, unknown>, string | null]>([
    ["names itself only", {}, null],
    ["shows its label on hover too", { tooltip: true }, "Close"],
  ])("%s", async (_, props, shownTip) => {
    const wrapper = mountButton(props);
    const button = wrapper.find("button");
    // A plain button: inside a form it must never submit it.
    expect(button.attributes("type")).toBe("button");
    expect(button.attributes("aria-label")).toBe("Close");
    expect(button.find("[data-icon]").exists()).toBe(true);
    await hover(wrapper);
    expect(tip()?.textContent ?? null).toBe(shownTip);
    // The plain tooltip leaves the help cursor and underline off.
    expect(button.classes()).not.toContain("lq-has-tip");
  });

  it("follows a changed label in both its name and its tooltip", async () => {
    const wrapper = mountButton({ label: "Pause", tooltip: true });
    await wrapper.setProps({ label: "Resume" });
    expect(wrapper.attributes("aria-label")).toBe("Resume");
    await hover(wrapper);
    expect(tip()?.textContent).toBe("Resume");
  });

  it("puts the caller's classes, data and aria attributes and listeners on the button", async () => {
    const onClick = vi.fn();
    const wrapper = mountButton(
      {},
      {
        class: "lq-window-button",
        "data-lq-close": "",
        "aria-expanded": "false",
        tabindex: -1,
        onClick,
      },
    );
    const button = wrapper.find("button");
    expect(button.classes()).toEqual(["lq-window-button"]);
    expect(button.attributes()).toMatchObject({
      "data-lq-close": "",
      "aria-expanded": "false",
      tabindex: "-1",
    });
    await button.trigger("click");
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, 0],
    [false, 1],
  ])("disabled %s: a press reaches the caller %i times", (disabled, presses) => {
    const onClick = vi.fn();
    const wrapper = mountButton({}, { disabled, onClick });
    (wrapper.element as HTMLButtonElement).click();
    expect(onClick).toHaveBeenCalledTimes(presses);
  });
});
