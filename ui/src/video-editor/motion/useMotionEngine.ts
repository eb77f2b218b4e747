// The main window's one motion engine, on the editor's store and the display's frames: made on
// first use, it lives as long as the page. The preview, the timeline and the export share it.
import { defineStore } from "pinia";
import { markRaw } from "vue";
import { useSlicesView } from "../videoEditor";
import { browserFrames, createMotionEngine, type MotionEngine } from "./motionEngine";
import { editorStoreView } from "./storeView";

// Held raw, so that its fields stay refs for the views that read them as such.
const useMotionEngineStore = defineStore("motionEngine", () => ({
  engine: markRaw(
    createMotionEngine(
      editorStoreView(useSlicesView<"session" | "edits" | "playback" | "zoom" | "motion">()),
      browserFrames,
    ),
  ),
}));

export const useMotionEngine = (): MotionEngine => useMotionEngineStore().engine;

export type { MotionEngine } from "./motionEngine";
// What the export's frame compositor computes the zoom with, the same as the engine.
export { zoomAtTime, NO_ZOOM, DEAD_ZONE_FALLOFF, type Zoom, type DeadZone } from "./zoom";
export { springStep, ZOOM_SPRING, type SpringConfig } from "./springs";
