// The pictures of the strip's card miniatures: an image background or logo loaded once per
// path, a video background as one frame at the card's in-point. A path still loading or one
// that failed gives nothing, so the card shows its colour; each finished load asks for a draw.
import { convertFileSrc, convertMediaSrc } from "../../shell/asset";
import type { CardRecord } from "../model/cardRecords";
import { drawCard, type CardDrawable, type CardMediaSource } from "../model/drawCard";
import type { CardPainter } from "./drawStrip";
import { releaseCanvas } from "../../ui/canvases";
import { emptyMedia } from "../../ui/mediaElements";

/** The in-point at or below which the first decoded frame is taken without a seek. */
const FIRST_FRAME_IN_POINT = 0.01;

type Entry = { state: "loading" } | { state: "ready"; picture: CardDrawable } | { state: "failed" };

export interface MediaLoaders {
  image(url: string): Promise<CardDrawable>;
  /** Stops, with its element emptied, once `signal` aborts. */
  videoFrame(url: string, inPoint: number, signal: AbortSignal): Promise<CardDrawable>;
}

function loadImage(url: string): Promise<CardDrawable> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`image failed: ${url}`));
    image.src = url;
  });
}

/** One frame of a video at `inPoint` (the first when it is 0 or the seek fails), as a canvas. */
function loadVideoFrame(url: string, inPoint: number, signal: AbortSignal): Promise<CardDrawable> {
  return new Promise((resolve, reject) => {
    const video = document.createElement("video");
    video.muted = true;
    video.preload = "auto";
    video.crossOrigin = "anonymous";
    // The element is never on the page: it holds its decoder until it is emptied or collected.
    const finish = () => {
      video.onloadeddata = video.onseeked = video.onerror = null;
      signal.removeEventListener("abort", stop);
      emptyMedia(video);
    };
    const stop = () => {
      finish();
      reject(new Error(`video frame not wanted: ${url}`));
    };
    const done = () => {
      const canvas = document.createElement("canvas");
      canvas.width = video.videoWidth || 1;
      canvas.height = video.videoHeight || 1;
      canvas.getContext("2d")?.drawImage(video, 0, 0);
      finish();
      resolve(canvas);
    };
    if (signal.aborted) return stop();
    signal.addEventListener("abort", stop);
    video.onerror = () => {
      finish();
      reject(new Error(`video failed: ${url}`));
    };
    video.onloadeddata = () => {
      if (inPoint <= FIRST_FRAME_IN_POINT) return done();
      video.onseeked = done;
      // A seek that fails leaves the first frame.
      video.onerror = done;
      try {
        video.currentTime = inPoint;
      } catch {
        done();
      }
    };
    video.src = url;
  });
}

export const pageLoaders: MediaLoaders = {
  image: (url) => loadImage(url),
  videoFrame: (url, inPoint, signal) => loadVideoFrame(url, inPoint, signal),
};

export function stripCardMedia(
  onLoaded: () => void,
  loaders: MediaLoaders = pageLoaders,
  urls = { image: convertFileSrc, media: convertMediaSrc },
) {
  const entries = new Map<string, Entry>();
  let alive = true;
  const loads = new AbortController();

  function lookUp(key: string, load: () => Promise<CardDrawable>): CardDrawable | null {
    const entry = entries.get(key);
    if (entry) return entry.state === "ready" ? entry.picture : null;
    entries.set(key, { state: "loading" });
    load()
      .then(
        (picture) => {
          if (alive) entries.set(key, { state: "ready", picture });
          else if (picture instanceof HTMLCanvasElement) releaseCanvas(picture);
        },
        () => entries.set(key, { state: "failed" }),
      )
      .finally(() => {
        if (alive) onLoaded();
      });
    return null;
  }

  /** The media of one card: its video background at its own in-point. */
  function forCard(card: CardRecord): CardMediaSource {
    return {
      get(path) {
        if (card.bgType === "video" && path === card.bgVideoPath) {
          const inPoint = Math.max(0, card.bgVideoInPoint);
          return lookUp(`video\n${inPoint}\n${path}`, () =>
            loaders.videoFrame(urls.media(path), inPoint, loads.signal),
          );
        }
        return lookUp(`image\n${path}`, () => loaders.image(urls.image(path)));
      },
    };
  }

  const paint: CardPainter = (ctx, rect, card) => drawCard(ctx, rect, card, 1, forCard(card));

  return {
    paint,
    forCard,
    /** No more draws are asked for; loads under way are dropped, the frames taken given back. */
    dispose: () => {
      alive = false;
      loads.abort();
      for (const entry of entries.values()) {
        if (entry.state === "ready" && entry.picture instanceof HTMLCanvasElement) {
          releaseCanvas(entry.picture);
        }
      }
      entries.clear();
    },
  };
}
