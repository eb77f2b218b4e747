// The voice-over slice: the clips, whether a take is being recorded, and the two mixes the
// preview plays and the export hands on: the spoken takes ("…_vo_mix.wav") and the sound under
// cards ("…_card_mix.wav"), each rendered again 150 ms after its clips or the edit's length last
// changed.
import { computed, ref, watch, type ComputedRef, type Ref } from "vue";
import { cardAudioClips } from "../model/cardAudioClips";
import type { CardRecord } from "../model/cardRecords";
import type { EditSegment } from "../model/editList";
import type { EditorSession } from "../model/sessionRecords";
import { createMixRender } from "../mixRender";
import {
  mixPathFor,
  newVoClip,
  sortVoClips,
  voClipEnd,
  type NewVoClip,
  type VoClip,
} from "../model/voClips";
import type { EditStateTable } from "./editState";

/** A burst of changes renders a mix once, this long after its last change. */
export const MIX_DEBOUNCE_MS = 150;

/** What the voice-over takes of the session, the edit and the cards. */
export interface VoiceOverNeighbours {
  session: Ref<EditorSession | null>;
  duration: ComputedRef<number>;
  editList: Ref<EditSegment[]>;
  cards: Ref<CardRecord[]>;
  /** The open session's token, null when none is open. */
  sessionToken: () => number | null;
  forSession: (token: number, what: string, apply: () => void) => void;
}

export function useVoiceOver(refs: VoiceOverNeighbours) {
  const { session, duration, editList, cards } = refs;
  const voClips = ref<VoClip[]>([]);
  const isVoRecording = ref(false);
  const voMixPath = ref<string | null>(null);
  const voMixVersion = ref(0);
  const cardMixPath = ref<string | null>(null);
  const cardMixVersion = ref(0);

  const voDuration = computed(() =>
    voClips.value.reduce((end, c) => Math.max(end, voClipEnd(c)), 0),
  );
  /** The take files the clips play, each once: what a project must keep of the voice-over. */
  const voTakePaths = computed(() => [...new Set(voClips.value.map((c) => c.path))]);
  const cardClips = computed(() =>
    cardAudioClips(editList.value, (id) => cards.value.find((c) => c.id === id)),
  );

  const clipById = (id: string) => voClips.value.find((c) => c.id === id);

  function addVoClip(fields: NewVoClip): VoClip {
    const stored = newVoClip(fields);
    voClips.value = sortVoClips([...voClips.value, stored]);
    return stored;
  }

  function updateVoClip(id: string, fields: Partial<Omit<VoClip, "id">>): void {
    if (!clipById(id)) return;
    voClips.value = sortVoClips(voClips.value.map((c) => (c.id === id ? { ...c, ...fields } : c)));
  }

  function removeVoClip(id: string): void {
    if (clipById(id)) voClips.value = voClips.value.filter((c) => c.id !== id);
  }

  const moveVoClip = (id: string, start: number) => updateVoClip(id, { start: Math.max(0, start) });
  const clearVoClips = () => void (voClips.value = []);
  const setVoRecording = (recording: boolean) => void (isVoRecording.value = recording);

  /** The render of one mix into its file beside the recording, with its path and version. */
  function mixRender(
    name: "vo_mix" | "card_mix",
    log: { what: string; failure: string },
    clips: () => readonly VoClip[],
    path: Ref<string | null>,
    version: Ref<number>,
  ) {
    return createMixRender({
      ...log,
      clips,
      outDuration: () => duration.value,
      outputPath: () => (session.value ? mixPathFor(session.value.videoPath, name) : null),
      token: refs.sessionToken,
      forSession: refs.forSession,
      install: (file) => {
        path.value = file;
        if (file !== null) version.value++;
      },
    });
  }
  const voRender = mixRender(
    "vo_mix",
    { what: "voice-over mix", failure: "[VoiceOver] flatten failed:" },
    () => voClips.value,
    voMixPath,
    voMixVersion,
  );
  const cardRender = mixRender(
    "card_mix",
    { what: "card mix", failure: "[Cards] audio flatten failed:" },
    () => cardClips.value,
    cardMixPath,
    cardMixVersion,
  );

  /** Renders again `MIX_DEBOUNCE_MS` after the last change of what `state` reads. */
  function debounced(state: () => string, render: () => Promise<void>): void {
    let timer: ReturnType<typeof setTimeout> | null = null;
    watch(state, () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void render();
      }, MIX_DEBOUNCE_MS);
    });
  }
  // As text, so that a change at any depth counts and an equal list rebuilt does not.
  debounced(() => JSON.stringify([voClips.value, duration.value]), voRender.refresh);
  debounced(() => JSON.stringify([cardClips.value, duration.value]), cardRender.refresh);

  /** Settles once neither mix is being rendered: what the export reads is then the newest. */
  const whenMixesIdle = async () => void (await Promise.all([voRender.idle(), cardRender.idle()]));

  /** What an opening leaves of the recording and the mixes, which are not edit state. */
  function reset(): void {
    isVoRecording.value = false;
    voMixPath.value = null;
    voMixVersion.value = 0;
    cardMixPath.value = null;
    cardMixVersion.value = 0;
  }

  const editMembers: Pick<EditStateTable, "voClips"> = {
    voClips: {
      slice: "voiceOver",
      read: () => voClips.value,
      reset: () => void (voClips.value = []),
      restore: (edit) => void (voClips.value = edit.voClips),
    },
  };

  return {
    /** The members the store offers. */
    offered: {
      voClips,
      isVoRecording,
      voMixPath,
      voMixVersion,
      cardMixPath,
      cardMixVersion,
      voDuration,
      voTakePaths,
      cardClips,
      addVoClip,
      updateVoClip,
      removeVoClip,
      moveVoClip,
      clearVoClips,
      setVoRecording,
      refreshVoMix: voRender.refresh,
      refreshCardMix: cardRender.refresh,
      whenMixesIdle,
    },
    editMembers,
    reset,
  };
}
