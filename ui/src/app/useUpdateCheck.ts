import { ref } from "vue";

// The update check. The request for the published version and its notification arrive with the
// update feature; until then automatic checks are off.
export function useUpdateCheck() {
  const autoCheckUpdates = ref(false);

  /** `silent`: report only an available update, not "up to date" or a failure. */
  async function checkForUpdates(_silent = false): Promise<void> {}

  return { autoCheckUpdates, checkForUpdates };
}

export type UpdateCheck = ReturnType<typeof useUpdateCheck>;
