import { defineStore } from "pinia";

// The user's settings and the global shortcuts. Their storage, the close-to-tray flag, autostart
// and the shortcut registration arrive with the settings feature; these entry points keep the
// places in start-up where that work runs.
export const useSettingsStore = defineStore("settings", () => {
  /** Secondary windows: read the stored settings only. */
  function loadSettings(): void {}

  /** Main window: load, tell the core, and register the global shortcuts. */
  async function init(): Promise<void> {
    loadSettings();
  }

  return { loadSettings, init };
});
