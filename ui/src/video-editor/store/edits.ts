// The edits slice: the edit list, the lengths derived from it, and the edits of it: cuts, speed,
// holds, trims and card segments. Each edit makes the new list with the edit-list functions and
// carries everything else on the timeline along by the edit's time mapping. Drags (trims, moving and stretching holds, reshaping speed
// regions) are computed from the state at the drag's start, so their moves never pile up.
import { computed, ref, type ComputedRef, type Ref, type ShallowRef } from "vue";
import type { VideoInfo } from "../../shell/commands";
import {
  DEFAULT_CARD_LENGTH,
  DEFAULT_FREEZE_LENGTH,
  EDIT_EPSILON,
  MIN_CARD_LENGTH,
  MIN_CUT_REMAINDER,
  MIN_HOLD_LENGTH,
  MIN_SELECTION,
  MIN_SPEED_REGION,
  MIN_TRIM_REMAINDER,
  cutRange,
  insertCard,
  insertHold,
  keepsPitch,
  mapTimeAfterCut,
  mapTimeAfterInsert,
  normalizeEditList,
  segmentAt,
  segmentLength,
  segmentSpeed,
  setSpeedInRange,
  timelineLength,
  type EditSegment,
  type TimeMap,
} from "../model/editList";
import {
  identityMap,
  remapOverlays,
  remapSelection,
  remapVoClips,
  remapZoomKeyframes,
  takeEditSnapshot,
  type EditSnapshot,
  type Selection,
} from "../model/editRemap";
import { cardPeakTime, newCard, type CardRecord } from "../model/cardRecords";
import type { OverlayRecord } from "../model/overlayRecords";
import type { ZoomKeyframe } from "../model/sessionRecords";
import type { VoClip } from "../model/voClips";
import { seekVideo } from "../seekVideo";
import type { EditStateTable } from "./editState";

/** The edit list and what is derived from it; the list is empty while no session is open. */
export function useEditList(sourceDuration: ComputedRef<number>) {
  const editList = ref<EditSegment[]>([]);

  const duration = computed(() => {
    const length = timelineLength(editList.value);
    return length > 0 ? length : sourceDuration.value;
  });
  const trimHeadOutput = computed(() => {
    const first = editList.value[0];
    return first?.kind === "play" ? first.start : 0;
  });
  const trimTailOutput = computed(() => trimHeadOutput.value + timelineLength(editList.value));
  const fullExtentDuration = computed(() => {
    const list = editList.value;
    if (list.length === 0) return sourceDuration.value;
    const last = list[list.length - 1]!;
    const tail = last.kind === "play" ? Math.max(0, sourceDuration.value - last.end) : 0;
    return trimTailOutput.value + tail;
  });
  const fullExtentList = computed<EditSegment[]>(() => {
    const list = editList.value.map((segment) => ({ ...segment }));
    if (list.length === 0) return list;
    const first = list[0]!;
    if (first.kind === "play") first.start = 0;
    const last = list[list.length - 1]!;
    if (last.kind === "play") last.end = sourceDuration.value;
    return list;
  });
  const isFullRecording = computed(() => {
    const list = editList.value;
    const only = list[0];
    if (list.length !== 1 || only?.kind !== "play") return false;
    const speed = only.speed ?? 1;
    return (
      only.start < 0.001 &&
      speed === 1 &&
      (sourceDuration.value <= 0 || Math.abs(only.end - sourceDuration.value) < 0.05)
    );
  });

  const editMembers: Pick<EditStateTable, "editList"> = {
    editList: {
      slice: "edits",
      read: () => editList.value,
      reset: () => void (editList.value = []),
      // A stored edit without its list keeps the opening's whole recording.
      restore: (edit) => void (edit.editList && (editList.value = edit.editList)),
    },
  };

  return {
    /** The members the store offers. */
    offered: {
      editList,
      duration,
      trimHeadOutput,
      trimTailOutput,
      fullExtentDuration,
      fullExtentList,
      isFullRecording,
    },
    editMembers,
  };
}

/** What the edits change and read of the other slices. */
export interface EditNeighbours {
  videoInfo: Ref<VideoInfo | null>;
  editList: Ref<EditSegment[]>;
  overlays: Ref<OverlayRecord[]>;
  cards: Ref<CardRecord[]>;
  selectedCardId: Ref<string | null>;
  voClips: Ref<VoClip[]>;
  rangeStart: Ref<number | null>;
  rangeEnd: Ref<number | null>;
  currentTime: Ref<number>;
  videoElement: ShallowRef<HTMLVideoElement | null>;
  sourceDuration: ComputedRef<number>;
  selectionRange: ComputedRef<{ start: number; end: number } | null>;
  toSourceTime: (t: number) => number;
}

/** What an edit carries along. */
interface Carried extends Selection {
  overlays: OverlayRecord[];
  zoomKeyframes: ZoomKeyframe[];
  voClips: VoClip[];
}

/** What the edits use of the other slices' operations. */
interface Neighbours {
  zoomKeyframes: () => ZoomKeyframe[];
  setZoomKeyframes: (list: ZoomKeyframe[]) => void;
  selectCard: (id: string | null) => void;
}

/** The output time at which segment `index` starts. */
const outputStart = (list: readonly EditSegment[], index: number) =>
  timelineLength(list.slice(0, index));

/** Time t after a segment ending at `end` grew (delta ≥ 0) or shrank by delta. */
const mapAfterResize = (end: number, delta: number): TimeMap =>
  delta >= 0
    ? (t) => mapTimeAfterInsert(t, end, delta)
    : (t) => mapTimeAfterCut(t, end + delta, end);

const withSegment = (list: readonly EditSegment[], index: number, segment: EditSegment) =>
  list.map((s, i) => (i === index ? segment : { ...s }));

export function useEdits(refs: EditNeighbours, neighbours: Neighbours) {
  const {
    editList,
    overlays,
    voClips,
    rangeStart,
    rangeEnd,
    currentTime,
    videoElement,
    cards,
    selectedCardId,
  } = refs;
  const { selectCard } = neighbours;

  function install(
    list: EditSegment[],
    map: TimeMap,
    fallback: number,
    from: Carried,
    playhead: number,
  ) {
    const selection = remapSelection(from, map);
    overlays.value = remapOverlays(from.overlays, map, fallback);
    neighbours.setZoomKeyframes(remapZoomKeyframes(from.zoomKeyframes, map));
    rangeStart.value = selection.rangeStart;
    rangeEnd.value = selection.rangeEnd;
    voClips.value = remapVoClips(from.voClips, map);
    editList.value = list;
    currentTime.value = Math.min(Math.max(playhead, 0), timelineLength(list));
    const element = videoElement.value;
    if (element) seekVideo(element, refs.toSourceTime(currentTime.value));
  }

  const current = (): Carried => ({
    overlays: overlays.value,
    zoomKeyframes: neighbours.zoomKeyframes(),
    voClips: voClips.value,
    rangeStart: rangeStart.value,
    rangeEnd: rangeEnd.value,
  });

  /** Installs a new list, carrying the current records along; `playhead` is also the fallback. */
  function applyEdit(list: EditSegment[], map: TimeMap, playhead: number): void {
    install(list, map, playhead, current(), playhead);
  }

  let dragSnapshot: EditSnapshot | null = null;

  const takeSnapshot = () =>
    takeEditSnapshot({ ...current(), editList: editList.value }, refs.sourceDuration.value);

  /** The drag's snapshot, or one of the state now for an edit made outside a drag. */
  const snapshot = () => dragSnapshot ?? takeSnapshot();

  function beginTrimDrag(): void {
    dragSnapshot = takeSnapshot();
  }

  function endTrimDrag(): void {
    dragSnapshot = null;
  }

  /** Installs a list made from the snapshot, carrying the snapshot's records; the playhead stays. */
  function applyFromSnapshot(
    snap: EditSnapshot,
    list: EditSegment[],
    map: TimeMap,
    fallback: number,
  ) {
    install(list, map, fallback, snap, currentTime.value);
  }

  /** The selection when it is long enough to cut or retime. */
  function usableSelection() {
    const range = refs.selectionRange.value;
    return range && range.end - range.start >= MIN_SELECTION ? range : null;
  }

  function cutSelection(): void {
    const range = usableSelection();
    if (!range) return;
    const next = cutRange(editList.value, range.start, range.end);
    const fps = refs.videoInfo.value?.fps;
    const frame = 1 / (fps && fps > 0 ? fps : 30);
    if (timelineLength(next) < Math.max(MIN_CUT_REMAINDER, frame)) return;
    applyEdit(next, (t) => mapTimeAfterCut(t, range.start, range.end), range.start);
    rangeStart.value = null;
    rangeEnd.value = null;
  }

  function setRangeSpeed(speed: number, preservePitch: boolean): void {
    const range = usableSelection();
    if (!range) return;
    const next = setSpeedInRange(editList.value, range.start, range.end, speed, preservePitch);
    applyEdit(next, identityMap, currentTime.value);
  }

  const playAt = (t: number) => {
    const segment = segmentAt(editList.value, t)?.segment;
    return segment?.kind === "play" ? segment : null;
  };

  const speedAtOutput = (t: number): number => {
    const play = playAt(t);
    return play ? segmentSpeed(play) : 1;
  };

  const pitchAtOutput = (t: number): boolean => {
    const play = playAt(t);
    return play ? keepsPitch(play) : true;
  };

  const isSpeedRegion = (segment: EditSegment | undefined) =>
    segment?.kind === "play" && segmentSpeed(segment) !== 1;

  function removeSpeedRegion(index: number): void {
    const segment = editList.value[index];
    if (segment?.kind !== "play" || !isSpeedRegion(segment)) return;
    const plain: EditSegment = { kind: "play", start: segment.start, end: segment.end };
    applyEdit(
      normalizeEditList(withSegment(editList.value, index, plain)),
      identityMap,
      currentTime.value,
    );
  }

  /** Moves or resizes a speed region within the speed-1 stretch around it (source times a, b). */
  function reshapeSpeedRegion(index: number, a: number, b: number): void {
    const snap = snapshot();
    const region = snap.editList[index];
    if (region?.kind !== "play" || !isSpeedRegion(region)) return;
    const speed = segmentSpeed(region);
    const pitch = keepsPitch(region);
    const plain: EditSegment = { kind: "play", start: region.start, end: region.end };
    const base = normalizeEditList(withSegment(snap.editList, index, plain));
    const middle = (region.start + region.end) / 2;
    const aroundIndex = base.findIndex(
      (s) => s.kind === "play" && s.start - 0.000001 <= middle && middle <= s.end + 0.000001,
    );
    const around = base[aroundIndex];
    if (around?.kind !== "play") return;
    let lo = Math.min(a, b);
    let hi = Math.max(a, b);
    lo = Math.max(around.start, Math.min(lo, around.end - MIN_SPEED_REGION));
    hi = Math.min(around.end, Math.max(hi, lo + MIN_SPEED_REGION));
    // Output times on the stretch itself: a search by source time would answer with an earlier
    // segment that ends where this one starts (a play before a hold), and shift the region.
    const offset = outputStart(base, aroundIndex) - around.start;
    const from = offset + lo;
    const to = offset + hi;
    // The clamps above give exactly the shortest region; rounding must not refuse it.
    if (to - from < MIN_SPEED_REGION - 1e-9) return;
    applyFromSnapshot(
      snap,
      setSpeedInRange(base, from, to, speed, pitch),
      identityMap,
      currentTime.value,
    );
  }

  function freezeAtPlayhead(d = DEFAULT_FREEZE_LENGTH): void {
    if (!(d > 0)) return;
    const p = currentTime.value;
    applyEdit(insertHold(editList.value, p, d), (t) => mapTimeAfterInsert(t, p, d), p);
  }

  /** Removes output range s..e of the list, carrying the records along; the playhead lands on s. */
  function cutOut(s: number, e: number): void {
    applyEdit(cutRange(editList.value, s, e), (t) => mapTimeAfterCut(t, s, e), s);
  }

  function removeHold(index: number): void {
    const hold = editList.value[index];
    if (hold?.kind !== "hold") return;
    const s = outputStart(editList.value, index);
    cutOut(s, s + hold.duration);
  }

  function setHoldDuration(index: number, d: number): void {
    const snap = snapshot();
    const hold = snap.editList[index];
    if (hold?.kind !== "hold") return;
    const length = Math.max(MIN_HOLD_LENGTH, d);
    const delta = length - hold.duration;
    const end = outputStart(snap.editList, index) + hold.duration;
    const list = withSegment(snap.editList, index, { ...hold, duration: length });
    applyFromSnapshot(snap, list, mapAfterResize(end, delta), end + Math.min(0, delta));
  }

  /** Moves a hold to output time t; its frame is taken afresh from the new place. */
  function moveHold(index: number, t: number): void {
    const snap = snapshot();
    const hold = snap.editList[index];
    if (hold?.kind !== "hold") return;
    const s = outputStart(snap.editList, index);
    const e = s + segmentLength(hold);
    const without = cutRange(snap.editList, s, e);
    const at = Math.min(Math.max(t, 0), timelineLength(without));
    const list = insertHold(without, at, hold.duration);
    const map: TimeMap = (time) =>
      mapTimeAfterInsert(mapTimeAfterCut(time, s, e) ?? s, at, hold.duration);
    applyFromSnapshot(snap, list, map, at);
  }

  /** The first segment starts at source time s; the head of everything else goes with it. */
  function setHeadTrim(s: number): void {
    const snap = snapshot();
    const first = snap.editList[0];
    if (first?.kind !== "play") return;
    const start = Math.max(0, Math.min(s, first.end - MIN_TRIM_REMAINDER));
    const delta = start - snap.firstStart;
    const map: TimeMap =
      delta >= 0 ? (t) => mapTimeAfterCut(t, 0, delta) : (t) => mapTimeAfterInsert(t, 0, -delta);
    applyFromSnapshot(snap, withSegment(snap.editList, 0, { ...first, start }), map, 0);
  }

  /** The last segment ends at source time s; what lay beyond the new end goes. */
  function setTailTrim(s: number): void {
    const snap = snapshot();
    const lastIndex = snap.editList.length - 1;
    const last = snap.editList[lastIndex];
    if (last?.kind !== "play") return;
    const end = Math.max(last.start + MIN_TRIM_REMAINDER, Math.min(s, refs.sourceDuration.value));
    const total = timelineLength(snap.editList);
    const delta = end - snap.lastEnd;
    const map: TimeMap = delta < 0 ? (t) => mapTimeAfterCut(t, total + delta, total) : identityMap;
    applyFromSnapshot(
      snap,
      withSegment(snap.editList, lastIndex, { ...last, end }),
      map,
      total + Math.min(0, delta),
    );
  }

  /** The playhead goes into the new card past its fade-in, where it is drawn whole at once. */
  function insertCardSegment(card: CardRecord, t: number, d: number): void {
    cards.value = [...cards.value, card];
    const list = insertCard(editList.value, t, d, card.id);
    install(list, (u) => mapTimeAfterInsert(u, t, d), t, current(), t + cardPeakTime(card, d));
    selectCard(card.id);
  }

  function addCardAtPlayhead(d = DEFAULT_CARD_LENGTH): void {
    insertCardSegment(newCard(), currentTime.value, d);
  }

  function addIntro(d = DEFAULT_CARD_LENGTH): void {
    const first = editList.value[0];
    if (first?.kind === "card") selectCard(first.cardId);
    else insertCardSegment(newCard({ title: "Title" }), 0, d);
  }

  function addOutro(d = DEFAULT_CARD_LENGTH): void {
    const last = editList.value[editList.value.length - 1];
    if (last?.kind === "card") selectCard(last.cardId);
    else
      insertCardSegment(
        newCard({ title: "Thanks for watching" }),
        timelineLength(editList.value),
        d,
      );
  }

  const cardSegmentIndex = (id: string) =>
    editList.value.findIndex((s) => s.kind === "card" && s.cardId === id);

  function setCardDuration(id: string, d: number): void {
    const index = cardSegmentIndex(id);
    const card = editList.value[index];
    if (card?.kind !== "card") return;
    const length = Math.max(MIN_CARD_LENGTH, d);
    const delta = length - card.duration;
    if (Math.abs(delta) < EDIT_EPSILON) return;
    const s = outputStart(editList.value, index);
    const list = withSegment(editList.value, index, { ...card, duration: length });
    applyEdit(
      list,
      mapAfterResize(s + card.duration, delta),
      Math.min(currentTime.value, s + length),
    );
  }

  /**
   * Removes the card's record and every segment naming it: a hold or card put in the middle of
   * a card splits it in two, and a piece left behind would show a card that no longer exists.
   */
  function deleteCard(id: string): void {
    // Each cut takes one segment away; the count only bounds the loop.
    for (let n = editList.value.length; n > 0; n--) {
      const index = cardSegmentIndex(id);
      if (index < 0) break;
      const s = outputStart(editList.value, index);
      cutOut(s, s + segmentLength(editList.value[index]!));
    }
    cards.value = cards.value.filter((c) => c.id !== id);
    if (selectedCardId.value === id) selectedCardId.value = null;
  }

  return {
    cutSelection,
    setRangeSpeed,
    speedAtOutput,
    pitchAtOutput,
    reshapeSpeedRegion,
    removeSpeedRegion,
    freezeAtPlayhead,
    moveHold,
    setHoldDuration,
    removeHold,
    setHeadTrim,
    setTailTrim,
    beginTrimDrag,
    endTrimDrag,
    insertCardSegment,
    addCardAtPlayhead,
    addIntro,
    addOutro,
    setCardDuration,
    deleteCard,
  };
}
