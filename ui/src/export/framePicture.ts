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
import type { ConvertibleFormat, PlaneLayout, YuvColour } from "./yuvToRgba";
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
  /** A composed frame's pixels as I420, by a worker; both buffers come back in the answer. */
  toI420(request: Omit<I420Request, "kind">): Promise<{ rgb: ArrayBuffer; i420: ArrayBuffer }>;
  /** How many pictures may be under way at once: the workers and one more. */
  readonly depth: number;
  close(): void;
}

/** Workers converting frames; a few, since the page, decoder and encoder want cores too. */
export function createPictureConverter(
  workers = Math.max(1, Math.min(3, usableCores() - 2)),
): PictureConverter {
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

  return {
    depth: workers + 1,
    async toI420(request) {
      const reply = await idlest().run({ kind: "i420", ...request });
      if (!reply.ok) throw new Error(`[Export] A frame could not be converted: ${reply.error}`);
      return reply;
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
