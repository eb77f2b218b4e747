// A track's peak table, read without ever holding the file in the page: a WAV file (the
// recorded tracks, the voice-over mix, WAV music) is read a few MB at a time and its peaks
// computed in a worker; compressed music is decoded as it is read.
//
// The bytes come from the shell's loopback media server, which serves the asset protocol's
// files under its scope: WebKit hands a page a custom scheme's answer 8 KiB per turn of the
// shell's main loop (a few MB/s), while an HTTP answer streams at disk speed.
import { convertMediaSrc } from "../../../shell/asset";
import { decodedPeaks } from "./decodedPeaks";
import { peaksOf, type TrackPeaks } from "./peaks";
import { parseWavHeader } from "./wavFormat";
import type { PeaksReply, PeaksRequest } from "./peaksWorker";

export const CHUNK_BYTES = 4 * 1024 * 1024;
const HEADER_BYTES = 64 * 1024;
/**
 * Compressed music the engine cannot decode in pieces is decoded whole, samples and all: only
 * this much of it (about ten minutes of MP3 at 128 kbit/s).
 */
export const MAX_WHOLE_DECODE_BYTES = 10 * 1024 * 1024;

export type PeaksResult = { ok: true; value: TrackPeaks } | { ok: false; error: string };

const COMPRESSED = new Set(["mp3", "aac", "ogg", "m4a", "oga", "opus"]);
const extensionOf = (path: string) => /\.([^./\\]+)$/.exec(path)?.[1]?.toLowerCase() ?? "";

/** Bytes from..to (inclusive) of the file, and its whole length. */
async function readRange(
  url: string,
  from: number,
  to: number,
  signal: AbortSignal,
): Promise<{ bytes: Uint8Array; total: number }> {
  // WebKitGTK's fetch of the asset scheme (the fallback when the media server is missing) never
  // settles when given a signal: the abort is checked between the pieces instead.
  if (signal.aborted) throw new Error("aborted");
  const response = await fetch(url, {
    headers: { Range: `bytes=${from}-${to}` },
    cache: "no-store",
  });
  if (response.status === 416) return { bytes: new Uint8Array(0), total: from };
  if (response.status !== 206) {
    // A whole answer to a ranged request would bring the whole file into the page.
    await response.body?.cancel();
    throw new Error(`the file was not served in ranges (HTTP ${response.status})`);
  }
  const total = Number(/\/(\d+)\s*$/.exec(response.headers.get("Content-Range") ?? "")?.[1]);
  const bytes = new Uint8Array(await response.arrayBuffer());
  return { bytes, total: Number.isFinite(total) ? total : from + bytes.byteLength };
}

class PeaksWorker {
  private readonly worker = new Worker(new URL("./peaksWorker.ts", import.meta.url), {
    type: "module",
  });
  private waiting: ((reply: PeaksReply) => void) | null = null;
  private failed: ((error: Error) => void) | null = null;

  constructor() {
    this.worker.onmessage = (event: MessageEvent<PeaksReply>) => this.waiting?.(event.data);
    this.worker.onerror = (event) => this.failed?.(new Error(event.message || "worker failed"));
  }

  send(request: PeaksRequest, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  /** The worker's next reply. */
  next(): Promise<PeaksReply> {
    return new Promise((resolve, reject) => {
      this.waiting = resolve;
      this.failed = reject;
    });
  }

  close(): void {
    this.worker.terminate();
  }
}

async function wavPeaks(url: string, signal: AbortSignal): Promise<TrackPeaks> {
  const first = await readRange(url, 0, HEADER_BYTES - 1, signal);
  const header = parseWavHeader(first.bytes, first.total);
  if (!header.ok) throw new Error(header.error);
  const { format } = header;
  const end = format.dataOffset + format.dataBytes;
  const worker = new PeaksWorker();
  try {
    worker.send({ kind: "start", format });
    // One piece in the worker while the next is read: at most two in memory.
    let at = format.dataOffset;
    let taken: Promise<PeaksReply> | null = null;
    while (at < end) {
      const to = Math.min(end, at + CHUNK_BYTES) - 1;
      const { bytes } = await readRange(url, at, to, signal);
      const length = bytes.byteLength;
      if (length === 0) break;
      await taken;
      // A buffer of its own (from the answer), handed to the worker without a copy.
      const buffer = bytes.buffer as ArrayBuffer;
      taken = worker.next();
      worker.send({ kind: "bytes", bytes: buffer }, [buffer]);
      // The transfer empties `bytes`: its length was taken before.
      at += length;
    }
    await taken;
    const done = worker.next();
    worker.send({ kind: "finish" });
    const reply = await done;
    if (reply.kind !== "peaks") throw new Error("the peak worker answered out of turn");
    return { peaks: reply.peaks, duration: reply.duration };
  } finally {
    worker.close();
  }
}

/** The whole file decoded at once, for what the engine cannot decode in pieces. */
async function wholeDecodedPeaks(url: string, signal: AbortSignal, why: string) {
  const { total } = await readRange(url, 0, 0, signal);
  if (total > MAX_WHOLE_DECODE_BYTES) {
    throw new Error(`music of ${total} bytes cannot be decoded in pieces (${why})`);
  }
  const { bytes } = await readRange(url, 0, Math.max(0, total - 1), signal);
  const context = new OfflineAudioContext(1, 1, 44100);
  const buffer = await context.decodeAudioData(bytes.buffer as ArrayBuffer);
  return { peaks: peaksOf(buffer.getChannelData(0), buffer.sampleRate), duration: buffer.duration };
}

async function musicPeaks(url: string, signal: AbortSignal): Promise<TrackPeaks> {
  const decoded = await decodedPeaks(url, signal);
  if (decoded.kind === "peaks") return decoded.value;
  return wholeDecodedPeaks(url, signal, decoded.reason);
}

/** The peak table and length of the audio file at `path`. */
export async function loadPeaks(path: string, signal: AbortSignal): Promise<PeaksResult> {
  const url = convertMediaSrc(path);
  try {
    const value = COMPRESSED.has(extensionOf(path))
      ? await musicPeaks(url, signal)
      : await wavPeaks(url, signal);
    return { ok: true, value };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
