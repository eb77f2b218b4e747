import { ref } from "vue";

// The capture controller. Its monitor list, previews, region and window capture arrive with the
// capture feature; until then it knows no monitors and every start-up call has nothing to do.
export function useCapture() {
  const monitors = ref<unknown[]>([]);
  const monitorPreviews = ref<Record<number, string>>({});
  const isWindowMode = ref(false);
  const isMonitorSelectorMode = ref(false);

  async function fetchMonitors(): Promise<void> {}
  async function refreshMonitorPreviews(): Promise<void> {}
  function cleanup(): void {}

  return {
    monitors,
    monitorPreviews,
    isWindowMode,
    isMonitorSelectorMode,
    fetchMonitors,
    refreshMonitorPreviews,
    cleanup,
  };
}

export type CaptureController = ReturnType<typeof useCapture>;
