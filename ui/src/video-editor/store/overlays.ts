// The overlays slice: the overlay and card records, which one of each is selected, and the
// operations on them and on the overlays' keyframes; the webcam overlay follows the session's
// webcam file. An id that names no record leaves everything as it was.
import { computed, ref, type ComputedRef, type Ref } from "vue";
import type { VideoInfo } from "../../shell/commands";
import { exists } from "../../shell/fs";
import { logError } from "../editorLog";
import { makeEditorId } from "../model/editorId";
import type { CardRecord } from "../model/cardRecords";
import type { EditorSession } from "../model/sessionRecords";
import {
  NEW_OVERLAY_LENGTH,
  canSplitOverlayAt,
  defaultWebcamOverlay,
  duplicateRange,
  nudgeOverlay,
  overlayDefaults,
  overlayKeyframeAt,
  splitOverlayAt,
  upsertKeyframe,
  type OverlayKeyframe,
  type OverlayRecord,
  type OverlayType,
} from "../model/overlayRecords";
import type { EditStateTable } from "./editState";

/** What the overlays take of the session, the playhead and the edit. */
export interface OverlayNeighbours {
  session: Ref<EditorSession | null>;
  videoInfo: Ref<VideoInfo | null>;
  forSession: (token: number, what: string, apply: () => void) => void;
  currentTime: Ref<number>;
  selectionRange: ComputedRef<{ start: number; end: number } | null>;
  duration: ComputedRef<number>;
}

const newKeyframeId = () => makeEditorId("kf");

/** The record without keyframes: the base geometry applies again. */
function withoutKeyframes(record: OverlayRecord): OverlayRecord {
  const { keyframes: _dropped, ...rest } = record;
  return rest;
}

export function useOverlays(refs: OverlayNeighbours) {
  const { session, currentTime } = refs;
  const overlays = ref<OverlayRecord[]>([]);
  const selectedOverlayId = ref<string | null>(null);
  const cards = ref<CardRecord[]>([]);
  const selectedCardId = ref<string | null>(null);
  const selectedOverlay = computed(
    () => overlays.value.find((o) => o.id === selectedOverlayId.value) ?? null,
  );
  const selectedCard = computed(
    () => cards.value.find((c) => c.id === selectedCardId.value) ?? null,
  );

  const overlayById = (id: string) => overlays.value.find((o) => o.id === id) ?? null;

  /** Replaces the overlay with that id by what `change` makes of it. */
  function changeOverlay(id: string, change: (record: OverlayRecord) => OverlayRecord): void {
    if (!overlayById(id)) return;
    overlays.value = overlays.value.map((o) => (o.id === id ? change(o) : o));
  }

  function selectOverlay(id: string | null): void {
    selectedOverlayId.value = id;
    if (id !== null) selectedCardId.value = null;
  }

  function selectCard(id: string | null): void {
    selectedCardId.value = id;
    if (id !== null) selectedOverlayId.value = null;
  }

  /**
   * A new overlay over the selection, else about the playhead, where it is drawn whole at once:
   * it starts its fade-in earlier, and near the edit's end it ends there without a fade-out. A
   * card selection stays.
   */
  function addOverlay(type: Exclude<OverlayType, "webcam"> = "rect"): OverlayRecord {
    const range = refs.selectionRange.value;
    const fields = overlayDefaults(type);
    let span: { start: number; end: number };
    if (range) {
      span = { start: range.start, end: range.end };
    } else {
      const t = currentTime.value;
      const limit = refs.duration.value > 0 ? refs.duration.value : t + NEW_OVERLAY_LENGTH;
      const end = Math.min(Math.max(t - fields.fadeIn, 0) + NEW_OVERLAY_LENGTH, limit);
      const start = Math.max(0, Math.min(t - fields.fadeIn, end - NEW_OVERLAY_LENGTH));
      span = { start, end };
      fields.fadeIn = Math.min(fields.fadeIn, t - start);
      fields.fadeOut = Math.min(fields.fadeOut, end - t);
    }
    const record: OverlayRecord = { id: makeEditorId("ovl"), type, ...span, ...fields };
    overlays.value = [...overlays.value, record];
    selectedOverlayId.value = record.id;
    return record;
  }

  function updateOverlay(id: string, fields: Partial<OverlayRecord>): void {
    changeOverlay(id, (o) => ({ ...o, ...fields }));
  }

  function removeOverlay(id: string): void {
    overlays.value = overlays.value.filter((o) => o.id !== id);
    if (selectedOverlayId.value === id) selectedOverlayId.value = null;
  }

  function duplicateOverlay(id: string): void {
    const source = overlayById(id);
    if (!source) return;
    const copy: OverlayRecord = {
      ...(JSON.parse(JSON.stringify(source)) as OverlayRecord),
      id: makeEditorId("ovl"),
      x: Math.min(0.9, source.x + 0.03),
      y: Math.min(0.9, source.y + 0.03),
      ...duplicateRange(source.start, source.end, refs.duration.value),
    };
    overlays.value = [...overlays.value, copy];
    selectOverlay(copy.id);
  }

  /** Splits the overlay at the playhead; the right piece is selected. */
  function splitOverlay(id: string): void {
    const record = overlayById(id);
    const t = currentTime.value;
    if (!record || !canSplitOverlayAt(record, t)) return;
    const { left, right } = splitOverlayAt(record, t, makeEditorId("ovl"), newKeyframeId);
    overlays.value = overlays.value.flatMap((o) => (o.id === id ? [left, right] : [o]));
    selectOverlay(right.id);
  }

  function nudgeSelectedOverlay(dx: number, dy: number): void {
    const id = selectedOverlayId.value;
    const record = id === null ? null : overlayById(id);
    if (record) updateOverlay(record.id, nudgeOverlay(record, dx, dy));
  }

  function upsertOverlayKeyframe(
    id: string,
    time: number,
    fields: Partial<Omit<OverlayKeyframe, "id" | "time">> = {},
  ): void {
    const record = overlayById(id);
    if (record)
      updateOverlay(id, { keyframes: upsertKeyframe(record, time, fields, newKeyframeId) });
  }

  const addOverlayKeyframe = (id: string, time: number) => upsertOverlayKeyframe(id, time);

  function removeOverlayKeyframe(id: string, keyframeId: string): void {
    changeOverlay(id, (o) => {
      const rest = (o.keyframes ?? []).filter((k) => k.id !== keyframeId);
      return rest.length > 0 ? { ...o, keyframes: rest } : withoutKeyframes(o);
    });
  }

  function removeOverlayKeyframeAt(id: string, time: number): void {
    const record = overlayById(id);
    const found = record && overlayKeyframeAt(record, time);
    if (found) removeOverlayKeyframe(id, found.id);
  }

  const clearOverlayKeyframes = (id: string) => changeOverlay(id, withoutKeyframes);

  const cardById = (id: string): CardRecord | null => cards.value.find((c) => c.id === id) ?? null;

  function updateCard(id: string, fields: Partial<CardRecord>): void {
    if (!cardById(id)) return;
    cards.value = cards.value.map((c) => (c.id === id ? { ...c, ...fields } : c));
  }

  /** A webcam file that is gone takes its path and every webcam overlay with it. */
  async function checkWebcamFile(token: number): Promise<void> {
    const path = session.value?.webcamPath;
    let present = false;
    if (path) {
      try {
        present = await exists(path);
      } catch {
        present = true; // a test that fails proves nothing
      }
    }
    if (present) return;
    refs.forSession(token, "webcam check", () => {
      const open = session.value!;
      if (open.webcamPath) {
        logError(`[Webcam] recording missing, dropping PiP: ${open.webcamPath}`);
        const { webcamPath: _dropped, ...rest } = open;
        session.value = rest as EditorSession;
      }
      overlays.value = overlays.value.filter((o) => o.type !== "webcam");
    });
  }

  function ensureWebcamOverlay(): void {
    if (!session.value?.webcamPath || overlays.value.some((o) => o.type === "webcam")) return;
    overlays.value = [...overlays.value, defaultWebcamOverlay(refs.videoInfo.value)];
  }

  const editMembers: Pick<EditStateTable, "overlays" | "cards"> = {
    overlays: {
      slice: "overlays",
      read: () => overlays.value,
      reset: () => {
        overlays.value = [];
        selectedOverlayId.value = null;
      },
      restore: (edit) => {
        overlays.value = edit.overlays;
        selectedOverlayId.value = null;
      },
    },
    cards: {
      slice: "overlays",
      read: () => cards.value,
      reset: () => {
        cards.value = [];
        selectedCardId.value = null;
      },
      restore: (edit) => {
        cards.value = edit.cards;
        selectedCardId.value = null;
      },
    },
  };

  return {
    /** The members the store offers. */
    offered: {
      overlays,
      selectedOverlayId,
      cards,
      selectedCardId,
      selectedOverlay,
      selectedCard,
      addOverlay,
      updateOverlay,
      removeOverlay,
      duplicateOverlay,
      canSplitOverlayAt,
      splitOverlay,
      selectOverlay,
      nudgeSelectedOverlay,
      overlayKeyframeAt,
      upsertOverlayKeyframe,
      addOverlayKeyframe,
      removeOverlayKeyframe,
      removeOverlayKeyframeAt,
      clearOverlayKeyframes,
      updateCard,
      selectCard,
      cardById,
    },
    editMembers,
    checkWebcamFile,
    ensureWebcamOverlay,
  };
}
