import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n, SUPPORTED_LOCALES } from "../i18n";
import { useNotificationStore } from "../notifications/notification";
import { accessibleName, buttonNames } from "../testing/accessibleName";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import SettingsPanel from "./SettingsPanel.vue";
import { useSettingsStore } from "./settings";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;
let store: ReturnType<typeof useSettingsStore>;

async function mountPage(
  handlers: Record<string, (args: Record<string, unknown>) => unknown> = {},
) {
  bridge = installBridge("main", {
    "plugin:app|version": () => "1.7.8",
    "plugin:autostart|is_enabled": () => false,
    ...handlers,
  });
  const pinia = createPinia();
  setActivePinia(pinia);
  store = useSettingsStore();
  wrapper = mount(SettingsPanel, { attachTo: document.body, global: { plugins: [pinia, i18n] } });
  await flushPromises();
  return wrapper;
}

async function openTab(tab: string) {
  await wrapper!.find(`[data-lq-tab='${tab}']`).trigger("click");
}

function key(type: "keydown" | "keyup", init: KeyboardEventInit) {
  const event = new KeyboardEvent(type, { cancelable: true, bubbles: true, ...init });
  window.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge?.remove();
  i18n.global.locale.value = "en";
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("capturing a hotkey", () => {
  async function capturing(action = "recordFullscreen") {
    await mountPage();
    await openTab("hotkeys");
    const save = vi.spyOn(store, "testAndSaveShortcut").mockResolvedValue(true);
    await wrapper!.find(`[data-lq-hotkey='${action}']`).trigger("click");
    return { save, button: () => wrapper!.find(`[data-lq-hotkey='${action}']`) };
  }

  it("quiets the global shortcuts and shows that it listens", async () => {
    const { button } = await capturing();
    expect(store.isRecording).toBe(true);
    expect(button().text()).toBe("Recording...");
    expect(button().classes()).toContain("lq-hotkey-capturing");
  });

  it.each<[string, KeyboardEventInit]>([
    ["Escape", { key: "Escape", code: "Escape" }],
    ["Shift+Escape", { key: "Escape", code: "Escape", shiftKey: true }],
  ])("%s ends the capture without a change", async (_, init) => {
    const { save, button } = await capturing();
    expect(key("keydown", init).defaultPrevented).toBe(true);
    await flushPromises();
    expect(save).not.toHaveBeenCalled();
    expect(store.isRecording).toBe(false);
    expect(
      button()
        .findAll("kbd")
        .map((k) => k.text()),
    ).toEqual(["Shift", "F9"]);
  });

  it("waits through modifiers, then saves the combination", async () => {
    const { save } = await capturing();
    key("keydown", { key: "Control", code: "ControlLeft", ctrlKey: true });
    key("keydown", { key: "Shift", code: "ShiftLeft", ctrlKey: true, shiftKey: true });
    expect(store.isRecording).toBe(true);
    key("keydown", { key: "A", code: "KeyA", ctrlKey: true, shiftKey: true });
    await flushPromises();
    expect(save).toHaveBeenCalledExactlyOnceWith("recordFullscreen", "CommandOrControl+Shift+A");
    expect(store.isRecording).toBe(false);
  });

  it("takes PrintScreen from its release", async () => {
    const { save } = await capturing("region");
    key("keydown", { key: "PrintScreen", code: "PrintScreen", shiftKey: true });
    expect(save).not.toHaveBeenCalled();
    expect(
      key("keyup", { key: "PrintScreen", code: "PrintScreen", shiftKey: true }).defaultPrevented,
    ).toBe(true);
    await flushPromises();
    expect(save).toHaveBeenCalledExactlyOnceWith("region", "Shift+PrintScreen");
  });

  it("moves to another row when that one is clicked", async () => {
    const { save } = await capturing("region");
    await wrapper!.find("[data-lq-hotkey='window']").trigger("click");
    key("keydown", { key: "F7", code: "F7", shiftKey: true });
    await flushPromises();
    expect(save).toHaveBeenCalledExactlyOnceWith("window", "Shift+F7");
  });

  it("shakes a refused row red for half a second and says why", async () => {
    const { save, button } = await capturing();
    save.mockResolvedValue(false);
    vi.useFakeTimers();
    key("keydown", { key: "F4", code: "F4", altKey: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(button().classes()).toContain("lq-hotkey-failed");
    expect(useNotificationStore().notifications.map((n) => [n.type, n.message])).toEqual([
      ["error", "Failed to register Alt+F4. The key might be assigned to a system function."],
    ]);
    await vi.advanceTimersByTimeAsync(499);
    expect(button().classes()).toContain("lq-hotkey-failed");
    await vi.advanceTimersByTimeAsync(1);
    expect(button().classes()).not.toContain("lq-hotkey-failed");
  });

  it("leaves the keys alone when nothing is captured", async () => {
    await mountPage();
    await openTab("hotkeys");
    expect(key("keydown", { key: "a", code: "KeyA" }).defaultPrevented).toBe(false);
  });

  it("ends when the page is left, so the shortcuts work again", async () => {
    await capturing();
    wrapper!.unmount();
    wrapper = undefined;
    expect(store.isRecording).toBe(false);
  });
});

describe("a combination that could not be registered", () => {
  const failure = { accelerator: "PrintScreen", error: "PrintScreen: grabbed by another client" };
  const row = (action: string) => wrapper!.find(`[data-lq-hotkey-row='${action}']`);

  it("is marked on its row, which says why; the other rows are not", async () => {
    await mountPage();
    store.shortcutFailures = { fullscreen: failure };
    await openTab("hotkeys");
    const button = row("fullscreen").find("[data-lq-hotkey]");
    expect(button.classes()).toContain("lq-hotkey-unavailable");
    const reason = row("fullscreen").find("[data-lq-hotkey-error]");
    expect(reason.text()).toBe("Not active: PrintScreen: grabbed by another client");
    expect(button.attributes("aria-describedby")).toBe(reason.attributes("id"));
    expect(wrapper!.findAll("[data-lq-hotkey-error]")).toHaveLength(1);
    expect(wrapper!.findAll(".lq-hotkey-unavailable")).toHaveLength(1);
  });

  it("is no longer marked once the row holds another combination", async () => {
    await mountPage();
    store.shortcutFailures = { fullscreen: failure };
    store.shortcuts.fullscreen = "Alt+F1";
    await openTab("hotkeys");
    expect(row("fullscreen").find("[data-lq-hotkey-error]").exists()).toBe(false);
    expect(row("fullscreen").find("[data-lq-hotkey]").classes()).not.toContain(
      "lq-hotkey-unavailable",
    );
  });
});

describe("accessible names", () => {
  it.each<[string, string[]]>([
    ["general", ["Browse for the screenshot folder", "Browse for the video folder", "Open folder"]],
    ["about", ["Check for Updates", "Send report"]],
  ])("on the %s tab every button says what it does", async (tab, own) => {
    await mountPage();
    await openTab(tab);
    expect(buttonNames(wrapper!.element)).toEqual([
      "Back to the editor",
      "Minimize window",
      "Maximize window",
      "Close window",
      "General",
      "Hotkeys",
      "About",
      ...own,
    ]);
  });

  it("names a hotkey button by the action it changes and its keys", async () => {
    await mountPage();
    store.shortcuts.showApp = "";
    await openTab("hotkeys");
    const name = (action: string) =>
      accessibleName(wrapper!.find(`[data-lq-hotkey='${action}']`).element);
    expect(name("showApp")).toBe("Set a shortcut for Show Interface");
    expect(name("window")).toBe("Change the shortcut for Window screenshot, now Ctrl+PrintScreen");
    await wrapper!.find("[data-lq-hotkey='region']").trigger("click");
    expect(name("region")).toBe(
      "Press the new shortcut for Region screenshot, or Escape to cancel",
    );
  });

  it.each(SUPPORTED_LOCALES)("in %s no two buttons of any tab share a name", async (code) => {
    await mountPage();
    i18n.global.locale.value = code;
    for (const tab of ["general", "hotkeys", "about"]) {
      await openTab(tab);
      const names = buttonNames(wrapper!.element);
      expect(
        names.filter((n) => n === ""),
        tab,
      ).toEqual([]);
      expect(new Set(names).size, `${tab}: ${names.join(" | ")}`).toBe(names.length);
    }
  });
});

describe("general tab", () => {
  it("shows the real autostart state after a refused switch", async () => {
    await mountPage({
      "plugin:autostart|enable": () => {
        throw "read-only autostart folder";
      },
    });
    const box = wrapper!.find<HTMLInputElement>("[data-lq-setting='autostart']");
    box.element.checked = true;
    await box.trigger("change");
    await flushPromises();
    expect(box.element.checked).toBe(false);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to toggle autostart:",
      "read-only autostart folder",
    );
  });

  it("switches the language of the page at once and stores it", async () => {
    await mountPage();
    const select = wrapper!.find<HTMLSelectElement>("[data-lq-setting='language']");
    await select.setValue("de");
    expect(wrapper!.find("h1").text()).toBe("Einstellungen");
    expect(localStorage.getItem("locale")).toBe("de");
  });

  it.each<[string, string | null, string]>([
    ["screenshot", "/home/u/Shots", "/home/u/Shots"],
    ["video", "/home/u/Clips", "/home/u/Clips"],
    ["screenshot", null, ""],
  ])("the %s folder dialog answering %j leaves %j", async (kind, answer, folder) => {
    await mountPage({ "plugin:dialog|open": () => answer });
    await wrapper!.find(`[data-lq-browse='${kind}']`).trigger("click");
    await flushPromises();
    const open = bridge.calls.find((c) => c.cmd === "plugin:dialog|open")!;
    expect(open.args.options).toMatchObject({ directory: true, multiple: false });
    const field = kind === "video" ? store.autoSaveVideoFolder : store.autoSaveScreenshotFolder;
    expect(field).toBe(folder);
  });
});

describe("problem report", () => {
  it("prepares one report for two presses, reveals it, then opens the mail once", async () => {
    let finish: (path: string) => void = () => {};
    await mountPage({
      build_diagnostics_report: () => new Promise<string>((resolve) => (finish = resolve)),
      "plugin:opener|reveal_item_in_dir": () => null,
      "plugin:opener|open_url": () => null,
    });
    await openTab("about");
    const button = wrapper!.find("[data-lq-send-report]");
    await button.trigger("click");
    await button.trigger("click");
    expect(button.text()).toBe("Preparing…");
    finish("/home/u/.local/share/com.lumaquill.app/logs/Lumaquill-diagnostics.txt");
    await flushPromises();
    const sent = bridge.calls
      .filter((c) => c.cmd.startsWith("plugin:opener") || c.cmd === "build_diagnostics_report")
      .map((c) => [c.cmd, c.args]);
    expect(sent).toEqual([
      ["build_diagnostics_report", {}],
      [
        "plugin:opener|reveal_item_in_dir",
        { paths: ["/home/u/.local/share/com.lumaquill.app/logs/Lumaquill-diagnostics.txt"] },
      ],
      [
        "plugin:opener|open_url",
        {
          url:
            "mailto:support@lumaquill.app?subject=Lumaquill%20v1.7.8%20diagnostics&body=" +
            encodeURIComponent(
              "Describe what went wrong here:\n\n\n----\n" +
                "Please attach the file just highlighted in your file manager:\n" +
                "/home/u/.local/share/com.lumaquill.app/logs/Lumaquill-diagnostics.txt\n",
            ),
        },
      ],
    ]);
    expect(button.text()).toBe("Send report");
  });

  it.each<[string, Record<string, () => unknown>]>([
    ["the report cannot be built", { build_diagnostics_report: () => Promise.reject("disk full") }],
    [
      "the mail program cannot be opened",
      {
        build_diagnostics_report: () => "/tmp/r.txt",
        "plugin:opener|reveal_item_in_dir": () => Promise.reject("no file manager"),
        "plugin:opener|open_url": () => Promise.reject("no handler for mailto"),
      },
    ],
  ])("says so when %s", async (_, handlers) => {
    await mountPage(handlers);
    await openTab("about");
    await wrapper!.find("[data-lq-send-report]").trigger("click");
    await flushPromises();
    expect(useNotificationStore().notifications.map((n) => [n.type, n.message])).toEqual([
      ["error", "Couldn't build the diagnostics report"],
    ]);
  });
});
