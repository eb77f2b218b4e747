// Converts pictures off the page's thread: a decoded frame's planes to RGBA, and a composed
// frame's pixels to the I420 the encoder takes. The buffers go back to the page, which uses
// them again.
import { rgbToI420, type RgbOrder } from "./rgbToI420";
import {
  planesToRgba,
  type ConvertibleFormat,
  type PlaneLayout,
  type YuvColour,
} from "./yuvToRgba";

export interface PictureRequest {
  kind: "rgba";
  format: ConvertibleFormat;
  width: number;
  height: number;
  planes: ArrayBuffer;
  layout: PlaneLayout[];
  colour: YuvColour;
  /** Width × height words or more. */
  rgba: ArrayBuffer;
}

export interface I420Request {
  kind: "i420";
  order: RgbOrder;
  width: number;
  height: number;
  rgb: ArrayBuffer;
  stride: number;
  matrix: "bt709" | "bt601";
  /** `i420Size` bytes or more. */
  i420: ArrayBuffer;
}

export type WorkerRequest = PictureRequest | I420Request;

export type PictureReply =
  { ok: true; planes: ArrayBuffer; rgba: ArrayBuffer } | { ok: false; error: string };

export type I420Reply =
  { ok: true; rgb: ArrayBuffer; i420: ArrayBuffer } | { ok: false; error: string };

const reply = (message: PictureReply | I420Reply, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(message, transfer);

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  try {
    if (request.kind === "i420") {
      const { order, width, height, rgb, stride, matrix, i420 } = request;
      rgbToI420(order, width, height, new Uint8Array(rgb), stride, matrix, new Uint8Array(i420));
      reply({ ok: true, rgb, i420 }, [rgb, i420]);
      return;
    }
    const { format, width, height, planes, layout, colour, rgba } = request;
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
