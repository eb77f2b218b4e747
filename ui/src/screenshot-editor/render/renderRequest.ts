// What one render of the edited screenshot reads of the editor: its picture, frame style and
// annotations as they stand at the call.
import { toRaw } from "vue";
import type { useEditorStore } from "../store";
import type { ScreenshotRenderRequest } from "./renderScreenshot";

type EditorStore = ReturnType<typeof useEditorStore>;

// A render runs over several frames; later edits must not reach into one already started.
const copied = <T extends object>(list: T[]): T[] => list.map((item) => ({ ...toRaw(item) }));

export function screenshotRenderRequest(
  editor: EditorStore,
  imageData: string,
): ScreenshotRenderRequest {
  const style = editor.frameStyle();
  return {
    imageData,
    padding: style.padding,
    borderRadius: style.borderRadius,
    background: style.background,
    backgroundImage: style.backgroundImage,
    backgroundBlur: style.backgroundBlur,
    shaderEnabled: style.shaderEnabled,
    shaderParams: structuredClone(toRaw(style.shaderParams)),
    shadowX: style.shadowX,
    shadowY: style.shadowY,
    shadowBlur: style.shadowBlur,
    shadowSpread: style.shadowSpread,
    shadowColor: style.shadowColor,
    shadowOpacity: style.shadowOpacity,
    shadowInset: style.shadowInset,
    blurs: copied(editor.blurs),
    arrows: copied(editor.arrows),
    stickers: copied(editor.stickers),
  };
}
