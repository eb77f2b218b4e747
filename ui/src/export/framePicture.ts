// Decoded frames' pictures for the export to draw like images. This engine draws a VideoFrame
// through a GStreamer conversion pipeline started for each drawing, which gives up after
// 200 ms and then draws nothing, silently: on a loaded machine exported frames came out with
// the background where the video belongs. The pipeline was also most of a 1080p frame's
// drawing time. So a frame's planes are copied out (`copyTo` maps the buffer and copies it,
// nothing more) and converted to RGBA by workers, a few frames ahead of the drawing. A format
// the converter does not know is drawn by the engine and checked: a drawing that left the
// canvas empty is tried again, and a frame that still shows nothing fails the export.
import type { VideoSample } from "mediabunny";
import type {
  I420Reply,
  I420Request,
  PictureReply,
  PictureRequest,
  WorkerRequest,
} from "./pictureWorker";
import {
  planesToRgba,
  type ConvertibleFormat,
  type PlaneLayout,
  type YuvColour,
} from "./yuvToRgba";
import { i420MatrixOf, i420Size, rgbToI420, type RgbOrder } from "./rgbToI420";
import { openPictureModule, wasmConverts, wasmMakesI420, type PictureModule } from "./wasmPictures";
import { usableCores } from "../shell/metadata";

const CONVERTIBLE = new Set<string>([
  "I420",
  "I420A",
  "I422",
  "I444",
  "NV12",
  "RGBA",
  "RGBX",
  "BGRA",
  "BGRX",
]);

/** Attempts at the engine's own drawing before a frame fails. */
export const DRAW_ATTEMPTS = 3;

/** What is read of a decoded frame: Mediabunny's sample answers all of it. */
export type DecodedFrame = Pick<
  VideoSample,
  | "format"
  | "visibleRect"
  | "colorSpace"
  | "timestamp"
  | "allocationSize"
  | "copyTo"
  | "toCanvasImageSource"
>;

/** The colours a frame's samples are in, as the engine itself reads them. */
export function colourOf(frame: Pick<DecodedFrame, "colorSpace" | "visibleRect">): YuvColour {
  const { fullRange } = frame.colorSpace;
  // The DOM's type leaves out BT.2020, which decoders do name.
  const matrix = frame.colorSpace.matrix as string | null;
  const known =
    matrix === "bt709"
      ? "bt709"
      : matrix === "bt470bg" || matrix === "smpte170m"
        ? "bt601"
        : matrix === "bt2020-ncl"
          ? "bt2020"
          : null;
  // Untagged: GStreamer's own default, BT.709 above standard definition.
  return {
    matrix: known ?? (frame.visibleRect.height > 576 ? "bt709" : "bt601"),
    fullRange: fullRange ?? false,
  };
}

/** A frame's picture, converted; `release` hands its buffer back for a later frame. */
export interface PreparedPicture {
  image: ImageData;
  release(): void;
}

type Context = OffscreenCanvasRenderingContext2D;

function contextOf(canvas: OffscreenCanvas): Context {
  // Filled from the page's own pixels, drawn from, and read back only when the engine drew it.
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("Could not make a drawing context for a decoded frame");
  return ctx;
}

/** The engine's own drawing of a frame of a format the workers do not convert, checked. */
export function drawnByEngine(frame: DecodedFrame): ImageData {
  const { width, height } = frame.visibleRect;
  const canvas = new OffscreenCanvas(width, height);
  const ctx = contextOf(canvas);
  try {
    for (let attempt = 1; attempt <= DRAW_ATTEMPTS; attempt++) {
      ctx.clearRect(0, 0, width, height);
      ctx.drawImage(frame.toCanvasImageSource(), 0, 0, width, height);
      // A frame's picture is opaque; an empty canvas is a drawing that did not happen.
      if (ctx.getImageData(width >> 1, height >> 1, 1, 1).data[3] !== 0) {
        return ctx.getImageData(0, 0, width, height);
      }
    }
  } finally {
    canvas.width = 0;
  }
  throw new Error(
    `[Export] The ${frame.format ?? "unknown"} frame at ${frame.timestamp.toFixed(3)} s could not be drawn`,
  );
}

type Reply = PictureReply | I420Reply;

interface Job {
  resolve: (reply: Reply) => void;
  reject: (error: Error) => void;
}

/** One worker and the answers it owes, in the order asked. */
class PictureWorker {
  private readonly worker = new Worker(new URL("./pictureWorker.ts", import.meta.url), {
    type: "module",
  });
  readonly jobs: Job[] = [];

  constructor() {
    this.worker.onmessage = (event: MessageEvent<Reply>) => this.jobs.shift()?.resolve(event.data);
    this.worker.onerror = (event) => {
      const error = new Error(
        `[Export] The picture worker failed: ${event.message || "no reason"}`,
      );
      for (const job of this.jobs.splice(0)) job.reject(error);
    };
  }

  run(request: PictureRequest): Promise<PictureReply>;
  run(request: I420Request): Promise<I420Reply>;
  run(request: WorkerRequest): Promise<Reply> {
    const transfer =
      request.kind === "rgba" ? [request.planes, request.rgba] : [request.rgb, request.i420];
    return new Promise((resolve, reject) => {
      this.jobs.push({ resolve, reject });
      this.worker.postMessage(request, transfer);
    });
  }

  close(): void {
    this.worker.terminate();
    const error = new Error("[Export] The picture worker was closed");
    for (const job of this.jobs.splice(0)) job.reject(error);
  }
}

export interface PictureConverter {
  /** Starts the frame's picture; the frame is read before this resolves, then may be closed. */
  prepare(frame: DecodedFrame): Promise<PreparedPicture>;
  /**
   * A composed canvas's picture as I420 (`i420Layout`, limited range, the matrix
   * `i420MatrixOf` gives), handed to `use` as soon as it is made: the bytes are the converter's
   * and are used again by the next frame.
   */
  toI420<T>(canvas: OffscreenCanvas, use: (i420: Uint8Array) => T): Promise<T>;
  /** How many pictures may be under way at once: the workers and one more. */
  readonly depth: number;
  close(): void;
}

const RGB_ORDERS = new Set<string>(["RGBA", "RGBX", "BGRA", "BGRX"]);

// A frame WebKit makes of a canvas shares one of the canvas's recycled buffers, which later
// drawings reuse: its pixels are copied out at once, into a buffer `into` gives for its size.
async function canvasPixels(
  canvas: OffscreenCanvas,
  into: (size: number) => Promise<Uint8Array>,
  copying: (copy: Promise<PlaneLayout[]>) => Promise<PlaneLayout[]> = (copy) => copy,
): Promise<{ order: RgbOrder; stride: number }> {
  const shared = new VideoFrame(canvas, { timestamp: 0 });
  try {
    const format = shared.format ?? "BGRA";
    if (!RGB_ORDERS.has(format)) throw new Error(`[Export] The canvas gave ${format} pixels`);
    const target = await into(shared.allocationSize());
    const [plane] = await copying(shared.copyTo(target));
    return { order: format as RgbOrder, stride: plane?.stride ?? canvas.width * 4 };
  } finally {
    shared.close();
  }
}

/**
 * Converts pictures; `workers` of them off this thread, a few since the page, decoder and
 * encoder want cores too. With none (a part's worker, one of several side by side) it converts
 * on this thread, in WebAssembly where the engine makes the module: the pictures are copied
 * straight into its memory and drawn and encoded from there.
 */
export function createPictureConverter(
  workers = Math.max(1, Math.min(3, usableCores() - 2)),
): PictureConverter {
  if (workers <= 0) return createInlineConverter();
  const pool: PictureWorker[] = [];
  const freePlanes: ArrayBuffer[] = [];
  const freeRgba: ArrayBuffer[] = [];
  let closed = false;

  const take = (free: ArrayBuffer[], size: number) => {
    const at = free.findIndex((b) => b.byteLength >= size);
    return at >= 0 ? free.splice(at, 1)[0]! : new ArrayBuffer(size);
  };
  const idlest = () => {
    while (pool.length < workers) pool.push(new PictureWorker());
    return pool.reduce((a, b) => (b.jobs.length < a.jobs.length ? b : a));
  };

  async function convert(frame: DecodedFrame): Promise<PreparedPicture> {
    const { width, height } = frame.visibleRect;
    const planes = take(freePlanes, frame.allocationSize());
    const layout: PlaneLayout[] = await frame.copyTo(planes);
    const request: PictureRequest = {
      kind: "rgba",
      format: frame.format as ConvertibleFormat,
      width,
      height,
      planes,
      layout: layout.map(({ offset, stride }) => ({ offset, stride })),
      colour: colourOf(frame),
      rgba: take(freeRgba, width * height * 4),
    };
    const reply = await idlest().run(request);
    if (!reply.ok) throw new Error(`[Export] A frame could not be converted: ${reply.error}`);
    if (!closed) freePlanes.push(reply.planes);
    const pixels = new Uint8ClampedArray(reply.rgba, 0, width * height * 4);
    return {
      image: new ImageData(pixels, width, height),
      release: () => {
        if (!closed) freeRgba.push(reply.rgba);
      },
    };
  }

  // The composed frame's two buffers, which go to a worker and come back.
  let rgb = new ArrayBuffer(0);
  let i420 = new ArrayBuffer(0);

  return {
    depth: workers + 1,
    async toI420(canvas, use) {
      const { width, height } = canvas;
      const { order, stride } = await canvasPixels(canvas, (size) => {
        if (rgb.byteLength < size) rgb = new ArrayBuffer(size);
        return Promise.resolve(new Uint8Array(rgb));
      });
      const size = i420Size(width, height);
      if (i420.byteLength < size) i420 = new ArrayBuffer(size);
      const matrix = i420MatrixOf(height);
      const request = { order, width, height, rgb, stride, matrix, i420 };
      const reply = await idlest().run({ kind: "i420", ...request });
      if (!reply.ok) throw new Error(`[Export] A frame could not be converted: ${reply.error}`);
      rgb = reply.rgb;
      i420 = reply.i420;
      return use(new Uint8Array(i420, 0, size));
    },
    prepare(frame) {
      if (frame.format && CONVERTIBLE.has(frame.format)) return convert(frame);
      return Promise.resolve().then(() => ({ image: drawnByEngine(frame), release: () => {} }));
    },
    close() {
      closed = true;
      for (const worker of pool.splice(0)) worker.close();
      freePlanes.length = 0;
      freeRgba.length = 0;
    },
  };
}

/** The converter of a part's worker: every conversion on its own thread. */
function createInlineConverter(): PictureConverter {
  const wasm = openPictureModule();
  let closed = false;
  // Without the module: the JavaScript conversions, into buffers kept for the next frame.
  let rgb = new ArrayBuffer(0);
  let i420 = new ArrayBuffer(0);
  const freeRgba: ArrayBuffer[] = [];
  let planes = new ArrayBuffer(0);

  async function inWasm(module: PictureModule, frame: DecodedFrame): Promise<PreparedPicture> {
    const { width, height } = frame.visibleRect;
    const size = frame.allocationSize();
    const rgbaSize = width * height * 4;
    const at = await module.take(size);
    let rgbaAt: number;
    try {
      const layout = await module.copying(frame.copyTo(module.bytes(at, size)));
      rgbaAt = await module.take(rgbaSize);
      module.i420ToRgba(at, layout, width, height, colourOf(frame), rgbaAt);
    } finally {
      module.give(at, size);
    }
    let given = false;
    return {
      // Made when it is drawn: a view of the memory ends when the memory grows.
      get image() {
        return new ImageData(new Uint8ClampedArray(module.memory, rgbaAt, rgbaSize), width, height);
      },
      release: () => {
        if (!given && !closed) module.give(rgbaAt, rgbaSize);
        given = true;
      },
    };
  }

  async function inScript(frame: DecodedFrame): Promise<PreparedPicture> {
    const { width, height } = frame.visibleRect;
    const size = frame.allocationSize();
    if (planes.byteLength < size) planes = new ArrayBuffer(size);
    const layout: PlaneLayout[] = await frame.copyTo(planes);
    const rgba = freeRgba.pop() ?? new ArrayBuffer(width * height * 4);
    const pixels =
      rgba.byteLength >= width * height * 4 ? rgba : new ArrayBuffer(width * height * 4);
    planesToRgba(
      frame.format as ConvertibleFormat,
      width,
      height,
      new Uint8Array(planes),
      layout,
      colourOf(frame),
      new Uint32Array(pixels),
    );
    return {
      image: new ImageData(new Uint8ClampedArray(pixels, 0, width * height * 4), width, height),
      release: () => {
        if (!closed) freeRgba.push(pixels);
      },
    };
  }

  return {
    depth: 1,
    prepare(frame) {
      const { width, height } = frame.visibleRect;
      if (frame.format && wasm && wasmConverts(frame.format, width, height))
        return inWasm(wasm, frame);
      if (frame.format && CONVERTIBLE.has(frame.format)) return inScript(frame);
      return Promise.resolve().then(() => ({ image: drawnByEngine(frame), release: () => {} }));
    },
    async toI420(canvas, use) {
      const { width, height } = canvas;
      const size = i420Size(width, height);
      const matrix = i420MatrixOf(height);
      if (wasm && wasmMakesI420(width, height)) {
        let pixels = { at: 0, size: 0 };
        const outAt = await wasm.take(size);
        try {
          const { order, stride } = await canvasPixels(
            canvas,
            async (bytes) => {
              pixels = { at: await wasm.take(bytes), size: bytes };
              return wasm.bytes(pixels.at, bytes);
            },
            (copy) => wasm.copying(copy),
          );
          wasm.rgbToI420(order, width, height, pixels.at, stride, matrix, outAt);
          return use(wasm.bytes(outAt, size));
        } finally {
          if (pixels.size > 0) wasm.give(pixels.at, pixels.size);
          wasm.give(outAt, size);
        }
      }
      const { order, stride } = await canvasPixels(canvas, (bytes) => {
        if (rgb.byteLength < bytes) rgb = new ArrayBuffer(bytes);
        return Promise.resolve(new Uint8Array(rgb));
      });
      if (i420.byteLength < size) i420 = new ArrayBuffer(size);
      const out = new Uint8Array(i420, 0, size);
      rgbToI420(order, width, height, new Uint8Array(rgb), stride, matrix, out);
      return use(out);
    },
    close() {
      closed = true;
      freeRgba.length = 0;
    },
  };
}

/** A canvas showing one prepared picture at a time. */
export interface PictureCanvas {
  show(picture: PreparedPicture): OffscreenCanvas;
  close(): void;
}

export function createPictureCanvas(): PictureCanvas {
  let canvas: OffscreenCanvas | null = null;
  let ctx: Context | null = null;
  return {
    show({ image, release }) {
      if (!canvas || canvas.width !== image.width || canvas.height !== image.height) {
        canvas = new OffscreenCanvas(image.width, image.height);
        ctx = contextOf(canvas);
      }
      try {
        ctx!.putImageData(image, 0, 0);
      } finally {
        release();
      }
      return canvas;
    },
    close() {
      if (canvas) canvas.width = 0;
      canvas = null;
      ctx = null;
    },
  };
}

/** Converts and shows one frame at a time: the webcam's and the card videos' pictures. */
export interface PicturePainter {
  paint(frame: DecodedFrame): Promise<OffscreenCanvas>;
  close(): void;
}

export function createPicturePainter(converter: PictureConverter): PicturePainter {
  const shown = createPictureCanvas();
  return {
    async paint(frame) {
      return shown.show(await converter.prepare(frame));
    },
    close: () => shown.close(),
  };
}
