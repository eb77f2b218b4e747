// The export of this window: one at a time, followed by the dialog through these fields.
import { defineStore } from "pinia";
import { ref } from "vue";

/**
 * "overlay" while frames are drawn, "mixing" while the core mixes the sound, "compositing"
 * while the core makes the GIF, "done" at the end. Cancel reaches only the frames.
 */
export type ExportPhase = "overlay" | "mixing" | "compositing" | "done";

export interface ExportProgress {
  phase: ExportPhase;
  progress: number;
  message: string;
}

export const useExportState = defineStore("videoExport", () => {
  const isExporting = ref(false);
  const exportProgress = ref<ExportProgress>({ phase: "overlay", progress: 0, message: "" });
  const cancelRequested = ref(false);

  function setProgress(phase: ExportPhase, progress: number, message: string): void {
    exportProgress.value = { phase, progress, message };
  }

  return { isExporting, exportProgress, cancelRequested, setProgress };
});
