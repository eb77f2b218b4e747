import { afterEach, describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import App from "./App.vue";

afterEach(() => {
  delete window.__LQ_BRIDGE__;
});

function mountForLabel(label: string | undefined) {
  if (label !== undefined) {
    window.__LQ_BRIDGE__ = {
      metadata: { window: { label }, webview: { label, windowLabel: label } },
    } as unknown as NonNullable<Window["__LQ_BRIDGE__"]>;
  }
  return mount(App);
}

describe("App", () => {
  it.each<[string | undefined, string]>([
    [undefined, "main"],
    ["main", "main"],
    ["settings", "main"],
    ["record_overlay", "record_overlay"],
    ["record_controls", "record_controls"],
    ["region_overlay", "region_overlay"],
    ["capture_toolbar", "capture_toolbar"],
  ])("window %j renders exactly the %s view", (label, view) => {
    const wrapper = mountForLabel(label);
    const roots = wrapper.findAll("[data-lq-view]");
    expect(roots.map((r) => r.attributes("data-lq-view"))).toEqual([view]);
    wrapper.unmount();
  });

  it("gives the main window a drag region holding the logo and name", () => {
    const wrapper = mountForLabel("main");
    const bar = wrapper.find("[data-lq-drag-region]");
    expect(bar.exists()).toBe(true);
    expect(bar.find("svg[aria-label='Lumaquill']").exists()).toBe(true);
    expect(bar.text()).toContain("Lumaquill");
    wrapper.unmount();
  });

  it("keeps overlay windows free of the main frame", () => {
    const wrapper = mountForLabel("region_overlay");
    expect(wrapper.find("[data-lq-drag-region]").exists()).toBe(false);
    wrapper.unmount();
  });
});
