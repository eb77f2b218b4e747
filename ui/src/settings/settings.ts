import { defineStore } from "pinia";
import { ref, watch } from "vue";
import { i18n, pickLocale, LOCALE_STORAGE_KEY } from "../i18n";
import * as autostartFacility from "../shell/autostart";
import { setCloseToTray } from "../shell/commands";
import { emit } from "../shell/event";
import * as shortcutFacility from "../shell/globalShortcut";
import * as log from "../shell/log";
import { currentWindowLabel } from "../shell/metadata";
import { getCurrentWindow, getWindow } from "../shell/window";
import { tellShortcutFailures } from "./shortcutNotice";
import {
  SHORTCUT_ACTIONS,
  SHORTCUT_EVENTS,
  defaultShortcuts,
  parseStoredShortcuts,
  type ShortcutAction,
  type ShortcutFailures,
  type ShortcutTable,
} from "./shortcuts";

/** The plain local-storage keys of the stored settings. */
export const SETTINGS_KEYS = {
  locale: LOCALE_STORAGE_KEY,
  shortcuts: "shortcuts",
  autoSaveEnabled: "autoSaveEnabled",
  autoSaveScreenshotFolder: "autoSaveScreenshotFolder",
  autoSaveVideoFolder: "autoSaveVideoFolder",
  closeToTray: "closeToTray",
} as const;

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.error(`Failed to store ${key}:`, error);
  }
}

const isMainWindow = () => currentWindowLabel() === "main";

export const useSettingsStore = defineStore("settings", () => {
  const isReady = ref(false);
  /** A combination is being captured on the settings page; shortcuts then do nothing. */
  const isRecording = ref(false);
  const locale = ref("en");
  const autostart = ref(false);
  const shortcuts = ref<ShortcutTable>(defaultShortcuts());
  const autoSaveEnabled = ref(false);
  const autoSaveScreenshotFolder = ref("");
  const autoSaveVideoFolder = ref("");
  const closeToTray = ref(false);
  /** What the last application of the table could not register, and why. */
  const shortcutFailures = ref<ShortcutFailures>({});

  // Synchronous, so a value is in storage as soon as it is set, whoever set it.
  const sync = { flush: "sync" } as const;
  watch(
    locale,
    (code) => {
      writeKey(SETTINGS_KEYS.locale, code);
      i18n.global.locale.value = pickLocale(code, null);
    },
    sync,
  );
  watch(
    shortcuts,
    (table) => {
      writeKey(SETTINGS_KEYS.shortcuts, JSON.stringify(table));
      void applyShortcuts();
    },
    { ...sync, deep: true },
  );
  watch(autoSaveEnabled, (on) => writeKey(SETTINGS_KEYS.autoSaveEnabled, String(on)), sync);
  watch(
    autoSaveScreenshotFolder,
    (folder) => writeKey(SETTINGS_KEYS.autoSaveScreenshotFolder, folder),
    sync,
  );
  watch(autoSaveVideoFolder, (folder) => writeKey(SETTINGS_KEYS.autoSaveVideoFolder, folder), sync);
  watch(
    closeToTray,
    (on) => {
      writeKey(SETTINGS_KEYS.closeToTray, String(on));
      sendCloseToTray(on);
    },
    sync,
  );

  function sendCloseToTray(enabled: boolean): void {
    // The core keeps its own flag; a refusal leaves it as it was and is not worth a message.
    setCloseToTray(enabled).catch(() => {});
  }

  function loadSettings(): void {
    locale.value = pickLocale(readKey(SETTINGS_KEYS.locale), i18n.global.locale.value);
    i18n.global.locale.value = pickLocale(locale.value, null);

    const storedTable = readKey(SETTINGS_KEYS.shortcuts);
    if (storedTable !== null) {
      try {
        shortcuts.value = parseStoredShortcuts(storedTable);
      } catch (error) {
        console.error("Failed to parse saved shortcuts", error);
      }
    }

    const autoSave = readKey(SETTINGS_KEYS.autoSaveEnabled);
    if (autoSave !== null) autoSaveEnabled.value = autoSave === "true";
    const shotFolder = readKey(SETTINGS_KEYS.autoSaveScreenshotFolder);
    if (shotFolder) autoSaveScreenshotFolder.value = shotFolder;
    const videoFolder = readKey(SETTINGS_KEYS.autoSaveVideoFolder);
    if (videoFolder) autoSaveVideoFolder.value = videoFolder;
    const tray = readKey(SETTINGS_KEYS.closeToTray);
    if (tray !== null) closeToTray.value = tray === "true";

    isReady.value = true;
  }

  /** Reads the real autostart state; false when it could not be read. */
  async function readAutostart(failureLine = "Failed to check autostart:"): Promise<boolean> {
    try {
      autostart.value = await autostartFacility.isEnabled();
      return true;
    } catch (error) {
      console.error(failureLine, error);
      return false;
    }
  }

  async function init(): Promise<void> {
    loadSettings();
    sendCloseToTray(closeToTray.value);
    await readAutostart();
    if (isMainWindow()) {
      await applyShortcuts();
      tellShortcutFailures(shortcutFailures.value);
    }
  }

  let autostartBusy = false;
  /**
   * Switches start at login. After a failure the switch shows what is really set, read back
   * from the facility (or the state before the attempt when even that cannot be read).
   */
  async function toggleAutostart(): Promise<void> {
    if (autostartBusy) return;
    autostartBusy = true;
    const before = autostart.value;
    autostart.value = !before;
    try {
      if (before) await autostartFacility.disable();
      else await autostartFacility.enable();
    } catch (error) {
      console.error("Failed to toggle autostart:", error);
      autostart.value = before;
      await readAutostart();
    } finally {
      autostartBusy = false;
    }
  }

  // Every sequence of calls to the global-shortcut facility runs alone: an application's
  // unregister-all must never fall between a test registration and its clean-up.
  let facilityQueue: Promise<unknown> = Promise.resolve();
  function exclusive<T>(task: () => Promise<T>): Promise<T> {
    const run = facilityQueue.then(task);
    facilityQueue = run.catch(() => {});
    return run;
  }

  // A request made while an application waits joins it (that one reads the table when it
  // starts); one made while an application runs joins it only when the table is the same.
  let queuedApply: Promise<void> | null = null;
  let runningApply: { table: string; done: Promise<void> } | null = null;

  function applyShortcuts(): Promise<void> {
    if (!isMainWindow()) return Promise.resolve();
    if (queuedApply) return queuedApply;
    if (runningApply && runningApply.table === JSON.stringify(shortcuts.value)) {
      return runningApply.done;
    }
    const run = exclusive(async () => {
      queuedApply = null;
      const table = { ...shortcuts.value };
      const done = registerTable(table);
      runningApply = { table: JSON.stringify(table), done };
      try {
        await done;
      } finally {
        runningApply = null;
      }
    });
    queuedApply = run;
    return run;
  }

  async function registerTable(table: ShortcutTable): Promise<void> {
    const failures: ShortcutFailures = {};
    const toRegister = SHORTCUT_ACTIONS.flatMap((action) => {
      const accelerator: unknown = table[action];
      return typeof accelerator === "string" && accelerator !== "" ? [{ action, accelerator }] : [];
    });
    try {
      void log.info("Unregistering all previous shortcuts...");
      await shortcutFacility.unregisterAll();
      void log.info("Unregistered all previous shortcuts.");
    } catch (error) {
      const message = `Failed to apply shortcuts: ${String(error)}`;
      console.error(message);
      void log.error(message);
      // Nothing of the table is registered then, and every row should say so.
      for (const { action, accelerator } of toRegister) {
        failures[action] = { accelerator, error: String(error) };
      }
      shortcutFailures.value = failures;
      return;
    }
    // One registration per action, so that a combination the desktop holds costs only its own.
    for (const { action, accelerator } of toRegister) {
      try {
        // After the unregister-all only an earlier action of the table can hold it.
        if (await shortcutFacility.isRegistered(accelerator)) {
          void log.info(`Shortcut already registered: ${accelerator}`);
          continue;
        }
        await shortcutFacility.register(accelerator, (event) =>
          onShortcutEvent(action, accelerator, event),
        );
        void log.info(`Successfully registered shortcut: ${accelerator}`);
      } catch (error) {
        const message = `Failed to register shortcut ${accelerator}: ${String(error)}`;
        console.error(message);
        void log.error(message);
        failures[action] = { accelerator, error: String(error) };
      }
    }
    shortcutFailures.value = failures;
  }

  function onShortcutEvent(action: ShortcutAction, accelerator: string, event: unknown): void {
    void log.info(`Shortcut callback FIRED for ${accelerator}! Payload: ${JSON.stringify(event)}`);
    const state =
      typeof event === "object" && event !== null ? (event as { state?: unknown }).state : null;
    const pressed =
      typeof event === "string" ? event === "Pressed" : state === "Pressed" || state == null;
    if (!pressed) return;
    void log.info(`Executing handler for ${accelerator}`);
    void runAction(action);
  }

  async function runAction(action: ShortcutAction): Promise<void> {
    if (isRecording.value) return;
    void log.info(`Global shortcut triggered: ${shortcuts.value[action]}`);
    try {
      if (action === "showApp" || action === "window") {
        const main = getCurrentWindow();
        await main.show();
        await main.setFocus();
      }
      if (action === "captureToolbar") {
        const bar = await getWindow("capture_toolbar");
        if (!bar) return;
        if (await bar.isVisible()) await bar.hide();
        else await emit("request-show-capture-bar");
        return;
      }
      const event = SHORTCUT_EVENTS[action];
      if (event) await emit(event);
    } catch (error) {
      console.error(`Failed to run the ${action} shortcut:`, error);
    }
  }

  /**
   * Tries a combination and stores it for the action. True only when the combination is
   * stored and registered; a refused one leaves the previous combination in force.
   */
  async function testAndSaveShortcut(
    action: ShortcutAction,
    accelerator: string,
  ): Promise<boolean> {
    const previous = shortcuts.value[action];
    // Choosing a refused combination again tries it again: the desktop may have let it go.
    if (accelerator === previous && !shortcutFailures.value[action]) return true;
    try {
      const tested = await exclusive(async () => {
        const inTable = Object.values(shortcuts.value).includes(accelerator);
        if ((await shortcutFacility.isRegistered(accelerator)) && !inTable) return false;
        let testHeld = false;
        try {
          await shortcutFacility.register(accelerator, () => {});
          testHeld = true;
          await shortcutFacility.unregisterAll();
        } catch {
          // A refused test registration leaves the table's registrations as they were; a
          // failed clean-up does not, so the table is registered again.
          if (testHeld) await registerTable(shortcuts.value);
          return false;
        }
        // The watch queues the application of the new table right behind this test.
        shortcuts.value[action] = accelerator;
        return true;
      });
      if (!tested) return false;
      await applyShortcuts();
      if (await exclusive(() => shortcutFacility.isRegistered(accelerator))) return true;
      if (shortcuts.value[action] === accelerator) shortcuts.value[action] = previous;
      return false;
    } catch (error) {
      console.error("Shortcut test failed:", error);
      return false;
    }
  }

  return {
    isReady,
    isRecording,
    locale,
    autostart,
    shortcuts,
    autoSaveEnabled,
    autoSaveScreenshotFolder,
    autoSaveVideoFolder,
    closeToTray,
    shortcutFailures,
    loadSettings,
    init,
    readAutostart,
    toggleAutostart,
    applyShortcuts,
    testAndSaveShortcut,
  };
});
