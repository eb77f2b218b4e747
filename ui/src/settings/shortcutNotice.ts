// The start-up notice of global shortcuts that could not be registered, given once per set of
// refused combinations so that a desktop holding one does not repeat it at every start.
import { useNotificationStore } from "../notifications/notification";
import { useWelcomeStore } from "./welcome";
import { t } from "../i18n";
import type { ShortcutFailures } from "./shortcuts";

/** The refused combinations last told, as a JSON list. */
export const TOLD_FAILURES_KEY = "lumaquill-shortcut-failures-told";

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** True when the user should hear of this set; remembers it as told. */
function isNews(told: string | null, storage: Store): boolean {
  try {
    // Once all are registered again, a later refusal is news again.
    if (told === null) storage.removeItem(TOLD_FAILURES_KEY);
    else if (storage.getItem(TOLD_FAILURES_KEY) === told) return false;
    else storage.setItem(TOLD_FAILURES_KEY, told);
  } catch (error) {
    console.error("Failed to remember the shortcut notice:", error);
  }
  return told !== null;
}

// Told once the first-start card is gone (it would hide the notice), and kept until closed,
// since it asks the user to act.
export function tellShortcutFailures(failures: ShortcutFailures, storage: Store = localStorage) {
  const tell = () => {
    const refused = [...new Set(Object.values(failures).map((f) => f.accelerator))].sort();
    if (!isNews(refused.length ? JSON.stringify(refused) : null, storage)) return;
    useNotificationStore().add(
      t("settings.hotkeys.unavailable_notice", { shortcuts: refused.join(", ") }),
      "error",
      0,
      { title: t("settings.hotkeys.unavailable_title") },
    );
  };
  const welcome = useWelcomeStore();
  if (welcome.open) void welcome.whenClosed().then(tell);
  else tell();
}
