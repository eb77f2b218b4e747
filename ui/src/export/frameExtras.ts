// What an edited frame shows beside the recording: the webcam file's picture and the card
// background videos' pictures, each file decoded in one ordered pass fed with the planned
// frames' times (Mediabunny's decoder runs ahead of the drawing and decodes each packet once),
// and the cards' images, read and decoded once before the first frame.
import { Input, UrlSource, VideoSampleSink, type VideoSample } from "mediabunny";
import { VIDEO_FORMATS } from "./videoFormats";
import type { CardDrawable, CardRecord, EditSegment } from "../video-editor/model";
import type { EditedFrameExtras, FrameCompositor } from "./frameCompositor";
import type { FrameDrawer } from "./encodeRoads";
import type { FramePlan } from "./framePlan";
import {
  createPictureConverter,
  createPicturePainter,
  type PictureConverter,
} from "./framePicture";

/** One file's pictures for a list of times, taken in their order. */
interface OrderedPictures<P> {
  /** The picture for the next time; the one before when the file has none there. */
  next(): Promise<P | null>;
  close(): Promise<void>;
}

async function openTrackOf(url: string) {
  const input = new Input({ source: new UrlSource(url), formats: VIDEO_FORMATS });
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

// A new sample is painted once, the copies of a held one not at all; the canvas keeps the
// last picture for the times the file has none.
function orderedPass(
  input: Input,
  pass: AsyncGenerator<VideoSample | null, void>,
  converter: PictureConverter,
): OrderedPictures<OffscreenCanvas> {
  const painter = createPicturePainter(converter);
  let current: VideoSample | null = null;
  let picture: OffscreenCanvas | null = null;
  return {
    async next() {
      const { value, done } = await pass.next();
      if (!done && value) {
        const same = current !== null && picture !== null && value.timestamp === current.timestamp;
        current?.close();
        current = value;
        if (!same) picture = await painter.paint(value);
      }
      return picture;
    },
    async close() {
      await pass.return().catch(() => {});
      current?.close();
      current = null;
      picture = null;
      painter.close();
      input.dispose();
    },
  };
}

/** One file's decoded pictures at `times`, in their order. */
async function videoPass(
  url: string,
  times: ArrayLike<number>,
  converter: PictureConverter,
): Promise<OrderedPictures<OffscreenCanvas>> {
  const { input, track } = await openTrackOf(url);
  const samples = new VideoSampleSink(track).samplesAtTimestamps(Array.from(times));
  return orderedPass(input, samples, converter);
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
  // The webcam's and the cards' pictures share one worker: one picture each at a time.
  const converter = createPictureConverter(1);
  let webcam: OrderedPictures<OffscreenCanvas> | null = null;
  if (compositor.drawsWebcam && sources.webcamUrl) {
    const times = plan.source.map((s) => compositor.webcamTime(s));
    try {
      webcam = await videoPass(sources.webcamUrl, times, converter);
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
  const cardVideos = new Map<string, OrderedPictures<OffscreenCanvas>>();
  for (const [path, times] of timesOf) {
    try {
      cardVideos.set(path, await videoPass(sources.urlOf(path), times, converter));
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
      converter.close();
    },
  };
}

/** The compositor's frames, with the webcam and card pictures decoded for them. */
export const drawerOf = (compositor: FrameCompositor, extras: FrameExtras | null): FrameDrawer => ({
  edited: async (ctx, picture, output, source, frame) =>
    compositor.drawEditedFrame(ctx, picture, output, source, await extras?.at(frame)),
});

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
