// Under the test control channel only, the screenshot drawing functions are reachable from a
// test's page script; a normal run exposes nothing.
import { underTestControl } from "../shell/testControl";
import { drawAnnotatedPicture } from "./annotatedPicture";
import { parseBackground } from "./canvasBackground";
import { cropImageToObjectUrl } from "./cropImage";
import { drawArrow } from "./drawArrow";
import { useEditorStore } from "./editor";
import { saveUrlToHistory, useHistoryStore } from "./history";
import { pixelate, pixelateScratch } from "./pixelate";
import { renderScreenshot } from "./renderScreenshot";
import { ShaderAnimator } from "./shader/animator";
import {
  drawShaderBackground,
  releaseShaderBackground,
  sharedShaderSurface,
} from "./shader/background";
import { defaultShaderParams } from "./shader/params";
import { useViewportStore } from "./viewport";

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
    saveUrlToHistory,
  };
}
