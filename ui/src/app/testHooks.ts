// Under the test control channel only, the screenshot and export drawing functions, the
// editors' stores and the motion engine are reachable from a test's page script; a normal run
// exposes nothing.
import { underTestControl } from "../shell/testControl";
import { drawAnnotatedPicture } from "../screenshot-editor/render/annotatedPicture";
import { parseBackground } from "../drawing/canvasBackground";
import { cropImageToObjectUrl } from "../capture/cropImage";
import { drawArrow } from "../screenshot-editor/tools/arrow/drawArrow";
import { useEditorStore } from "../screenshot-editor/store";
import { saveUrlToHistory, useHistoryStore } from "../screenshot-editor/history/history";
import { pixelate, pixelateScratch } from "../screenshot-editor/tools/blur/pixelate";
import { renderScreenshot } from "../screenshot-editor/render/renderScreenshot";
import { ShaderAnimator } from "../drawing/shader/animator";
import {
  drawShaderBackground,
  releaseShaderBackground,
  sharedShaderSurface,
} from "../drawing/shader/background";
import { defaultShaderParams } from "../drawing/shader/params";
import { useViewportStore } from "../viewport/viewport";
import { useVideoEditorStore } from "../video-editor/videoEditor";
import { useVideoHistoryStore } from "../video-editor/videoHistory";
import { useVideoStore } from "../recording/video";
import { useVoiceover } from "../recording/useVoiceover";
import { useMotionEngine } from "../video-editor/motion/useMotionEngine";
import { outputAtRendered, sourceAtTimeline } from "../video-editor/model/editList";
import { OVERLAY_TYPES } from "../video-editor/model/overlayRecords";
import { createFrameCompositor, takeCompositorSnapshot } from "../export/frameCompositor";
import { paintFrameBackground } from "../export/frameBackground";
import { drawExportOverlays, drawWebcamPip } from "../export/exportOverlays";
import { drawExportCursor, drawKeyChips } from "../export/cursorAndKeys";
import { useVideoExport } from "../export/useVideoExport";

declare global {
  interface Window {
    __LQ_CAPTURE_TEST__?: Record<string, unknown>;
  }
}

export async function exposeCaptureTestHooks(): Promise<void> {
  if (!(await underTestControl())) return;
  window.__LQ_CAPTURE_TEST__ = {
    renderScreenshot,
    pixelate,
    pixelateScratch,
    drawArrow,
    drawAnnotatedPicture,
    parseBackground,
    cropImageToObjectUrl,
    ShaderAnimator,
    drawShaderBackground,
    releaseShaderBackground,
    sharedShaderSurface,
    defaultShaderParams,
    editor: () => useEditorStore(),
    viewport: () => useViewportStore(),
    history: () => useHistoryStore(),
    videoEditor: () => useVideoEditorStore(),
    videoHistory: () => useVideoHistoryStore(),
    video: () => useVideoStore(),
    // A control of its own on the page's one voice-over state, which the preview shows.
    voiceover: () => useVoiceover(),
    exporter: () => useVideoExport(),
    saveUrlToHistory,
    motion: () => useMotionEngine(),
    exportFrames: {
      createFrameCompositor,
      takeCompositorSnapshot,
      paintFrameBackground,
      drawExportOverlays,
      drawWebcamPip,
      drawExportCursor,
      drawKeyChips,
      outputAtRendered,
      sourceAtTimeline,
      overlayTypes: OVERLAY_TYPES,
    },
  };
}
