// Under the test control channel only, the screenshot drawing functions and the editors' stores
// are reachable from a test's page script; a normal run exposes nothing.
import { underTestControl } from "../shell/testControl";
import { drawAnnotatedPicture } from "../screenshot-editor/render/annotatedPicture";
import { parseBackground } from "../screenshot-editor/frame-style/canvasBackground";
import { cropImageToObjectUrl } from "../capture/cropImage";
import { drawArrow } from "../screenshot-editor/tools/arrow/drawArrow";
import { useEditorStore } from "../screenshot-editor/store";
import { saveUrlToHistory, useHistoryStore } from "../screenshot-editor/history/history";
import { pixelate, pixelateScratch } from "../screenshot-editor/tools/blur/pixelate";
import { renderScreenshot } from "../screenshot-editor/render/renderScreenshot";
import { ShaderAnimator } from "../screenshot-editor/frame-style/shader/animator";
import {
  drawShaderBackground,
  releaseShaderBackground,
  sharedShaderSurface,
} from "../screenshot-editor/frame-style/shader/background";
import { defaultShaderParams } from "../screenshot-editor/frame-style/shader/params";
import { useViewportStore } from "../screenshot-editor/viewport/viewport";
import { useVideoEditorStore } from "../video-editor/videoEditor";
import { useVideoStore } from "../recording/video";
import { useVoiceover } from "../recording/useVoiceover";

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
    video: () => useVideoStore(),
    // A control of its own on the page's one voice-over state, which the preview shows.
    voiceover: () => useVoiceover(),
    saveUrlToHistory,
  };
}
