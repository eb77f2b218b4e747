// What a row's player does as the editor's playhead moves: a row in source time follows the edit
// list (paused inside freezes and cards, re-sought past 0.3 s of drift), another row only its
// position (re-sought past 0.5 s).

export const WARPED_DRIFT_S = 0.3;
export const PLAIN_DRIFT_S = 0.5;

export interface PlayerState {
  /** The row is in source time. */
  warped: boolean;
  editorPlaying: boolean;
  /** The playhead is in a freeze frame or a card. */
  frozen: boolean;
  playerPlaying: boolean;
  playerTime: number;
  /** Where the player should be, seconds into its file. */
  target: number;
}

export type SyncAction = "seek" | "pause" | "seek-and-play";

/** The step on a change of the playhead, or null when the player is where it should be. */
export function syncOnTimeChange(s: PlayerState): SyncAction | null {
  if (!s.editorPlaying) return "seek";
  const drifted = Math.abs(s.playerTime - s.target);
  if (!s.warped) return drifted > PLAIN_DRIFT_S ? "seek" : null;
  if (s.frozen) return s.playerPlaying ? "pause" : null;
  if (!s.playerPlaying) return "seek-and-play";
  return drifted > WARPED_DRIFT_S ? "seek" : null;
}

/** The step when the editor starts playing: a frozen time only seeks, a file already over waits. */
export function syncOnPlay(s: PlayerState, audioDuration: number): SyncAction | null {
  if (s.warped) return s.frozen ? "seek" : "seek-and-play";
  return s.target >= audioDuration ? null : "seek-and-play";
}

export interface VolumeInputs {
  muted: boolean;
  voRecording: boolean;
  /** The row's own volume, 0 to 2, when it has one. */
  volume?: number;
  playable: boolean;
  musicMuted: boolean;
  musicVolume: number;
}

/** The player's level: silent while muted or while a voice-over records, at most 1. */
export function previewVolume(v: VolumeInputs): number {
  if (v.muted || v.voRecording) return 0;
  const level =
    v.volume !== undefined ? v.volume : v.playable ? (v.musicMuted ? 0 : v.musicVolume) : 1;
  return Math.min(1, Math.max(0, level));
}

/** A seek's fraction of the file, clamped to it. */
export const seekFraction = (position: number, audioDuration: number) =>
  audioDuration > 0 ? Math.min(1, Math.max(0, position / audioDuration)) : 0;
