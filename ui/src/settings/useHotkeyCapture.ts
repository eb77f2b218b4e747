import { onMounted, onUnmounted, ref } from "vue";
import { t } from "../i18n";
import { useNotificationStore } from "../notifications/notification";
import { useSettingsStore } from "./settings";
import { acceleratorFromKeyEvent, type ShortcutAction } from "./shortcuts";

export const FAILED_FLASH_MS = 500;

/** The settings page's capture of a new key combination, listening while the page is shown. */
export function useHotkeyCapture() {
  const settings = useSettingsStore();
  const notifications = useNotificationStore();
  const capturing = ref<ShortcutAction | null>(null);
  const failed = ref<ShortcutAction | null>(null);
  let failures = 0;

  function start(action: ShortcutAction): void {
    capturing.value = action;
    // Global shortcuts stay quiet meanwhile, so the combination pressed reaches the page.
    settings.isRecording = true;
  }

  function end(): void {
    capturing.value = null;
    settings.isRecording = false;
  }

  async function take(event: KeyboardEvent): Promise<void> {
    const action = capturing.value;
    if (!action) return;
    const captured = acceleratorFromKeyEvent(event);
    if (captured.kind === "modifier") return;
    end();
    if (captured.kind === "cancel") return;
    if (await settings.testAndSaveShortcut(action, captured.accelerator)) return;
    const mine = ++failures;
    failed.value = action;
    notifications.add(
      t("settings.hotkeys.register_error", { shortcut: captured.accelerator }),
      "error",
    );
    setTimeout(() => {
      if (mine === failures) failed.value = null;
    }, FAILED_FLASH_MS);
  }

  // PrintScreen arrives reliably only as a release; every other key is taken when pressed.
  function onKeyDown(event: KeyboardEvent): void {
    if (!capturing.value) return;
    event.preventDefault();
    if (event.key !== "PrintScreen") void take(event);
  }

  function onKeyUp(event: KeyboardEvent): void {
    if (!capturing.value) return;
    event.preventDefault();
    if (event.key === "PrintScreen") void take(event);
  }

  onMounted(() => {
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
  });

  onUnmounted(() => {
    window.removeEventListener("keydown", onKeyDown);
    window.removeEventListener("keyup", onKeyUp);
    if (capturing.value) end();
  });

  return { capturing, failed, start, end };
}

export type HotkeyCapture = ReturnType<typeof useHotkeyCapture>;
