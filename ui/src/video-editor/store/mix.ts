// The mix slice: the gains, mutes and offsets of the sound rows, the music track and the webcam's
// offset, and the user's mix defaults that local storage keeps.
import { ref, watch, type ComputedRef } from "vue";
import {
  MIC_OFFSET_MAX,
  MIX_DEFAULTS,
  MIX_DEFAULTS_KEY,
  clampGain,
  clampWebcamOffset,
  readMixDefaults,
  sanitizeMicOffset,
  type AudioMix,
  type MixDefaults,
} from "../model/sessionRecords";
import type { EditStateTable } from "./editState";
import { readStorage, writeStorage } from "./storage";

/** `duration`: the edit's output length, which the music may not run out before. */
export function useMix(duration: ComputedRef<number>) {
  const sysVolume = ref(1);
  const sysMuted = ref(false);
  const micVolume = ref(1);
  const micMuted = ref(false);
  const micOffset = ref(0);
  const musicVolume = ref(1);
  const musicMuted = ref(false);
  const musicOffset = ref(0);
  const voVolume = ref(1);
  const voMuted = ref(false);
  const musicTrackPath = ref<string | null>(null);
  const musicDuration = ref(0);
  const webcamOffset = ref(0);

  let defaultsWriteSuppressed = false;

  function withoutMixDefaultsWrite(change: () => void): void {
    defaultsWriteSuppressed = true;
    try {
      change();
    } finally {
      defaultsWriteSuppressed = false;
    }
  }

  // The mix's members by name, in the order an edit state lists them.
  const mix = {
    sysVolume,
    sysMuted,
    micVolume,
    micMuted,
    micOffset,
    musicVolume,
    musicMuted,
    musicOffset,
    voVolume,
    voMuted,
  };
  const MIX_DEFAULT_KEYS = Object.keys(MIX_DEFAULTS) as (keyof MixDefaults)[];

  function currentAudio(): AudioMix {
    return Object.fromEntries(
      Object.entries(mix).map(([key, value]) => [key, value.value]),
    ) as unknown as AudioMix;
  }

  function currentMixDefaults(): MixDefaults {
    const audio = currentAudio();
    return Object.fromEntries(
      MIX_DEFAULT_KEYS.map((key) => [key, audio[key]]),
    ) as unknown as MixDefaults;
  }

  /** Sets the mix members given, without taking them as the user's new defaults. */
  function applyAudio(audio: Partial<AudioMix>): void {
    withoutMixDefaultsWrite(() => {
      for (const [key, value] of Object.entries(audio)) {
        (mix[key as keyof AudioMix] as { value: unknown }).value = value;
      }
    });
  }

  function storedMixDefaults(): MixDefaults {
    const stored = readStorage(MIX_DEFAULTS_KEY);
    const defaults = readMixDefaults(stored);
    if (stored === null) writeStorage(MIX_DEFAULTS_KEY, JSON.stringify(defaults));
    return defaults;
  }

  /** Gains and mutes as the user last chose them; music and voice-over always start unmuted. */
  function applyMixDefaults(): void {
    const d = storedMixDefaults();
    applyAudio({
      ...d,
      micOffset: sanitizeMicOffset(d.micOffset),
      musicMuted: false,
      voMuted: false,
    });
  }

  applyMixDefaults();
  // In the same turn as the change, so that a suppressed change is never written later.
  watch(
    [sysVolume, sysMuted, micVolume, micMuted, musicVolume, voVolume, micOffset],
    () => {
      if (!defaultsWriteSuppressed) {
        writeStorage(MIX_DEFAULTS_KEY, JSON.stringify(currentMixDefaults()));
      }
    },
    { flush: "sync" },
  );

  const setSysVolume = (v: number) => void (sysVolume.value = clampGain(v));
  const setMicVolume = (v: number) => void (micVolume.value = clampGain(v));
  const setMusicVolume = (v: number) => void (musicVolume.value = clampGain(v));
  const setVoVolume = (v: number) => void (voVolume.value = clampGain(v));
  const setSysMuted = (m: boolean) => void (sysMuted.value = m);
  const setMicMuted = (m: boolean) => void (micMuted.value = m);
  const setMusicMuted = (m: boolean) => void (musicMuted.value = m);
  const setVoMuted = (m: boolean) => void (voMuted.value = m);
  const setMicOffset = (v: number) => void (micOffset.value = sanitizeMicOffset(v));
  const setWebcamOffset = (v: number) => void (webcamOffset.value = clampWebcamOffset(v));
  const setMusicDuration = (v: number) => void (musicDuration.value = v);

  function setMusicTrack(path: string | null): void {
    musicTrackPath.value = path;
    musicOffset.value = 0;
    musicDuration.value = 0;
  }

  /** Seconds into the music heard at output time 0; the music may not run out before the edit. */
  function setMusicOffset(v: number): void {
    const limit = musicDuration.value > 0 ? Math.max(0, musicDuration.value - duration.value) : v;
    musicOffset.value = Math.max(0, Math.min(v, limit));
  }

  const editMembers: Pick<EditStateTable, "audio" | "webcamOffset" | "musicPath"> = {
    audio: {
      slice: "mix",
      read: currentAudio,
      reset: () => {
        musicOffset.value = 0;
        applyMixDefaults();
      },
      restore: (edit) => applyAudio(edit.audio),
    },
    webcamOffset: {
      slice: "mix",
      read: () => webcamOffset.value,
      reset: () => void (webcamOffset.value = 0),
      restore: (edit) => void (webcamOffset.value = edit.webcamOffset),
    },
    musicPath: {
      slice: "mix",
      read: () => musicTrackPath.value,
      reset: () => setMusicTrack(null),
      // The offset is the audio member's.
      restore: (edit) => {
        if (!edit.musicPath) return;
        musicTrackPath.value = edit.musicPath;
        musicDuration.value = 0;
      },
    },
  };

  return {
    /** The members the store offers. */
    offered: {
      ...mix,
      musicTrackPath,
      musicDuration,
      webcamOffset,
      MIC_OFFSET_MAX,
      applyMixDefaults,
      withoutMixDefaultsWrite,
      setSysVolume,
      setMicVolume,
      setMusicVolume,
      setVoVolume,
      setSysMuted,
      setMicMuted,
      setMusicMuted,
      setVoMuted,
      setMicOffset,
      setWebcamOffset,
      setMusicTrack,
      setMusicDuration,
      setMusicOffset,
    },
    editMembers,
  };
}
