import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount } from "@vue/test-utils";
import { defineComponent, h, ref, withDirectives, resolveDirective } from "vue";
import { tooltip, SHOW_DELAY_MS } from "./tooltip";

const TIP_WIDTH = 120;
const TIP_HEIGHT = 25;

function host(text: ReturnType<typeof ref<string>>, modifiers: Record<string, boolean> = {}) {
  return defineComponent({
    setup() {
      return () => {
        const dir = resolveDirective("tooltip")!;
        return withDirectives(h("button", { id: "target" }, "?"), [
          [dir, text.value, undefined, modifiers],
        ]);
      };
    },
  });
}

function place(el: Element, left: number, top: number, width = 20) {
  el.getBoundingClientRect = () => ({ left, top, width, height: 20 }) as DOMRect;
}

const tip = () => document.querySelector<HTMLElement>(".lq-tooltip");
const shown = () => tip()?.classList.contains("lq-show") ?? false;

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(HTMLElement.prototype, "offsetWidth", {
    configurable: true,
    get() {
      return (this as HTMLElement).classList.contains("lq-tooltip") ? TIP_WIDTH : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
    configurable: true,
    get() {
      return (this as HTMLElement).classList.contains("lq-tooltip") ? TIP_HEIGHT : 0;
    },
  });
});

// The tooltip element stays in the body for the page's life, as it does in a window.
const mounted: { unmount(): void }[] = [];
afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount();
  vi.useRealTimers();
});

function mountWith(text: string, modifiers?: Record<string, boolean>) {
  const value = ref(text);
  const wrapper = mount(host(value, modifiers), {
    attachTo: document.body,
    global: { directives: { tooltip } },
  });
  mounted.push({ unmount: () => wrapper.exists() && wrapper.unmount() });
  return { wrapper, value, el: wrapper.find("#target").element as HTMLElement };
}

describe("tooltip directive", () => {
  it("shows after 400 ms of hover, centred 6 px above the element, and hides on leave", () => {
    const { el } = mountWith("Padding around the image");
    place(el, 300, 200, 40);
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS - 1);
    expect(shown()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(shown()).toBe(true);
    expect(tip()!.textContent).toBe("Padding around the image");
    expect(tip()!.getAttribute("role")).toBe("tooltip");
    expect([tip()!.style.left, tip()!.style.top]).toEqual(["320px", "194px"]);
    el.dispatchEvent(new Event("pointerleave"));
    expect(shown()).toBe(false);
  });

  it("goes at a press and stays away through the focus the press gives", () => {
    const { el } = mountWith("Export the video");
    place(el, 300, 200, 40);
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS);
    expect(shown()).toBe(true);
    el.dispatchEvent(new Event("pointerdown"));
    el.dispatchEvent(new Event("focus"));
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe(false);
    // A press before the delay ran out shows nothing either.
    el.dispatchEvent(new Event("pointerleave"));
    el.dispatchEvent(new Event("pointerenter"));
    el.dispatchEvent(new Event("pointerdown"));
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe(false);
  });

  it("shows nothing when left within the delay, or for empty text", () => {
    const { el, wrapper } = mountWith("quick");
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS - 50);
    el.dispatchEvent(new Event("pointerleave"));
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe(false);
    wrapper.unmount();

    const empty = mountWith("");
    empty.el.dispatchEvent(new Event("focus"));
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe(false);
  });

  it("opens on keyboard focus and takes a changed text on the next show", async () => {
    const { el, value } = mountWith("first");
    place(el, 100, 100);
    value.value = "second";
    await vi.runAllTimersAsync();
    el.dispatchEvent(new Event("focus"));
    vi.advanceTimersByTime(SHOW_DELAY_MS);
    expect(tip()!.textContent).toBe("second");
  });

  it.each<[string, number, number, string]>([
    // element left, element width, window width, expected centre
    ["near the left edge", 0, 10, `${8 + TIP_WIDTH / 2}px`],
    ["near the right edge", 1010, 10, `${1024 - 8 - TIP_WIDTH / 2}px`],
    ["in the middle", 500, 24, "512px"],
  ])("keeps 8 px from the window's sides %s", (_, left, width, centre) => {
    const { el } = mountWith("edge");
    place(el, left, 50, width);
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS);
    expect(window.innerWidth).toBe(1024);
    expect(tip()!.style.left).toBe(centre);
  });

  it.each<[string, number, string, boolean]>([
    // element top (20 px high), expected top, drawn below the element
    ["with room above", 200, "194px", false],
    ["just room above", 8 + TIP_HEIGHT + 6, `${8 + TIP_HEIGHT}px`, false],
    ["in a bar along the window's top", 9, "35px", true],
    ["at the very top", 0, "26px", true],
  ])("stays inside the window vertically %s", (_, top, expected, below) => {
    const { el } = mountWith("top");
    place(el, 500, top);
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS);
    expect(tip()!.style.top).toBe(expected);
    expect(tip()!.classList.contains("lq-below")).toBe(below);
  });

  it.each<[string, Record<string, boolean>, string[]]>([
    ["underlined help by default", {}, ["lq-has-tip", "lq-has-tip-underline"]],
    ["plain with the modifier", { plain: true }, []],
  ])("marks the element as %s, and both show", (_, modifiers, classes) => {
    const { el } = mountWith("help", modifiers);
    expect([...el.classList].filter((c) => c.startsWith("lq-has"))).toEqual(classes);
    el.dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(SHOW_DELAY_MS);
    expect(shown()).toBe(true);
  });

  it("shares one tooltip and one style element among all bound elements", () => {
    const a = mountWith("a");
    const b = mountWith("b");
    for (const { el } of [a, b]) {
      el.dispatchEvent(new Event("pointerenter"));
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      el.dispatchEvent(new Event("pointerleave"));
    }
    expect(document.querySelectorAll(".lq-tooltip")).toHaveLength(1);
    const styles = [...document.head.querySelectorAll("style")].filter((s) =>
      s.textContent?.includes(".lq-tooltip{"),
    );
    expect(styles).toHaveLength(1);
  });

  it("cancels a pending show and hides when the element goes away", () => {
    const { el, wrapper } = mountWith("bye");
    el.dispatchEvent(new Event("pointerenter"));
    wrapper.unmount();
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe(false);
  });
});
