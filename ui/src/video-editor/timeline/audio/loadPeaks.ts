// A track's peak table, made by the core from the file it judged: a WAV (the recorded tracks,
// the voice-over mix, WAV music) is read there at disk speed, and compressed music of any
// length is decoded there by FFmpeg a piece at a time. The page receives only the table, as
// bytes, never the file.
import { getAudioPeaks } from "../../../shell/commands";
import type { TrackPeaks } from "./peaks";

export type PeaksResult = { ok: true; value: TrackPeaks } | { ok: false; error: string };

/** The peak table and length of the audio file at `path`. */
export async function loadPeaks(path: string, signal: AbortSignal): Promise<PeaksResult> {
  try {
    const reply = await getAudioPeaks(path);
    if (signal.aborted) return { ok: false, error: "aborted" };
    const { peaks: bytes } = reply;
    // A copy of its own: the reply's bytes may start at any offset of a larger buffer.
    const peaks = new Float32Array(bytes.byteLength / 4);
    new Uint8Array(peaks.buffer).set(bytes.subarray(0, peaks.length * 4));
    return { ok: true, value: { peaks, duration: reply.duration } };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
