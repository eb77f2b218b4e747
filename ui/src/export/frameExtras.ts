// What an edited frame shows beside the recording: the webcam file's picture and the card
// background videos' pictures, each file decoded in one ordered pass fed with the planned
// frames' times (Mediabunny's decoder runs ahead of the drawing and decodes each packet once),
// and the cards' images, read and decoded once before the first frame.
import {
  ALL_FORMATS,
  CanvasSink,
  Input,
  UrlSource,
  VideoSampleSink,
  type VideoSample,
  type WrappedCanvas,
} from "mediabunny";
import type { CardDrawable, CardRecord, EditSegment } from "../video-editor/videoEditor";
import type { EditedFrameExtras, FrameCompositor } from "./frameCompositor";
import type { FramePlan } from "./framePlan";
import type { Picture } from "./framedVideo";

/** One file's pictures for a list of times, taken in their order. */
interface OrderedPictures<P> {
  /** The picture for the next time; the one before when the file has none there. */
  next(): Promise<P | null>;
  close(): Promise<void>;
}

async function openTrackOf(url: string) {
  const input = new Input({ source: new UrlSource(url), formats: ALL_FORMATS });
  try {
    const track = await input.getPrimaryVideoTrack();
    if (!track) throw new Error("no video track");
    if (!(await track.canDecode())) throw new Error("its video cannot be decoded here");
    return { input, track };
  } catch (error) {
    input.dispose();
    throw error;
  }
}

function orderedPass<T, P>(
  input: Input,
  pass: AsyncGenerator<T | null, void>,
  picture: (value: T) => P,
  release: (value: T) => void,
): OrderedPictures<P> {
  let current: T | null = null;
  return {
    async next() {
      const { value, done } = await pass.next();
      if (!done && value) {
        if (current) release(current);
        current = value;
      }
      return current ? picture(current) : null;
    },
    async close() {
      await pass.return().catch(() => {});
      if (current) release(current);
      current = null;
      input.dispose();
    },
  };
}

/** The webcam's decoded frames, drawn as they are. */
async function webcamPass(url: string, times: Float64Array): Promise<OrderedPictures<Picture>> {
  const { input, track } = await openTrackOf(url);
  const sink = new VideoSampleSink(track);
  return orderedPass(
    input,
    sink.samplesAtTimestamps(times),
    (sample: VideoSample) => sample.toCanvasImageSource(),
    (sample) => sample.close(),
  );
}

/** A card background's frames on canvases, which the card painter draws like an image. */
async function cardVideoPass(url: string, times: number[]): Promise<OrderedPictures<CardDrawable>> {
  const { input, track } = await openTrackOf(url);
  // The card holds one canvas while the decoder fills the next.
  const sink = new CanvasSink(track, { poolSize: 2 });
  return orderedPass(
    input,
    sink.canvasesAtTimestamps(times),
    (wrapped: WrappedCanvas) => wrapped.canvas as CardDrawable,
    () => {},
  );
}

/** The extras of each planned frame, asked for in the plan's order. */
export interface FrameExtras {
  at(frame: number): Promise<EditedFrameExtras>;
  close(): Promise<void>;
}

export interface FrameExtrasSources {
  plan: FramePlan;
  compositor: Pick<FrameCompositor, "drawsWebcam" | "webcamTime" | "cardVideoAt">;
  /** The webcam file as the page reads it; null without one. */
  webcamUrl: string | null;
  /** A card background video's path as the page reads it. */
  urlOf: (path: string) => string;
  cardImages: ReadonlyMap<string, CardDrawable>;
  warn: (message: string) => void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function openFrameExtras(sources: FrameExtrasSources): Promise<FrameExtras> {
  const { plan, compositor, warn } = sources;
  let webcam: OrderedPictures<Picture> | null = null;
  if (compositor.drawsWebcam && sources.webcamUrl) {
    const times = plan.source.map((s) => compositor.webcamTime(s));
    try {
      webcam = await webcamPass(sources.webcamUrl, times);
    } catch (error) {
      warn(`[Export] webcam decoder setup failed; skipping PiP: ${errorText(error)}`);
    }
  }

  // Which card video each frame shows, and each video's times in frame order.
  const shown: (string | null)[] = [];
  const timesOf = new Map<string, number[]>();
  for (let i = 0; i < plan.count; i++) {
    const at = compositor.cardVideoAt(plan.output[i]!);
    shown.push(at?.path ?? null);
    if (!at) continue;
    const times = timesOf.get(at.path);
    if (times) times.push(at.time);
    else timesOf.set(at.path, [at.time]);
  }
  const cardVideos = new Map<string, OrderedPictures<CardDrawable>>();
  for (const [path, times] of timesOf) {
    try {
      cardVideos.set(path, await cardVideoPass(sources.urlOf(path), times));
    } catch (error) {
      warn(`[Export] card bg video decoder setup failed; skipping: ${path}: ${errorText(error)}`);
    }
  }

  let expected = 0;
  return {
    async at(frame) {
      if (frame !== expected) throw new Error(`[Export] Frame ${frame} asked for out of order`);
      expected++;
      const extras: EditedFrameExtras = { cardImages: sources.cardImages };
      if (webcam) extras.webcam = await webcam.next();
      const path = shown[frame];
      const video = path ? cardVideos.get(path) : undefined;
      if (path && video) {
        const picture = await video.next();
        extras.cardVideo = picture ? { path, picture } : null;
      }
      return extras;
    },
    async close() {
      await Promise.all([webcam?.close(), ...[...cardVideos.values()].map((v) => v.close())]);
    },
  };
}

/** The images of the cards the edit shows, by path; one that cannot be read or decoded is left out. */
export async function loadCardImages(
  cards: readonly CardRecord[],
  editList: readonly EditSegment[],
  read: (path: string) => Promise<Uint8Array>,
): Promise<Map<string, CardDrawable>> {
  const paths = new Set<string>();
  for (const segment of editList) {
    if (segment.kind !== "card") continue;
    const card = cards.find((c) => c.id === segment.cardId);
    if (card?.bgImagePath) paths.add(card.bgImagePath);
    if (card?.logoPath) paths.add(card.logoPath);
  }
  const images = new Map<string, CardDrawable>();
  await Promise.all(
    [...paths].map(async (path) => {
      try {
        const bytes = await read(path);
        images.set(path, await createImageBitmap(new Blob([bytes as BlobPart])));
      } catch {
        console.warn(`[Export] Card image not loaded: ${path}`);
      }
    }),
  );
  return images;
}
