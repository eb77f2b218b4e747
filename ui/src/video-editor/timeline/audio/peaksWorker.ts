// The peak table of a WAV file, computed off the page's thread from the pieces the page reads.
import { WavPeakStream } from "./wavPeakStream";
import type { WavFormat } from "./wavFormat";

export type PeaksRequest =
  { kind: "start"; format: WavFormat } | { kind: "bytes"; bytes: ArrayBuffer } | { kind: "finish" };

export type PeaksReply =
  { kind: "taken" } | { kind: "peaks"; peaks: Float32Array; duration: number };

let stream: WavPeakStream | null = null;

const reply = (message: PeaksReply, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(message, transfer);

self.onmessage = (event: MessageEvent<PeaksRequest>) => {
  const request = event.data;
  if (request.kind === "start") {
    stream = new WavPeakStream(request.format);
  } else if (request.kind === "bytes") {
    stream?.push(new Uint8Array(request.bytes));
    reply({ kind: "taken" });
  } else if (stream) {
    const result = stream.finish();
    stream = null;
    reply({ kind: "peaks", ...result }, [result.peaks.buffer]);
  }
};
