import { defineStore } from "pinia";
import { identityEditList } from "./model/editList";
import { emptyMedia } from "../ui/mediaElements";
import {
  resetEditState,
  restoreEditState,
  useEditStateRecord,
  type EditStateTable,
} from "./store/editState";
import { useEditList, useEdits } from "./store/edits";
import { useMix } from "./store/mix";
import { useMotion } from "./store/motion";
import { useOverlays } from "./store/overlays";
import { usePlayback } from "./store/playback";
import { useProject } from "./store/project";
import { useSession } from "./store/session";
import { readStorage, writeStorage } from "./store/storage";
import { useVoiceOver } from "./store/voiceOver";
import { useZoom } from "./store/zoom";

// The video editor's one store, composed of slices that each own the state they change: the
// open session, the edit list and its edits, the playhead, the overlays and cards, the zoom, the
// audio mix, the voice-over, the cursor and keys, and the project. The slices take each other as
// arguments; an opening reaches them all through the session's hooks.
export const useVideoEditorStore = defineStore("videoEditor", () => {
  const session = useSession({
    resetEdit,
    startEdit: (info) => void (edits.offered.editList.value = identityEditList(info.duration)),
    checkWebcamFile: (token) => overlays.checkWebcamFile(token),
    ensureWebcamOverlay: () => overlays.ensureWebcamOverlay(),
    markSaved: () => record.markSaved(),
    forgetSaved: () => record.forgetSaved(),
    restoreEdit: (edit) => restoreEditState(editTable, edit),
    releaseMedia: () => {
      emptyMedia(playback.videoElement.value);
      playback.videoElement.value = null;
    },
    projectPlace: () => ({
      projectDir: project.offered.projectDir.value,
      projectManifest: project.offered.projectManifest.value,
    }),
    openProject: (manifest) => project.offered.openProject(manifest),
  });
  const { session: openSession, videoInfo, sourceDuration } = session.offered;
  const edits = useEditList(sourceDuration);
  const { editList, duration } = edits.offered;
  const playback = usePlayback(editList, duration);
  const mix = useMix(duration);
  const motion = useMotion();
  const zoom = useZoom(openSession);
  const overlays = useOverlays({
    session: openSession,
    videoInfo,
    forSession: session.forSession,
    currentTime: playback.currentTime,
    selectionRange: playback.selectionRange,
    duration,
  });
  const { cards } = overlays.offered;
  const voiceOver = useVoiceOver({
    session: openSession,
    duration,
    editList,
    cards,
    sessionToken: session.offered.sessionOpening,
    forSession: session.forSession,
  });

  // Each member of the edit state once, from the slice that holds it: what saving reads, what an
  // opening leaves, what a stored edit puts back.
  const editTable: EditStateTable = {
    editList: edits.editMembers.editList,
    overlays: overlays.editMembers.overlays,
    cards: overlays.editMembers.cards,
    zoomSettings: zoom.editMembers.zoomSettings,
    audio: mix.editMembers.audio,
    voClips: voiceOver.editMembers.voClips,
    webcamOffset: mix.editMembers.webcamOffset,
    motion: motion.editMembers.motion,
    keyOverlay: motion.editMembers.keyOverlay,
    musicPath: mix.editMembers.musicPath,
  };
  const record = useEditStateRecord(editTable, openSession, session.offered.isLoading);

  const project = useProject(
    {
      session: openSession,
      videoInfo,
      cards,
      voClips: voiceOver.offered.voClips,
      musicTrackPath: mix.offered.musicTrackPath,
      voMixPath: voiceOver.offered.voMixPath,
      cardMixPath: voiceOver.offered.cardMixPath,
    },
    {
      editState: record.editState,
      loadSession: (opened) => session.offered.loadSession(opened),
      applyEditState: session.applyEditState,
      refreshVoMix: () => voiceOver.offered.refreshVoMix(),
      persistLastSession: session.offered.persistLastSession,
      persistLastEdit: record.persistLastEdit,
      markSaved: record.markSaved,
      hasUnsavedChanges: record.hasUnsavedChanges,
      readStorage,
      writeStorage,
    },
  );
  const editOperations = useEdits(
    {
      videoInfo,
      editList,
      overlays: overlays.offered.overlays,
      cards,
      selectedCardId: overlays.offered.selectedCardId,
      voClips: voiceOver.offered.voClips,
      rangeStart: playback.rangeStart,
      rangeEnd: playback.rangeEnd,
      currentTime: playback.currentTime,
      videoElement: playback.videoElement,
      sourceDuration,
      selectionRange: playback.selectionRange,
      toSourceTime: playback.toSourceTime,
    },
    {
      zoomKeyframes: () => openSession.value?.zoomSettings?.keyframes ?? [],
      setZoomKeyframes: zoom.offered.setZoomKeyframes,
      selectCard: overlays.offered.selectCard,
    },
  );

  /** What a session starts with, and what closing one leaves. */
  function resetEdit(): void {
    resetEditState(editTable);
    playback.isPlaying.value = false;
    playback.currentTime.value = 0;
    project.reset();
    voiceOver.reset();
  }

  return {
    ...session.offered,
    ...edits.offered,
    ...overlays.offered,
    ...voiceOver.offered,
    ...motion.offered,
    ...project.offered,
    markSaved: record.markSaved,
    hasUnsavedChanges: record.hasUnsavedChanges,
    ...playback,
    ...mix.offered,
    ...zoom.offered,
    ...editOperations,
  };
});

type VideoEditorStore = ReturnType<typeof useVideoEditorStore>;
type Offered<T extends { offered: object }> = keyof T["offered"];
/** The members the store offers, by the slice that holds them. */
interface SliceMembers {
  session: Offered<ReturnType<typeof useSession>>;
  edits: Offered<ReturnType<typeof useEditList>> | keyof ReturnType<typeof useEdits>;
  playback: keyof ReturnType<typeof usePlayback>;
  overlays: Offered<ReturnType<typeof useOverlays>>;
  zoom: Offered<ReturnType<typeof useZoom>>;
  mix: Offered<ReturnType<typeof useMix>>;
  voiceOver: Offered<ReturnType<typeof useVoiceOver>>;
  motion: Offered<ReturnType<typeof useMotion>>;
  project: Offered<ReturnType<typeof useProject>> | "markSaved" | "hasUnsavedChanges";
}
export type StoreSlice = keyof SliceMembers;
/** Names the members no slice holds; the compiler refuses any, so a new member takes a slice. */
type Unsliced<T extends never> = T;
export type EveryMemberSliced = Unsliced<
  Exclude<keyof VideoEditorStore, SliceMembers[StoreSlice] | `$${string}` | `_${string}`>
>;
/** The store as the members of the slices named, for a caller that needs nothing else. */
export type SlicesView<K extends StoreSlice> = Pick<VideoEditorStore, SliceMembers[K]>;
/** The store seen through the slices named: `useSlicesView<"playback" | "edits">()`. */
export const useSlicesView = <K extends StoreSlice>(): SlicesView<K> => useVideoEditorStore();
export type PlaybackView = SlicesView<"playback">;
export type MixView = SlicesView<"mix">;
export const usePlaybackView = (): PlaybackView => useVideoEditorStore();
export const useMixView = (): MixView => useVideoEditorStore();
