// The store's operations on the session's zoom settings and keyframes; without a session
// they do nothing.
import type { Ref } from "vue";
import {
  defaultZoomSettings,
  type EditorSession,
  type ZoomKeyframe,
  type ZoomSettings,
} from "./model/sessionRecords";

export function useZoomOperations(session: Ref<EditorSession | null>) {
  function updateZoomSettings(fields: Partial<ZoomSettings>): void {
    const open = session.value;
    if (!open) return;
    open.zoomSettings = { ...(open.zoomSettings ?? defaultZoomSettings()), ...fields };
  }

  /** The keyframe list, for a session that has zoom settings. */
  const keyframes = (): ZoomKeyframe[] | null => session.value?.zoomSettings?.keyframes ?? null;

  function setZoomKeyframes(list: ZoomKeyframe[]): void {
    const settings = session.value?.zoomSettings;
    if (settings) settings.keyframes = list;
  }

  function addZoomKeyframe(keyframe: ZoomKeyframe): void {
    const list = keyframes();
    if (!list) return;
    list.push(keyframe);
    list.sort((a, b) => a.time - b.time);
  }

  function removeZoomKeyframe(id: string): void {
    const list = keyframes();
    if (list) setZoomKeyframes(list.filter((k) => k.id !== id));
  }

  function clearZoomKeyframes(): void {
    if (keyframes()) setZoomKeyframes([]);
  }

  return {
    updateZoomSettings,
    setZoomKeyframes,
    addZoomKeyframe,
    removeZoomKeyframe,
    clearZoomKeyframes,
  };
}
