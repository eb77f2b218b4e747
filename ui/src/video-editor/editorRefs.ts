// The parts of the editor store its operation groups work on; the store hands its own refs.
import type { ComputedRef, Ref, ShallowRef } from "vue";
import type { VideoInfo } from "../shell/commands";
import type { EditSegment } from "./model/editList";
import type { CardRecord } from "./model/cardRecords";
import type { OverlayRecord } from "./model/overlayRecords";
import type { EditorSession } from "./model/sessionRecords";
import type { VoClip } from "./model/voClips";

export interface EditorRefs {
  session: Ref<EditorSession | null>;
  videoInfo: Ref<VideoInfo | null>;
  editList: Ref<EditSegment[]>;
  overlays: Ref<OverlayRecord[]>;
  selectedOverlayId: Ref<string | null>;
  cards: Ref<CardRecord[]>;
  selectedCardId: Ref<string | null>;
  voClips: Ref<VoClip[]>;
  rangeStart: Ref<number | null>;
  rangeEnd: Ref<number | null>;
  currentTime: Ref<number>;
  videoElement: ShallowRef<HTMLVideoElement | null>;
  duration: ComputedRef<number>;
  sourceDuration: ComputedRef<number>;
  selectionRange: ComputedRef<{ start: number; end: number } | null>;
  toSourceTime: (t: number) => number;
}
