// Mediabunny's output streamed to a file through the core, piece by piece, so that an export
// never holds its whole file in the page. The outputs are written append-only (fragmented MP4,
// append-only WebM), which the file writer's `append` takes as it comes.
import { StreamTarget, type StreamTargetChunk } from "mediabunny";
import { writeFile, type WriteFileOptions } from "../shell/fs";

export type WriteBytes = (
  path: string,
  data: Uint8Array,
  options: WriteFileOptions,
) => Promise<void>;

/** Pieces of this size cross to the core: few calls, little held at once. */
export const DISK_CHUNK_BYTES = 4 * 1024 * 1024;

export interface DiskWriter {
  writable: WritableStream<StreamTargetChunk>;
  /** Bytes the core has written so far. */
  written(): number;
  /** Milliseconds spent waiting for the core's writes. */
  writeMs(): number;
}

export interface DiskTarget extends DiskWriter {
  target: StreamTarget;
}

export function diskWriter(path: string, write: WriteBytes = writeFile): DiskWriter {
  let written = 0;
  let waited = 0;
  const writable = new WritableStream<StreamTargetChunk>({
    async write(chunk) {
      // The file is only ever extended: a write elsewhere would be a muxer that seeks back.
      if (chunk.position !== written) {
        throw new Error(`[Export] Output wrote at ${chunk.position}, expected ${written}`);
      }
      const started = performance.now();
      await write(path, chunk.data, { append: written > 0, create: true });
      waited += performance.now() - started;
      written += chunk.data.byteLength;
    },
  });
  return { writable, written: () => written, writeMs: () => waited };
}

export function createDiskTarget(path: string, write: WriteBytes = writeFile): DiskTarget {
  const writer = diskWriter(path, write);
  const target = new StreamTarget(writer.writable, { chunked: true, chunkSize: DISK_CHUNK_BYTES });
  return { ...writer, target };
}
