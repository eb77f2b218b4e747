// An export's frames, one encoding attempt into a file on disk: the source picture of every
// planned frame is asked for in one ordered pass (the decoder runs ahead of the drawing and
// decodes each packet once), drawn and stamped with its rendered time.
import {
  Input,
  Output,
  UrlSource,
  VideoSample,
  VideoSampleSink,
  VideoSampleSource,
  type InputVideoTrack,
} from "mediabunny";
import { VIDEO_FORMATS } from "./videoFormats";
import { createDiskTarget, type WriteBytes } from "./diskTarget";
// Registers the encoder every export's video goes through.
import "./engineEncoder";
import { CONTAINER_TABLE, type VideoContainer } from "./exportFormats";
import {
  createPictureCanvas,
  createPictureConverter,
  type PictureConverter,
  type PreparedPicture,
} from "./framePicture";
import {
  qualityOf,
  type Acceleration,
  type QualityName,
  type VideoCodecChoice,
} from "./encoderChoice";
import type { FramePlan } from "./framePlan";
import { i420Layout, i420MatrixOf } from "./rgbToI420";

export type Picture = VideoFrame | CanvasImageSource;
type Context2D = OffscreenCanvasRenderingContext2D;

/** What draws a frame; the compositor of the export. */
export interface FrameDrawer {
  /** Frame `frame` of the plan; frames come in the plan's order. */
  edited(
    ctx: Context2D,
    picture: Picture,
    output: number,
    source: number,
    frame: number,
  ): void | Promise<void>;
}

export class ExportAbortError extends Error {
  constructor() {
    super("Export cancelled");
    this.name = "ExportAbortError";
  }
}

/** Where an attempt's time went, in milliseconds. */
export interface RoadTimings {
  decode: number;
  compose: number;
  encode: number;
  write: number;
}

export interface EncodeJob {
  /** The recording, as the page reads it. */
  url: string;
  path: string;
  format: VideoContainer;
  codec: VideoCodecChoice;
  acceleration: Acceleration;
  quality: QualityName;
  fps: number;
  /** Throws `ExportAbortError` once a cancel was asked for. */
  checkCancel: () => void;
  progress: (percent: number) => void;
  log: (message: string) => void;
  draw: FrameDrawer;
  write?: WriteBytes;
  /**
   * Workers converting pictures; a part's worker, one of several side by side, takes none and
   * converts them on its own thread.
   */
  pictureWorkers?: number;
}

export interface EncodeResult {
  frames: number;
  timings: RoadTimings;
}

const outputFormat = (format: VideoContainer) => CONTAINER_TABLE[format].muxer();

// On the CPU: the frame leaves as its pixels, which the software rasteriser would read back
// from its texture on the page's thread.
const contextOf = (canvas: OffscreenCanvas): Context2D => {
  const ctx = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  if (!ctx) throw new Error("Could not make a drawing context for the export");
  return ctx;
};

// The engine's H.264 encoder takes I420, which the engine otherwise made of every frame again:
// the composed picture is turned into I420 by the converter and the encoder's frame made of
// those bytes (the engine copies a frame's bytes when it is made).
function drawnSample(
  ctx: Context2D,
  converter: PictureConverter,
  timestamp: number,
  duration: number,
): Promise<VideoSample> {
  const { width, height } = ctx.canvas;
  const matrix = i420MatrixOf(height);
  return converter.toI420(ctx.canvas as OffscreenCanvas, (i420) => {
    const own = new VideoFrame(i420, {
      format: "I420",
      codedWidth: width,
      codedHeight: height,
      layout: i420Layout(width, height),
      timestamp: Math.round(timestamp * 1e6),
      duration: Math.round(duration * 1e6),
      colorSpace: {
        matrix: matrix === "bt709" ? "bt709" : "smpte170m",
        primaries: matrix === "bt709" ? "bt709" : "smpte170m",
        transfer: "iec61966-2-1",
        fullRange: false,
      },
    });
    return new VideoSample(own, { timestamp, duration });
  });
}

// vp9enc and vp8enc are given a frame's duration by the engine only for a frame made of an
// image (one second, which `engineRates.ts` sets the bitrate for); a frame made of bytes has
// none, and their rate control then spent the same 0.3 Mbit/s on 720p text whatever it was
// asked for. A bitmap copied from the canvas keeps the picture drawn now, whatever later
// drawings do to the canvas's buffers.
async function imageSample(
  ctx: Context2D,
  timestamp: number,
  duration: number,
): Promise<VideoSample> {
  const bitmap = await createImageBitmap(ctx.canvas as OffscreenCanvas);
  try {
    const frame = new VideoFrame(bitmap, {
      timestamp: Math.round(timestamp * 1e6),
      duration: Math.round(duration * 1e6),
    });
    return new VideoSample(frame, { timestamp, duration });
  } finally {
    bitmap.close();
  }
}

/** Makes the encoder's frame of what the canvas shows, in the form its encoder needs. */
type SampleMaker = (ctx: Context2D, timestamp: number, duration: number) => Promise<VideoSample>;

function sampleMaker(codec: VideoCodecChoice, converter: PictureConverter): SampleMaker {
  if (codec !== "avc") return imageSample;
  return (ctx, timestamp, duration) => drawnSample(ctx, converter, timestamp, duration);
}

async function openTrack(url: string): Promise<{ input: Input; track: InputVideoTrack }> {
  const input = new Input({ source: new UrlSource(url), formats: VIDEO_FORMATS });
  const track = await input.getPrimaryVideoTrack();
  if (!track) {
    input.dispose();
    throw new Error("No primary video track to export");
  }
  return { input, track };
}

const emptyTimings = (): RoadTimings => ({ decode: 0, compose: 0, encode: 0, write: 0 });

/** The first picture of the recording, for a first planned time before its first frame. */
async function firstSample(sink: VideoSampleSink): Promise<VideoSample> {
  for await (const sample of sink.samples()) return sample;
  throw new Error("Could not decode any video frame");
}

/**
 * The planned frames' pictures in their order, converted up to the converter's depth ahead of
 * the drawing; null for a frame that shows the picture before (a held frame's copies).
 */
async function* picturesAhead(
  sink: VideoSampleSink,
  times: ArrayLike<number>,
  converter: PictureConverter,
): AsyncGenerator<PreparedPicture | null, void> {
  const queue: Promise<PreparedPicture | null>[] = [];
  let shownAt: number | null = null;
  const prepare = (sample: VideoSample) => {
    shownAt = sample.timestamp;
    const picture = converter.prepare(sample).finally(() => sample.close());
    // Awaited in its turn; a failure meanwhile is no unhandled rejection.
    picture.catch(() => {});
    return picture;
  };
  try {
    for await (const sample of sink.samplesAtTimestamps(Array.from(times))) {
      if (sample && sample.timestamp !== shownAt) queue.push(prepare(sample));
      else if (!sample && shownAt === null) queue.push(prepare(await firstSample(sink)));
      else {
        sample?.close();
        queue.push(Promise.resolve(null));
      }
      if (queue.length > converter.depth) yield await queue.shift()!;
    }
    while (queue.length > 0) yield await queue.shift()!;
  } finally {
    for (const left of queue.splice(0))
      void left.then(
        (p) => p?.release(),
        () => {},
      );
  }
}

/**
 * The planned frames of an export, an edit's or the whole recording's, each drawn at its output
 * and source times.
 */
export async function encodeEditedRecording(
  job: EncodeJob,
  plan: FramePlan,
): Promise<EncodeResult> {
  const { input, track } = await openTrack(job.url);
  const timings = emptyTimings();
  const disk = createDiskTarget(job.path, job.write);
  const output = new Output({ format: outputFormat(job.format), target: disk.target });
  const converter = createPictureConverter(job.pictureWorkers);
  const shown = createPictureCanvas();
  try {
    const sink = new VideoSampleSink(track);
    const canvas = new OffscreenCanvas(track.displayWidth, track.displayHeight);
    const ctx = contextOf(canvas);
    const source = new VideoSampleSource({
      codec: job.codec,
      bitrate: qualityOf(job.codec, job.quality, job.fps, plan.count / job.fps),
      hardwareAcceleration: job.acceleration,
      keyFrameInterval: 5,
    });
    output.addVideoTrack(source, { frameRate: job.fps });
    await output.start();
    const duration = 1 / job.fps;
    let frames = 0;
    let mark = performance.now();
    let picture: OffscreenCanvas | null = null;
    const sampleOf = sampleMaker(job.codec, converter);
    for await (const prepared of picturesAhead(sink, plan.source, converter)) {
      const decoded = performance.now();
      timings.decode += decoded - mark;
      job.checkCancel();
      if (prepared) picture = shown.show(prepared);
      const i = frames;
      await job.draw.edited(ctx, picture!, plan.output[i]!, plan.source[i]!, i);
      const frame = await sampleOf(ctx, plan.rendered[i]!, duration);
      const drawn = performance.now();
      timings.compose += drawn - decoded;
      try {
        await source.add(frame);
      } finally {
        frame.close();
      }
      mark = performance.now();
      timings.encode += mark - drawn;
      frames++;
      if (frames % 15 === 0) job.progress(Math.min((frames / plan.count) * 100, 99));
    }
    if (frames !== plan.count) {
      throw new Error(`[Export] Edited render produced ${frames}/${plan.count} frames`);
    }
    const finishing = performance.now();
    await output.finalize();
    timings.encode += performance.now() - finishing;
    timings.write = disk.writeMs();
    timings.encode -= timings.write;
    return { frames, timings };
  } catch (error) {
    await output.cancel().catch(() => {});
    throw error;
  } finally {
    shown.close();
    converter.close();
    input.dispose();
  }
}
