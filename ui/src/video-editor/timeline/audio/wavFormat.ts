// A WAV file's header and the first channel of its sample bytes, read a piece at a time.

export interface WavFormat {
  channels: number;
  rate: number;
  bitsPerSample: number;
  float: boolean;
  /** Byte offset of the sample data in the file. */
  dataOffset: number;
  /** Bytes of sample data. */
  dataBytes: number;
}

export type WavHeader = { ok: true; format: WavFormat } | { ok: false; error: string };

const text = (view: DataView, at: number) =>
  String.fromCharCode(
    view.getUint8(at),
    view.getUint8(at + 1),
    view.getUint8(at + 2),
    view.getUint8(at + 3),
  );

const PCM = 1;
const IEEE_FLOAT = 3;
const EXTENSIBLE = 0xfffe;

/**
 * The format from the file's first bytes. The data chunk's size is taken from the file's length
 * when the header's is missing (0 or 0xFFFFFFFF, as a recorder still writing leaves it) or larger
 * than what the file holds.
 */
export function parseWavHeader(head: Uint8Array, fileBytes: number): WavHeader {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  if (head.byteLength < 12 || text(view, 0) !== "RIFF" || text(view, 8) !== "WAVE") {
    return { ok: false, error: "not a WAV file" };
  }
  let at = 12;
  let fmt: Omit<WavFormat, "dataOffset" | "dataBytes"> | null = null;
  while (at + 8 <= head.byteLength) {
    const id = text(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      if (body + 16 > head.byteLength) break;
      let tag = view.getUint16(body, true);
      if (tag === EXTENSIBLE && body + 26 <= head.byteLength) tag = view.getUint16(body + 24, true);
      fmt = {
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        bitsPerSample: view.getUint16(body + 14, true),
        float: tag === IEEE_FLOAT,
      };
      if (tag !== PCM && tag !== IEEE_FLOAT) return { ok: false, error: `WAV format ${tag}` };
    } else if (id === "data") {
      if (!fmt) return { ok: false, error: "WAV data before its format" };
      const held = Math.max(0, fileBytes - body);
      const dataBytes = size === 0 || size === 0xffffffff || size > held ? held : size;
      const supported =
        fmt.channels > 0 &&
        fmt.rate > 0 &&
        (fmt.float ? fmt.bitsPerSample === 32 : [8, 16, 24, 32].includes(fmt.bitsPerSample));
      if (!supported) return { ok: false, error: `WAV of ${fmt.bitsPerSample}-bit samples` };
      return { ok: true, format: { ...fmt, dataOffset: body, dataBytes } };
    }
    at = body + size + (size % 2);
  }
  return { ok: false, error: "WAV header without a data chunk" };
}

export const frameBytes = (f: WavFormat) => f.channels * (f.bitsPerSample / 8);
export const frameCount = (f: WavFormat) => Math.floor(f.dataBytes / frameBytes(f));

/** The first channel of whole frames of sample bytes, as floats of full scale 1. */
export function firstChannel(f: WavFormat, bytes: Uint8Array): Float32Array {
  const step = frameBytes(f);
  const frames = Math.floor(bytes.byteLength / step);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = new Float32Array(frames);
  const read = sampleReader(f, view);
  for (let i = 0; i < frames; i++) out[i] = read(i * step);
  return out;
}

function sampleReader(f: WavFormat, view: DataView): (at: number) => number {
  if (f.float) return (at) => view.getFloat32(at, true);
  switch (f.bitsPerSample) {
    case 8:
      return (at) => (view.getUint8(at) - 128) / 128;
    case 16:
      return (at) => view.getInt16(at, true) / 32768;
    case 24:
      return (at) =>
        (view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16)) / 8388608;
    default:
      return (at) => view.getInt32(at, true) / 2147483648;
  }
}
