// Whether a picture's file says it has no transparency, read from its first bytes.

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

const chunkType = (bytes: Uint8Array, at: number) =>
  String.fromCharCode(bytes[at]!, bytes[at + 1]!, bytes[at + 2]!, bytes[at + 3]!);

/**
 * True for a JPEG, and for a PNG of grey or RGB pixels without a transparency chunk before its
 * pixel data. Anything else, or bytes cut off before the answer, gives false.
 */
export function isOpaqueImage(bytes: Uint8Array): boolean {
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return true;
  if (bytes.length < 33 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return false;
  if (chunkType(bytes, 12) !== "IHDR") return false;
  const colourType = bytes[25];
  if (colourType !== 0 && colourType !== 2) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 8; at + 8 <= bytes.length;) {
    const type = chunkType(bytes, at + 4);
    if (type === "tRNS") return false;
    if (type === "IDAT") return true;
    at += 12 + view.getUint32(at);
  }
  return false;
}

// The head of a PNG holds its header and any transparency chunk; 64 KiB leaves room for a
// colour profile before the pixel data.
const HEAD_BYTES = 64 * 1024;

/** Whether the picture behind `url` is known to be opaque; false when it cannot be told. */
export async function urlIsOpaque(url: string): Promise<boolean> {
  try {
    const blob = await (await fetch(url)).blob();
    return isOpaqueImage(new Uint8Array(await blob.slice(0, HEAD_BYTES).arrayBuffer()));
  } catch {
    return false;
  }
}
