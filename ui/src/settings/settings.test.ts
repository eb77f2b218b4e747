import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../i18n";
import { useNotificationStore } from "../notifications/notification";
import { useWelcomeStore, WELCOME_SHOWN_KEY } from "./welcome";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useSettingsStore } from "./settings";
import { DEFAULT_SHORTCUTS, SHORTCUT_ACTIONS } from "./shortcuts";

type Args = Record<string, unknown>;

/**
 * A global-shortcut facility like the core's: registering a held or refused combination
 * fails. Every call takes a turn of the event loop, so unguarded sequences interleave.
 */
function shortcutFacility(refused: Set<string> = new Set()) {
  const held = new Map<string, number>();
  const order: string[] = [];
  const turn = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    held,
    order,
    handlers: {
      "plugin:global-shortcut|unregister_all": async () => {
        await turn();
        held.clear();
        order.push("unregister_all");
        return null;
      },
      "plugin:global-shortcut|is_registered": async (args: Args) => {
        await turn();
        return held.has(String(args.shortcut));
      },
      "plugin:global-shortcut|register": async (args: Args) => {
        await turn();
        const [accelerator] = args.shortcuts as string[];
        if (refused.has(accelerator!)) throw `${accelerator}: grabbed by another client`;
        if (held.has(accelerator!)) throw `shortcut ${accelerator} is already registered`;
        held.set(accelerator!, Number(args.handler));
        order.push(accelerator!);
        return null;
      },
    },
  };
}

let bridge: FakeBridge;
let callbacks: Map<number, (payload: unknown) => void>;
let facility: ReturnType<typeof shortcutFacility>;
let emitted: string[];
let captureBar: { exists: boolean; visible: boolean };

function install(label = "main", extra: Record<string, (args: Args) => unknown> = {}) {
  bridge = installBridge(label, {
    ...facility.handlers,
    set_close_to_tray: () => null,
    "plugin:autostart|is_enabled": () => false,
    "plugin:event|emit": (args) => {
      emitted.push(String(args.event));
      return null;
    },
    "plugin:window|show": () => null,
    "plugin:window|set_focus": () => null,
    "plugin:window|get_all_windows": () =>
      captureBar.exists ? ["main", "capture_toolbar"] : ["main"],
    "plugin:window|is_visible": () => captureBar.visible,
    "plugin:window|hide": () => {
      captureBar.visible = false;
      return null;
    },
    ...extra,
  });
  // Keeps the page functions the store hands over, so a test can press a shortcut.
  const b = window.__LQ_BRIDGE__!;
  const register = b.callback.bind(b);
  b.callback = (fn, once) => {
    const id = register(fn, once);
    callbacks.set(id, fn);
    return id;
  };
}

const logLines = () =>
  bridge.calls.filter((c) => c.cmd === "plugin:log|log").map((c) => String(c.args.message));
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function press(accelerator: string, state: unknown = "Pressed") {
  const id = facility.held.get(accelerator);
  if (id === undefined) throw new Error(`${accelerator} is not registered`);
  callbacks.get(id)!(state === undefined ? {} : { shortcut: accelerator, id: 1, state });
}

/** Lets the fire-and-forget parts (actions, watches) finish. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

beforeEach(() => {
  localStorage.clear();
  setActivePinia(createPinia());
  callbacks = new Map();
  facility = shortcutFacility();
  emitted = [];
  captureBar = { exists: true, visible: false };
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  bridge?.remove();
  i18n.global.locale.value = "en";
  vi.restoreAllMocks();
});

describe("first start", () => {
  it("registers the defaults in table order, tells the core close-to-tray is off, stores no table", async () => {
    install();
    const store = useSettingsStore();
    await store.init();
    expect(facility.order).toEqual(["unregister_all", ...Object.values(DEFAULT_SHORTCUTS)]);
    expect(calls("set_close_to_tray")).toEqual([{ enabled: false }]);
    expect(localStorage.getItem("shortcuts")).toBeNull();
    expect(store.isReady).toBe(true);
  });

  it("in a secondary window loads but never registers, even when loading rewrites the table", async () => {
    localStorage.setItem("shortcuts", JSON.stringify({ stopRecording: "PrintScreen" }));
    install("capture_toolbar");
    const store = useSettingsStore();
    store.loadSettings();
    await store.applyShortcuts();
    await settle();
    expect(store.shortcuts.stopRecording).toBe("Shift+Escape");
    expect(bridge.calls.filter((c) => c.cmd.startsWith("plugin:global-shortcut"))).toEqual([]);
  });
});

describe("loading stored settings", () => {
  it("upgrades old defaults, completes the table and writes it back at once", () => {
    localStorage.setItem(
      "shortcuts",
      JSON.stringify({ stopRecording: "PrintScreen", pauseRecording: "Shift+F12", zoom: "Alt+Z" }),
    );
    install();
    const store = useSettingsStore();
    store.loadSettings();
    const written = JSON.parse(localStorage.getItem("shortcuts")!);
    expect(written).toEqual({
      ...DEFAULT_SHORTCUTS,
      stopRecording: "Shift+Escape",
      pauseRecording: "Shift+F8",
      zoom: "Alt+Z",
    });
    expect(store.shortcuts).toEqual(written);
  });

  it.each(["{oops", "null"])("a stored table %j leaves the defaults and says so", (text) => {
    localStorage.setItem("shortcuts", text);
    install();
    const store = useSettingsStore();
    store.loadSettings();
    expect(store.shortcuts).toEqual(DEFAULT_SHORTCUTS);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to parse saved shortcuts",
      expect.anything(),
    );
  });

  it.each<[string | null, boolean]>([
    ["true", true],
    ["false", false],
    ["TRUE", false],
    ["True", false],
    ["1", false],
    ["", false],
    [null, false],
  ])("autoSaveEnabled and closeToTray stored as %j read as %s", (text, value) => {
    if (text !== null) {
      localStorage.setItem("autoSaveEnabled", text);
      localStorage.setItem("closeToTray", text);
    }
    install();
    const store = useSettingsStore();
    store.loadSettings();
    expect([store.autoSaveEnabled, store.closeToTray]).toEqual([value, value]);
  });

  it("keeps empty folder texts empty and takes stored folders as they are", () => {
    localStorage.setItem("autoSaveScreenshotFolder", "");
    localStorage.setItem("autoSaveVideoFolder", "/home/u/My Videos");
    install();
    const store = useSettingsStore();
    store.loadSettings();
    expect([store.autoSaveScreenshotFolder, store.autoSaveVideoFolder]).toEqual([
      "",
      "/home/u/My Videos",
    ]);
  });

  it("normalises the stored language and makes it the current one", () => {
    localStorage.setItem("locale", "PT-br");
    install();
    const store = useSettingsStore();
    store.loadSettings();
    expect([store.locale, i18n.global.locale.value, localStorage.getItem("locale")]).toEqual([
      "pt-BR",
      "pt-BR",
      "pt-BR",
    ]);
  });

  it("stores each change with its text form and sends close-to-tray to the core", async () => {
    install();
    const store = useSettingsStore();
    store.closeToTray = true;
    store.autoSaveEnabled = true;
    store.autoSaveVideoFolder = "/tmp/v";
    store.locale = "de";
    expect({ ...localStorage }).toMatchObject({
      closeToTray: "true",
      autoSaveEnabled: "true",
      autoSaveVideoFolder: "/tmp/v",
      locale: "de",
    });
    expect(i18n.global.locale.value).toBe("de");
    await settle();
    expect(calls("set_close_to_tray")).toEqual([{ enabled: true }]);
  });
});

describe("registering the table", () => {
  it("gives a combination shared by two actions to the first in table order", async () => {
    localStorage.setItem("shortcuts", JSON.stringify({ recordRegion: "Shift+F9" }));
    install();
    const store = useSettingsStore();
    await store.init();
    await settle();
    expect(facility.order.filter((a) => a === "Shift+F9")).toHaveLength(1);
    expect(logLines()).toContain("Shortcut already registered: Shift+F9");
    press("Shift+F9");
    await settle();
    expect(emitted).toEqual(["shortcut-record-fullscreen"]);
  });

  it("skips empty and refused combinations and registers the rest", async () => {
    facility = shortcutFacility(new Set(["Shift+F10"]));
    localStorage.setItem("shortcuts", JSON.stringify({ showApp: "" }));
    install();
    await useSettingsStore().init();
    await settle();
    expect([...facility.held.keys()]).toEqual(
      SHORTCUT_ACTIONS.map((a) => DEFAULT_SHORTCUTS[a]).filter(
        (s) => s !== "CommandOrControl+Shift+S" && s !== "Shift+F10",
      ),
    );
    expect(logLines()).toContain(
      "Failed to register shortcut Shift+F10: Shift+F10: grabbed by another client",
    );
    expect(logLines().some((l) => l.includes("CommandOrControl+Shift+S"))).toBe(false);
  });

  it("never runs two applications at once and ends with the latest table", async () => {
    install();
    const store = useSettingsStore();
    await store.init();
    facility.order.length = 0;
    store.shortcuts.recordWindow = "Alt+F11";
    const runs = [store.applyShortcuts(), store.applyShortcuts()];
    store.shortcuts.region = "Alt+F1";
    runs.push(store.applyShortcuts());
    await Promise.all(runs);
    // Every application is one unregister-all followed by the whole table, none mixed.
    const runs_ = facility.order.join(" ").split("unregister_all").slice(1);
    expect(runs_.map((r) => r.trim().split(" ").length)).toEqual([10]);
    expect(new Set(facility.held.keys())).toEqual(new Set(Object.values(store.shortcuts)));
  });
});

describe("testAndSaveShortcut", () => {
  async function ready() {
    install();
    const store = useSettingsStore();
    await store.init();
    return store;
  }

  it("stores and registers a free combination; the old one is released", async () => {
    const store = await ready();
    expect(await store.testAndSaveShortcut("recordFullscreen", "Alt+F9")).toBe(true);
    expect(store.shortcuts.recordFullscreen).toBe("Alt+F9");
    expect(JSON.parse(localStorage.getItem("shortcuts")!).recordFullscreen).toBe("Alt+F9");
    expect(facility.held.has("Alt+F9")).toBe(true);
    expect(facility.held.has("Shift+F9")).toBe(false);
  });

  it.each<[string, string, (f: ReturnType<typeof shortcutFacility>) => void]>([
    ["refused by the desktop", "Alt+F4", () => {}],
    ["held by another action", "PrintScreen", () => {}],
    ["held by a registration the table does not know", "Alt+F2", (f) => f.held.set("Alt+F2", 0)],
  ])("refuses a combination %s and keeps the previous one", async (_, accelerator, arrange) => {
    facility = shortcutFacility(new Set(["Alt+F4"]));
    const store = await ready();
    arrange(facility);
    expect(await store.testAndSaveShortcut("recordFullscreen", accelerator)).toBe(false);
    expect(store.shortcuts.recordFullscreen).toBe("Shift+F9");
    expect(localStorage.getItem("shortcuts")).toBeNull();
    expect(facility.held.has("Shift+F9")).toBe(true);
  });

  it("accepts the combination the action already has", async () => {
    const store = await ready();
    expect(await store.testAndSaveShortcut("fullscreen", "PrintScreen")).toBe(true);
    expect(facility.held.has("PrintScreen")).toBe(true);
  });

  it("is not lost when saved while the table is being re-applied", async () => {
    const store = await ready();
    const reapply = store.applyShortcuts();
    const saved = store.testAndSaveShortcut("recordFullscreen", "Alt+F9");
    const [, ok] = await Promise.all([reapply, saved]);
    expect(ok).toBe(true);
    expect(store.shortcuts.recordFullscreen).toBe("Alt+F9");
    expect(facility.held.has("Alt+F9")).toBe(true);
    expect(new Set(facility.held.keys())).toEqual(new Set(Object.values(store.shortcuts)));
  });

  it("reports failure and keeps the previous combination when the new one does not take", async () => {
    // The test registration passes, the registration of the new table does not.
    let tries = 0;
    install("main", {
      "plugin:global-shortcut|register": async (args) => {
        const [accelerator] = args.shortcuts as string[];
        if (accelerator === "Alt+F9" && ++tries > 1) throw "grabbed by another client";
        return facility.handlers["plugin:global-shortcut|register"](args);
      },
    });
    const store = useSettingsStore();
    await store.init();
    expect(await store.testAndSaveShortcut("recordFullscreen", "Alt+F9")).toBe(false);
    // Joins the application of the restored table, which the revert started.
    await store.applyShortcuts();
    expect(store.shortcuts.recordFullscreen).toBe("Shift+F9");
    expect(facility.held.has("Shift+F9")).toBe(true);
  });
});

describe("refused combinations", () => {
  it("are kept per action with the core's reason, and cost no other action its shortcut", async () => {
    const refused = new Set(["PrintScreen"]);
    facility = shortcutFacility(refused);
    install();
    const store = useSettingsStore();
    await store.init();
    expect(store.shortcutFailures).toEqual({
      fullscreen: { accelerator: "PrintScreen", error: "PrintScreen: grabbed by another client" },
    });
    expect(facility.held.size).toBe(SHORTCUT_ACTIONS.length - 1);
    press("Shift+PrintScreen");
    await settle();
    expect(emitted).toEqual(["shortcut-region"]);

    // Chosen again while the desktop still holds it: refused again, still marked.
    expect(await store.testAndSaveShortcut("fullscreen", "PrintScreen")).toBe(false);
    expect(store.shortcutFailures.fullscreen?.accelerator).toBe("PrintScreen");
    // ... and once it has let go: registered, no longer marked.
    refused.clear();
    expect(await store.testAndSaveShortcut("fullscreen", "PrintScreen")).toBe(true);
    expect(facility.held.has("PrintScreen")).toBe(true);
    expect(store.shortcutFailures).toEqual({});
  });

  it("are every action of the table when the facility cannot be used at all", async () => {
    localStorage.setItem("shortcuts", JSON.stringify({ showApp: "" }));
    install("main", {
      "plugin:global-shortcut|unregister_all": () => {
        throw "global shortcuts need an X11 display";
      },
    });
    const store = useSettingsStore();
    await store.init();
    const failures = SHORTCUT_ACTIONS.filter((a) => a !== "showApp").map((action) => [
      action,
      { accelerator: DEFAULT_SHORTCUTS[action], error: "global shortcuts need an X11 display" },
    ]);
    expect(store.shortcutFailures).toEqual(Object.fromEntries(failures));
  });
});

describe("the start-up notice of refused combinations", () => {
  beforeEach(() => localStorage.setItem(WELCOME_SHOWN_KEY, "true"));

  it("waits for the first-start card to go, then stays until it is closed", async () => {
    localStorage.setItem(WELCOME_SHOWN_KEY, "false");
    facility = shortcutFacility(new Set(["PrintScreen"]));
    install();
    await useSettingsStore().init();
    const notifications = useNotificationStore();
    expect(notifications.notifications).toEqual([]);

    useWelcomeStore().dismiss();
    await vi.waitFor(() => expect(notifications.notifications).toHaveLength(1));
    expect(notifications.notifications[0]).toMatchObject({ type: "error", duration: 0 });
  });

  it("tells each set of refused combinations once, and again after they all worked", async () => {
    const notice = (list: string) =>
      `Some shortcuts are not active: ${list} could not be registered. Settings → Hotkeys shows why.`;
    // One start per row: what the desktop holds, then the notices that start shows.
    const starts: [string[], string[]][] = [
      [["PrintScreen"], [notice("PrintScreen")]],
      [["PrintScreen"], []],
      [["Shift+F9", "PrintScreen"], [notice("PrintScreen, Shift+F9")]],
      [["PrintScreen", "Shift+F9"], []],
      [[], []],
      [["PrintScreen"], [notice("PrintScreen")]],
    ];
    for (const [held, told] of starts) {
      setActivePinia(createPinia());
      facility = shortcutFacility(new Set(held));
      install();
      await useSettingsStore().init();
      const shown = useNotificationStore().notifications.map((n) => `${n.title}: ${n.message}`);
      expect(shown, held.join(" ")).toEqual(told);
      expect(useNotificationStore().notifications.every((n) => n.type === "error")).toBe(true);
      bridge.remove();
    }
  });
});

describe("pressing a shortcut", () => {
  async function ready() {
    install();
    const store = useSettingsStore();
    await store.init();
    return store;
  }

  it("acts on the press, not on the release", async () => {
    await ready();
    press("Shift+F10", "Released");
    await settle();
    expect(emitted).toEqual([]);
    press("Shift+F10", "Pressed");
    press("Shift+F8", undefined);
    await settle();
    expect(emitted).toEqual(["shortcut-record-region", "shortcut-pause-recording"]);
  });

  it("does nothing but log while the settings page captures a combination", async () => {
    const store = await ready();
    store.isRecording = true;
    const before = logLines().length;
    press("PrintScreen");
    await settle();
    expect(emitted).toEqual([]);
    expect(logLines().slice(before)).toEqual([
      'Shortcut callback FIRED for PrintScreen! Payload: {"shortcut":"PrintScreen","id":1,"state":"Pressed"}',
      "Executing handler for PrintScreen",
    ]);
  });

  it("shows and focuses the main window for the window capture before asking for it", async () => {
    await ready();
    press("CommandOrControl+PrintScreen");
    await settle();
    const order = bridge.calls
      .map((c) => c.cmd)
      .filter((c) =>
        ["plugin:window|show", "plugin:window|set_focus", "plugin:event|emit"].includes(c),
      );
    expect(order).toEqual(["plugin:window|show", "plugin:window|set_focus", "plugin:event|emit"]);
    expect(emitted).toEqual(["shortcut-window"]);
  });

  it.each<[string, { exists: boolean; visible: boolean }, string[], boolean]>([
    ["hides a visible capture bar", { exists: true, visible: true }, [], false],
    [
      "asks a hidden one to show itself",
      { exists: true, visible: false },
      ["request-show-capture-bar"],
      false,
    ],
    ["does nothing without the window", { exists: false, visible: false }, [], false],
  ])("the capture-bar shortcut %s", async (_, bar, events, visibleAfter) => {
    await ready();
    captureBar = { ...bar };
    press("CommandOrControl+Shift+C");
    await settle();
    expect(emitted).toEqual(events);
    expect(captureBar.visible).toBe(visibleAfter);
  });
});

describe("toggleAutostart", () => {
  it("switches and remembers the new state", async () => {
    install("main", { "plugin:autostart|enable": () => null });
    const store = useSettingsStore();
    await store.toggleAutostart();
    expect(store.autostart).toBe(true);
  });

  it.each<[string, () => unknown, boolean]>([
    ["the state read back", () => false, false],
    ["the state read back, even when it is on", () => true, true],
    [
      "the state before, when nothing can be read",
      () => {
        throw "no session bus";
      },
      false,
    ],
  ])("after a failure shows %s", async (_, isEnabled, shown) => {
    install("main", {
      "plugin:autostart|enable": () => {
        throw "read-only autostart folder";
      },
      "plugin:autostart|is_enabled": isEnabled,
    });
    const store = useSettingsStore();
    await store.toggleAutostart();
    expect(store.autostart).toBe(shown);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to toggle autostart:",
      "read-only autostart folder",
    );
  });
});
