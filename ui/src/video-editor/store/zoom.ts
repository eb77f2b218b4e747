// The zoom slice: the session's zoom settings and keyframes. They are held in the session record,
// which an opening starts at the defaults; without a session the operations do nothing.
import type { Ref } from "vue";
import type { EditStateTable } from "./editState";
import {
  defaultZoomSettings,
  type EditorSession,
  type ZoomKeyframe,
  type ZoomSettings,
} from "../model/sessionRecords";

export function useZoom(session: Ref<EditorSession | null>) {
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

  const editMembers: Pick<EditStateTable, "zoomSettings"> = {
    zoomSettings: {
      slice: "zoom",
      read: () => session.value?.zoomSettings,
      // Held in the session record, which an opening starts at the defaults.
      reset: null,
      restore: (edit) => {
        if (edit.zoomSettings && session.value) {
          session.value = { ...session.value, zoomSettings: edit.zoomSettings };
        }
      },
    },
  };

  return {
    /** The members the store offers. */
    offered: {
      updateZoomSettings,
      setZoomKeyframes,
      addZoomKeyframe,
      removeZoomKeyframe,
      clearZoomKeyframes,
    },
    editMembers,
  };
}
