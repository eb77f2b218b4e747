import { afterEach, describe, expect, it } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { i18n } from "../i18n";
import type { MonitorInfo } from "../shell/commands";
import MonitorSelector from "./MonitorSelector.vue";

let wrapper: VueWrapper | undefined;

const TWO: MonitorInfo[] = [
  { id: 40, name: "HDMI-1", x: 0, y: 0, width: 1920, height: 1080, is_primary: false },
  { id: 41, name: "DP-1", x: 1920, y: 0, width: 2560, height: 1440, is_primary: true },
];

function mountPicker(previews: Record<number, string> = {}) {
  wrapper = mount(MonitorSelector, {
    props: { monitors: TWO, previews },
    global: { plugins: [i18n] },
  });
  return wrapper;
}

const press = (key: string) => window.dispatchEvent(new KeyboardEvent("keydown", { key }));

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

describe("keys", () => {
  it.each<[string, unknown[] | undefined, unknown[] | undefined]>([
    ["2", [[TWO[1]]], undefined],
    ["1", [[TWO[0]]], undefined],
    ["3", undefined, undefined],
    ["0", undefined, undefined],
    ["a", undefined, undefined],
    ["Escape", undefined, [[]]],
  ])("%s with two monitors", (key, selected, cancelled) => {
    const picker = mountPicker();
    press(key);
    expect(picker.emitted("select")).toEqual(selected);
    expect(picker.emitted("cancel")).toEqual(cancelled);
  });

  it("stop listening once the picker is gone", () => {
    const picker = mountPicker();
    picker.unmount();
    wrapper = undefined;
    press("1");
    expect(picker.emitted("select")).toBeUndefined();
  });
});

it("shows each monitor with its number, preview or placeholder, size and main badge", async () => {
  const picker = mountPicker({ 41: "blob:preview-41" });
  const cards = picker.findAll("[data-lq-monitor-card]");
  expect(cards.map((c) => c.element.querySelector("img")?.getAttribute("src") ?? null)).toEqual([
    null,
    "blob:preview-41",
  ]);
  expect(cards.map((c) => c.find("[data-lq-monitor-main]").exists())).toEqual([false, true]);
  expect(cards[1]!.text()).toMatch(/^2\s*DP-1\s*2560 x 1440\s*MAIN$/);
  expect(picker.text()).toContain("Press key 1-2 or click with mouse");
  await cards[0]!.trigger("click");
  expect(picker.emitted("select")).toEqual([[TWO[0]]]);
});
