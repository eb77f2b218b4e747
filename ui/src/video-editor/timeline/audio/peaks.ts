// The waveform's peak table: 200 values per second of audio, each the largest absolute sample of
// the first channel in its bucket, divided by the largest of them. The core makes it
// (get_audio_peaks); the rows draw it.

export const PEAKS_PER_SECOND = 200;

/** A track's table and its length in seconds. */
export interface TrackPeaks {
  peaks: Float32Array;
  duration: number;
}
