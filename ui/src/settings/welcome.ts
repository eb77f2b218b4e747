// The first-start card: whether this window shows it, and who waits for it to go.
import { useStorage } from "@vueuse/core";
import { defineStore } from "pinia";
import { ref } from "vue";

// Set once the first-start card was dismissed; stored as the text "true" or "false".
export const WELCOME_SHOWN_KEY = "lumaquill-welcome-shown";

export const useWelcomeStore = defineStore("welcome", () => {
  // Reading the flag writes its default, so a first start leaves "false" behind.
  const shown = useStorage(WELCOME_SHOWN_KEY, false, localStorage, { flush: "sync" });
  // Decided once: another window changing the flag later neither opens nor closes this card.
  const open = ref(!shown.value);
  let closed!: () => void;
  const gone = new Promise<void>((resolve) => (closed = resolve));
  if (!open.value) closed();

  function dismiss(): void {
    shown.value = true;
    open.value = false;
    closed();
  }

  /** Settles once the card is not shown (at once when it never was). */
  const whenClosed = () => gone;

  return { open, dismiss, whenClosed };
});
