import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../i18n";
import { useSettingsStore } from "../settings/settings";
import { AUTO_CHECK_KEY } from "../settings/useUpdateCheck";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import App from "./App.vue";
import { tooltip } from "../ui/tooltip";

let bridge: FakeBridge | undefined;
let wrapper: ReturnType<typeof mount> | undefined;

function mountFor(label: string) {
  bridge = installBridge(label, {
    get_hwid: () => "0123abcd",
    "plugin:app|version": () => "1.7.8",
  });
  const pinia = createPinia();
  setActivePinia(pinia);
  wrapper = mount(App, {
    attachTo: document.body,
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
  return wrapper;
}

function reloadKeyBlocked(): boolean {
  const event = new KeyboardEvent("keydown", { key: "F5", cancelable: true, bubbles: true });
  document.dispatchEvent(event);
  return event.defaultPrevented;
}

beforeEach(() => {
  localStorage.clear();
  // A main window schedules the update check seconds after its start, which would land in a
  // later test's bridge on a slow run; the start-up's own test covers that step.
  localStorage.setItem(AUTO_CHECK_KEY, "false");
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge?.remove();
  document.body.innerHTML = "";
});

describe("App", () => {
  it.each<[string, string]>([
    ["main", "main"],
    ["settings", "main"],
    ["record_overlay", "record_overlay"],
    ["record_controls", "record_controls"],
    ["region_overlay", "region_overlay"],
    ["capture_toolbar", "capture_toolbar"],
  ])("window %j renders exactly the %s view", (label, view) => {
    const roots = mountFor(label).findAll("[data-lq-view]");
    expect(roots.map((r) => r.attributes("data-lq-view"))).toEqual([view]);
  });

  it("runs the main start-up in a main window: HWID log line and reload keys blocked", async () => {
    mountFor("main");
    await flushPromises();
    // Every window hears the recording events and the bar reads the device and monitor lists;
    // the start-up's own first call is the HWID.
    const aside = /^plugin:event\||^get_(audio_devices|webcams|available_codecs|monitors)$/;
    const cmds = bridge!.calls.map((c) => c.cmd).filter((cmd) => !aside.test(cmd));
    expect(cmds[0]).toBe("get_hwid");
    const lines = bridge!.calls
      .filter((c) => c.cmd === "plugin:log|log")
      .map((c) => String(c.args.message))
      .filter((line) => line.includes("HWID"));
    expect(lines).toEqual(["App Started. HWID: 0123abcd", "App Started. HWID loaded"]);
    expect(reloadKeyBlocked()).toBe(true);
    wrapper!.unmount();
    wrapper = undefined;
    expect(reloadKeyBlocked()).toBe(false);
  });

  it.each(["record_overlay", "record_controls", "region_overlay", "capture_toolbar"])(
    "%s only loads its settings: no HWID, no log, reload keys left alone",
    async (label) => {
      const pinia = createPinia();
      setActivePinia(pinia);
      const loadSettings = vi.spyOn(useSettingsStore(), "loadSettings");
      bridge = installBridge(label, { get_hwid: () => "x" });
      wrapper = mount(App, { global: { plugins: [pinia, i18n] } });
      await flushPromises();
      expect(loadSettings).toHaveBeenCalledOnce();
      const commands = bridge.calls.filter((c) => !c.cmd.startsWith("plugin:event|"));
      expect(commands.map((c) => c.cmd)).toEqual([]);
      expect(reloadKeyBlocked()).toBe(false);
    },
  );
});

describe("main view", () => {
  it("gives the frameless window a drag region with the logo and name", () => {
    const bar = mountFor("main").find("[data-lq-navbar]");
    expect(bar.attributes()).toHaveProperty("data-lq-drag-region");
    expect(bar.find("img[alt='Lumaquill']").exists()).toBe(true);
    expect(bar.text()).toContain("Lumaquill");
  });

  it("switches between the editor and the settings page", async () => {
    const view = mountFor("main");
    expect(view.find("[data-lq-page='editor']").exists()).toBe(true);
    await view.find("[data-lq-open-settings]").trigger("click");
    await flushPromises();
    expect(view.find("[data-lq-page='editor']").exists()).toBe(false);
    expect(view.find("[data-lq-page='settings'] h1").text()).toBe("Settings");
    await view.find("[data-lq-settings-back]").trigger("click");
    await flushPromises();
    expect(view.find("[data-lq-page='editor']").exists()).toBe(true);
  });

  it("opens the window picker from the navbar's window button, and its close button shuts it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const view = mountFor("main");
    await flushPromises();
    expect(view.find("[data-lq-window-selector]").exists()).toBe(false);
    await view.get("[data-lq-navbar] [data-lq-capture='window']").trigger("click");
    await flushPromises();
    expect(view.find("[data-lq-window-selector]").exists()).toBe(true);
    await view.get("[data-lq-window-selector-close]").trigger("click");
    await flushPromises();
    expect(view.find("[data-lq-window-selector]").exists()).toBe(false);
    error.mockRestore();
  });

  it("keeps secondary windows free of the main frame", () => {
    expect(mountFor("region_overlay").find("[data-lq-drag-region]").exists()).toBe(false);
  });
});
