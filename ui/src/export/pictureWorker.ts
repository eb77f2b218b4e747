// Converts pictures off the page's thread: a decoded frame's planes to RGBA, and a composed
// frame's pixels to the I420 the encoder takes. The buffers go back to the page, which uses
// them again.
import { i420Size, rgbToI420, type RgbOrder } from "./rgbToI420";
import { openPictureModule, wasmConverts, wasmMakesI420 } from "./wasmPictures";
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

// The conversions run in WebAssembly where the engine makes the module, the pictures copied
// into its memory and out again (buffers kept for the next frame); in JavaScript elsewhere.
const wasm = openPictureModule();
const held = new Map<string, number>();
const buffer = (name: string, size: number) => {
  const key = `${name}/${size}`;
  let at = held.get(key);
  if (at === undefined) held.set(key, (at = wasm!.takeNow(size)));
  return at;
};

function toRgba(request: PictureRequest): void {
  const { format, width, height, planes, layout, colour, rgba } = request;
  if (wasm && wasmConverts(format, width, height)) {
    const inAt = buffer("planes", planes.byteLength);
    const outAt = buffer("rgba", width * height * 4);
    wasm.bytes(inAt, planes.byteLength).set(new Uint8Array(planes));
    wasm.i420ToRgba(inAt, layout, width, height, colour, outAt);
    new Uint8Array(rgba).set(wasm.bytes(outAt, width * height * 4));
    return;
  }
  planesToRgba(
    format,
    width,
    height,
    new Uint8Array(planes),
    layout,
    colour,
    new Uint32Array(rgba),
  );
}

function toI420(request: I420Request): void {
  const { order, width, height, rgb, stride, matrix, i420 } = request;
  if (wasm && wasmMakesI420(width, height)) {
    const size = i420Size(width, height);
    const inAt = buffer("rgb", stride * height);
    const outAt = buffer("i420", size);
    wasm.bytes(inAt, stride * height).set(new Uint8Array(rgb, 0, stride * height));
    wasm.rgbToI420(order, width, height, inAt, stride, matrix, outAt);
    new Uint8Array(i420).set(wasm.bytes(outAt, size));
    return;
  }
  rgbToI420(order, width, height, new Uint8Array(rgb), stride, matrix, new Uint8Array(i420));
}

const reply = (message: PictureReply | I420Reply, transfer: Transferable[] = []) =>
  (self as unknown as Worker).postMessage(message, transfer);

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  try {
    if (request.kind === "i420") {
      toI420(request);
      reply({ ok: true, rgb: request.rgb, i420: request.i420 }, [request.rgb, request.i420]);
      return;
    }
    toRgba(request);
    reply({ ok: true, planes: request.planes, rgba: request.rgba }, [request.planes, request.rgba]);
  } catch (error) {
    reply({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
