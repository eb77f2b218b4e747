// Converts a decoded frame's planes to RGBA off the page's thread; both buffers go back to
// the page, which uses them again.
import {
  planesToRgba,
  type ConvertibleFormat,
  type PlaneLayout,
  type YuvColour,
} from "./yuvToRgba";

export interface PictureRequest {
  format: ConvertibleFormat;
  width: number;
  height: number;
  planes: ArrayBuffer;
  layout: PlaneLayout[];
  colour: YuvColour;
  /** Width × height words or more. */
  rgba: ArrayBuffer;
}

export type PictureReply =
  { ok: true; planes: ArrayBuffer; rgba: ArrayBuffer } | { ok: false; error: string };

const reply = (message: PictureReply, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(message, transfer);

self.onmessage = (event: MessageEvent<PictureRequest>) => {
  const { format, width, height, planes, layout, colour, rgba } = event.data;
  try {
    planesToRgba(
      format,
      width,
      height,
      new Uint8Array(planes),
      layout,
      colour,
      new Uint32Array(rgba),
    );
    reply({ ok: true, planes, rgba }, [planes, rgba]);
  } catch (error) {
    reply({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
