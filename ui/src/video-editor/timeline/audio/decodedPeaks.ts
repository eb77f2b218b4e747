// The peak table of compressed music, decoded as it is read: Mediabunny reads the file in ranges
// and splits it into packets; AAC and Opus are decoded packet by packet by WebCodecs, MP3 a group
// of frames at a time by the engine's file decoder. Each piece's first channel goes into the
// table at once, so neither the file nor its decoded samples are ever held whole.
// Mediabunny loads with the first music row: it is half of the UI's code, start-up needs none.
import type { EncodedPacket, InputAudioTrack } from "mediabunny";
import { PeakAccumulator, type TrackPeaks } from "./peaks";

/**
 * The codecs WebKitGTK's WebCodecs decodes. It also claims MP3 and Vorbis, but fails every MP3
 * packet ("Decode error") and never answers Vorbis ones.
 */
const DECODABLE = new Set(["aac", "opus"]);

/**
 * MP3 bytes decoded at once: 16 s of music at 128 kbit/s. A one-hour file's page grew by 285 MiB
 * at this size, by 386 MiB at 1 MiB, as fast.
 */
const MP3_PIECE_BYTES = 256 * 1024;
/**
 * Frames decoded again before each group and dropped: a frame's data may begin up to 511 bytes
 * back (the bit reservoir), which at 32 kbit/s is five frames.
 */
const MP3_OVERLAP_FRAMES = 6;

/** What Mediabunny keeps of the file at once. */
const READ_CACHE_BYTES = 8 * 1024 * 1024;

export type DecodeOutcome =
  | { kind: "peaks"; value: TrackPeaks }
  /** Nothing was decoded: the container or codec is not one this engine decodes in pieces. */
  | { kind: "unsupported"; reason: string };

export async function decodedPeaks(url: string, signal: AbortSignal): Promise<DecodeOutcome> {
  const { ALL_FORMATS, AudioSampleSink, EncodedPacketSink, Input, UrlSource } =
    await import("mediabunny");
  const input = new Input({
    source: new UrlSource(url, {
      maxCacheSize: READ_CACHE_BYTES,
      requestInit: { cache: "no-store" },
      // A local file that cannot be read will not be readable a moment later.
      getRetryDelay: () => null,
    }),
    formats: ALL_FORMATS,
  });
  const abort = () => input.dispose();
  signal.addEventListener("abort", abort);
  try {
    const track = await input.getPrimaryAudioTrack().catch(() => null);
    if (!track) return { kind: "unsupported", reason: "no audio track Mediabunny reads" };
    if (track.codec === "mp3") {
      const packets = new EncodedPacketSink(track).packets();
      return { kind: "peaks", value: await mp3Peaks(track, packets, signal) };
    }
    if (!DECODABLE.has(track.codec ?? "") || !(await track.canDecode())) {
      return { kind: "unsupported", reason: `no decoder for ${track.codec ?? "the codec"}` };
    }
    let peaks: PeakAccumulator | null = null;
    let rate = track.sampleRate;
    let channel = new Float32Array(0);
    for await (const sample of new AudioSampleSink(track).samples()) {
      try {
        if (signal.aborted) throw new Error("aborted");
        rate = sample.sampleRate;
        peaks ??= new PeakAccumulator(rate);
        const frames = sample.numberOfFrames;
        if (channel.length < frames) channel = new Float32Array(frames);
        const first = channel.subarray(0, frames);
        sample.copyTo(first, { planeIndex: 0, format: "f32-planar" });
        peaks.push(first);
      } finally {
        sample.close();
      }
    }
    if (signal.aborted) throw new Error("aborted");
    const table = peaks ?? new PeakAccumulator(rate);
    return { kind: "peaks", value: { peaks: table.finish(), duration: table.frames / rate } };
  } finally {
    signal.removeEventListener("abort", abort);
    input.dispose();
  }
}

const joined = (packets: readonly EncodedPacket[]) => {
  const out = new Uint8Array(packets.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of packets) {
    out.set(p.data, at);
    at += p.byteLength;
  }
  return out;
};

/** MP3 frames decoded a group at a time, each group after a few frames it may draw on. */
async function mp3Peaks(
  track: InputAudioTrack,
  packets: AsyncIterable<EncodedPacket>,
  signal: AbortSignal,
): Promise<TrackPeaks> {
  const rate = track.sampleRate;
  // The file's own rate: no resampling.
  const context = new OfflineAudioContext(1, 1, rate);
  const peaks = new PeakAccumulator(rate);
  let before: EncodedPacket[] = [];
  let group: EncodedPacket[] = [];
  let bytes = 0;
  const decode = async () => {
    if (group.length === 0) return;
    const wanted = Math.round(group.reduce((n, p) => n + p.duration, 0) * rate);
    const decoded = await context.decodeAudioData(joined([...before, ...group]).buffer);
    if (signal.aborted) throw new Error("aborted");
    const channel = decoded.getChannelData(0);
    // The frames before the group come first; a decoder that could not make the earliest of
    // them out leaves fewer samples at the start, never at the end.
    peaks.push(channel.subarray(Math.max(0, channel.length - wanted)));
    before = group.slice(-MP3_OVERLAP_FRAMES);
    group = [];
    bytes = 0;
  };
  for await (const packet of packets) {
    if (signal.aborted) throw new Error("aborted");
    group.push(packet);
    bytes += packet.byteLength;
    if (bytes >= MP3_PIECE_BYTES) await decode();
  }
  await decode();
  return { peaks: peaks.finish(), duration: peaks.frames / rate };
}
