import { defineStore } from "pinia";
import { ref } from "vue";

// The video editor's session. Opening finished recordings, projects and restoring the last
// session arrive with the video editor; until then no session is ever open.
export const useVideoEditorStore = defineStore("videoEditor", () => {
  const session = ref<unknown>(null);

  /** From here on a finished recording opens in the editor. */
  async function init(): Promise<void> {}

  async function restoreLastSession(): Promise<void> {}

  function destroy(): void {
    session.value = null;
  }

  return { session, init, restoreLastSession, destroy };
});
