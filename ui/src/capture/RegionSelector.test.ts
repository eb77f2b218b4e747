import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { i18n } from "../i18n";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import RegionSelector from "./RegionSelector.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

beforeEach(() => {
  bridge = installBridge("region_overlay");
  window.devicePixelRatio = 1;
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
});

function selector() {
  wrapper = mount(RegionSelector, {
    props: { image: "blob:picture" },
    attachTo: document.body,
    global: { plugins: [i18n] },
  });
  return wrapper;
}

type Point = [number, number];

async function drag(view: VueWrapper, [x0, y0]: Point, [x1, y1]: Point) {
  const root = view.find("[data-lq-region-selector]");
  await root.trigger("mousedown", { clientX: x0, clientY: y0 });
  await root.trigger("mousemove", { clientX: (x0 + x1) / 2, clientY: (y0 + y1) / 2 });
  await root.trigger("mousemove", { clientX: x1, clientY: y1 });
  await root.trigger("mouseup", { clientX: x1, clientY: y1 });
}

describe("RegionSelector", () => {
  const region = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });
  it.each([
    ["10 x 50 is too narrow", [100, 100], [110, 150], 1, null],
    ["50 x 10 is too low", [100, 100], [150, 110], 1, null],
    ["11 x 11 is a region", [100, 100], [111, 111], 1, region(100, 100, 11, 11)],
    ["top-left to bottom-right", [100, 100], [300, 200], 1, region(100, 100, 200, 100)],
    ["bottom-right to top-left", [300, 200], [100, 100], 1, region(100, 100, 200, 100)],
    ["bottom-left to top-right", [100, 200], [300, 100], 1, region(100, 100, 200, 100)],
    // Before the picture has a size: CSS pixels times the ratio.
    ["at 150 %", [100, 100], [300, 200], 1.5, region(150, 150, 300, 150)],
  ] satisfies [string, Point, Point, number, unknown][])(
    "a drag: %s",
    async (_, from, to, dpr, expected) => {
      window.devicePixelRatio = dpr;
      const view = selector();
      await drag(view, from, to);
      expect(view.emitted("confirm")).toEqual(expected ? [[expected]] : undefined);
    },
  );

  it("keeps a drag too small on screen and takes the next one", async () => {
    const view = selector();
    await drag(view, [40, 60], [45, 200]);
    const kept = view.find("[data-lq-region-selection]");
    expect(kept.exists()).toBe(true);
    expect(kept.attributes("style")).toContain("left: 40px; top: 60px; width: 5px; height: 140px");
    await drag(view, [40, 60], [80, 100]);
    expect(view.emitted("confirm")).toEqual([[{ x: 40, y: 60, width: 40, height: 40 }]]);
  });

  it("ignores motion with no button down", async () => {
    const view = selector();
    const root = view.find("[data-lq-region-selector]");
    await root.trigger("mousemove", { clientX: 50, clientY: 50 });
    await root.trigger("mouseup", { clientX: 500, clientY: 500 });
    expect(view.emitted("confirm")).toBeUndefined();
    expect(view.find("[data-lq-region-selection]").exists()).toBe(false);
  });

  it("cancels on Escape anywhere in the window, only while it is mounted", async () => {
    const view = selector();
    expect(view.text()).toBe("Select region to capture. ESC to cancel.");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(view.emitted("cancel")).toEqual([[]]);
    const emitted = view.emitted();
    view.unmount();
    wrapper = undefined;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(emitted.cancel).toHaveLength(1);
  });
});
