// What the export mixes, taken when it starts: the session may close or its rows change while
// the frames are drawn, and the sound must still be the one the picture was made for.
import type { AudioMixOptions, EditSegment } from "../shell/commands";
import type { VideoContainer } from "./exportFormats";

export interface AudioSnapshot {
  audioSystemPath: string;
  audioMicPath: string;
  includeSystem: boolean;
  includeMic: boolean;
  sysVolume: number;
  micVolume: number;
  micOffset: number;
  musicPath: string | null;
  musicVolume: number;
  musicOffset: number | null;
  voPath: string | null;
  voVolume: number;
  cardPath: string | null;
}

/** The store's fields the snapshot reads. */
export interface AudioState {
  session: { audioSystemPath?: string; audioMicPath?: string } | null;
  sysMuted: boolean;
  sysVolume: number;
  micMuted: boolean;
  micVolume: number;
  micOffset: number;
  musicMuted: boolean;
  musicTrackPath: string | null;
  musicVolume: number;
  musicOffset: number;
  voMuted: boolean;
  voMixPath: string | null;
  voVolume: number;
  cardMixPath: string | null;
}

export function takeAudioSnapshot(state: AudioState): AudioSnapshot {
  return {
    audioSystemPath: state.session?.audioSystemPath ?? "",
    audioMicPath: state.session?.audioMicPath ?? "",
    includeSystem: !state.sysMuted,
    includeMic: !state.micMuted,
    sysVolume: state.sysVolume,
    micVolume: state.micVolume,
    micOffset: state.micMuted ? 0 : state.micOffset,
    musicPath: state.musicMuted ? null : state.musicTrackPath,
    musicVolume: state.musicVolume,
    musicOffset: state.musicOffset > 0 ? state.musicOffset : null,
    voPath: state.voMuted ? null : state.voMixPath,
    voVolume: state.voVolume,
    cardPath: state.cardMixPath,
  };
}

/** The mix call's arguments; without an edit list the recording is taken whole. */
export function mixArguments(
  audio: AudioSnapshot,
  videoPath: string,
  outputPath: string,
  outputFormat: VideoContainer,
  editList: EditSegment[] | null,
): AudioMixOptions {
  const { musicPath, musicOffset, voPath, cardPath, ...rest } = audio;
  const options: AudioMixOptions = { ...rest, videoPath, outputPath, outputFormat, cardVolume: 1 };
  if (musicPath !== null) options.musicPath = musicPath;
  if (musicOffset !== null) options.musicOffset = musicOffset;
  if (voPath !== null) options.voPath = voPath;
  if (cardPath !== null) options.cardPath = cardPath;
  if (editList !== null) options.editList = editList.map((segment) => ({ ...segment }));
  return options;
}
