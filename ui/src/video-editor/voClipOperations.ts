// The store's voice-over clips and the two mixes the preview plays and the export hands on:
// the spoken takes ("…_vo_mix.wav") and the sound under cards ("…_card_mix.wav"), each
// rendered again 150 ms after its clips or the edit's length last changed.
import { computed, watch, type Ref } from "vue";
import type { EditorRefs } from "./editorRefs";
import { cardAudioClips } from "./model/cardAudioClips";
import { createMixRender } from "./mixRender";
import { newVoClip, sortVoClips, voClipEnd, type NewVoClip, type VoClip } from "./model/voClips";

/** A burst of changes renders a mix once, this long after its last change. */
export const MIX_DEBOUNCE_MS = 150;

export interface MixRefs {
  isVoRecording: Ref<boolean>;
  voMixPath: Ref<string | null>;
  voMixVersion: Ref<number>;
  cardMixPath: Ref<string | null>;
  cardMixVersion: Ref<number>;
  /** The open session's token, null when none is open. */
  sessionToken: () => number | null;
  forSession: (token: number, what: string, apply: () => void) => void;
}

/**
 * A mix file beside the recording, named after it, so that two recordings of one folder keep
 * mixes of their own: "/v/talk.mp4" gives "/v/talk_vo_mix.wav".
 */
export function mixPathFor(videoPath: string, mix: "vo_mix" | "card_mix"): string {
  const cut = Math.max(videoPath.lastIndexOf("/"), videoPath.lastIndexOf("\\"));
  const folder = cut < 0 ? "." : videoPath.slice(0, cut);
  const name = videoPath.slice(cut + 1);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const separator = folder.includes("\\") ? "\\" : "/";
  return `${folder}${separator}${stem}_${mix}.wav`;
}

export function useVoClipOperations(refs: EditorRefs, mix: MixRefs) {
  const { voClips, session, duration, editList, cards } = refs;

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
  const setVoRecording = (recording: boolean) => void (mix.isVoRecording.value = recording);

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
      token: mix.sessionToken,
      forSession: mix.forSession,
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
    mix.voMixPath,
    mix.voMixVersion,
  );
  const cardRender = mixRender(
    "card_mix",
    { what: "card mix", failure: "[Cards] audio flatten failed:" },
    () => cardClips.value,
    mix.cardMixPath,
    mix.cardMixVersion,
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

  return {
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
  };
}
