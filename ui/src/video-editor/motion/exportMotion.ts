// The motion an export's workers draw a frame's cursor, keys and zoom with: the engine and the
// zoom functions the page's preview uses, on the tracking events handed over with the part and
// without a display's frames. Nothing here reaches the store, so a worker may load it.
import { ref } from "vue";
import type { CaptureContext } from "../tracking/coordinates";
import { createMotionEngine, type FrameSource, type MotionEngine } from "./motionEngine";

export { zoomAtTime, NO_ZOOM, DEAD_ZONE_FALLOFF, type Zoom, type DeadZone } from "./zoom";
export { springStep, ZOOM_SPRING, type SpringConfig } from "./springs";
export { captureContextOf, type CaptureContext } from "../tracking/coordinates";

/** What the cursor and the keys of an exported frame are read from; plain data, to be cloned. */
export interface MotionInputs {
  events: readonly unknown[];
  context: CaptureContext;
  cursor: boolean;
  keys: boolean;
}

// An engine that is only asked for times of its caller's choosing never runs on its own.
const NO_FRAMES: FrameSource = { now: () => 0, request: () => 0, cancel: () => {} };

export function motionOf(inputs: MotionInputs): MotionEngine {
  const none = () => {};
  return createMotionEngine(
    {
      sessionToken: () => 1,
      tracking: () => ({ token: 1, events: inputs.events }),
      zoomSettings: () => null,
      captureContext: () => inputs.context,
      currentTime: () => 0,
      duration: () => 0,
      editList: () => [],
      toSourceTime: (t) => t,
      captureCursor: ref(inputs.cursor),
      captureKeys: ref(inputs.keys),
      updateZoomSettings: none,
      setZoomKeyframes: none,
      addZoomKeyframe: none,
      removeZoomKeyframe: none,
      clearZoomKeyframes: none,
    },
    NO_FRAMES,
  );
}
