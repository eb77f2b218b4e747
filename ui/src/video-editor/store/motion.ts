// The motion slice: whether the preview and the export draw the tracked cursor and the keys, and
// the key chips' look, which is the user's choice across sessions and kept in local storage.
import { ref } from "vue";
import { useLocalStorage } from "@vueuse/core";
import type { EditStateTable } from "./editState";

export function useMotion() {
  const captureCursor = ref(true);
  const captureKeys = ref(true);
  // Plain strings in storage, written back on each change and with the default when missing.
  const keyOverlayColor = useLocalStorage("lumaquill-key-overlay-color", "light");
  const keyOverlaySize = useLocalStorage("lumaquill-key-overlay-size", "medium");
  const keyOverlayPosition = useLocalStorage("lumaquill-key-overlay-position", "bottom-center");

  const editMembers: Pick<EditStateTable, "motion" | "keyOverlay"> = {
    motion: {
      slice: "motion",
      read: () => ({ captureCursor: captureCursor.value, captureKeys: captureKeys.value }),
      reset: null,
      restore: (edit) => {
        captureCursor.value = edit.motion.captureCursor;
        captureKeys.value = edit.motion.captureKeys;
      },
    },
    keyOverlay: {
      slice: "motion",
      read: () => ({
        color: keyOverlayColor.value,
        size: keyOverlaySize.value,
        position: keyOverlayPosition.value,
      }),
      // The user's choice, kept in local storage across sessions.
      reset: null,
      restore: ({ keyOverlay }) => {
        if (keyOverlay.color !== undefined) keyOverlayColor.value = keyOverlay.color;
        if (keyOverlay.size !== undefined) keyOverlaySize.value = keyOverlay.size;
        if (keyOverlay.position !== undefined) keyOverlayPosition.value = keyOverlay.position;
      },
    },
  };

  return {
    /** The members the store offers. */
    offered: { captureCursor, captureKeys, keyOverlayColor, keyOverlaySize, keyOverlayPosition },
    editMembers,
  };
}
