// The pictures the preview's card layer draws: images loaded once per path, and the background
// video played by one hidden element, kept at the card's time.
import { convertFileSrc, convertMediaSrc } from "../../shell/asset";
import type { CardRecord } from "../model/cardRecords";
import { bgVideoTime, type CardDrawable, type CardMediaSource } from "../model/drawCard";

/** While the editor plays, the video is moved only when this far off; it plays on its own. */
const PLAYING_TOLERANCE = 0.3;
/** While paused, the frame shown must be this close to the card's time. */
const PAUSED_TOLERANCE = 0.03;
/** The video's loop jumps back this long before its end, before the element stops on it. */
const LOOP_LEAD = 0.05;
/** A video element knows its length (it can seek) and has decoded a frame it can show. */
const HAVE_METADATA = 1;
const HAVE_CURRENT_DATA = 2;

type ImageEntry = { state: "loading" | "failed" } | { state: "ready"; image: HTMLImageElement };

/** The parts of a video element the sync touches. */
export interface BackgroundVideo {
  currentTime: number;
  readonly paused: boolean;
  readonly readyState: number;
  src: string;
  muted: boolean;
  play(): Promise<void>;
  pause(): void;
  load(): void;
}

export interface CardMedia extends CardMediaSource {
  /** Keeps the video element at the card's time `local` (none: no video to show). */
  syncVideo(card: CardRecord | null, local: number, playing: boolean): void;
  /** From the element's time updates: loops the background back to its in-point. */
  onVideoTime(playing: boolean): void;
}

/** `onReady` redraws: an image has loaded. A failed image is never retried. */
export function createCardMedia(video: BackgroundVideo, onReady: () => void): CardMedia {
  const images = new Map<string, ImageEntry>();
  let videoPath: string | null = null;
  let videoCard: CardRecord | null = null;

  function image(path: string): HTMLImageElement | null {
    const entry = images.get(path);
    if (entry) return entry.state === "ready" ? entry.image : null;
    images.set(path, { state: "loading" });
    const img = new Image();
    // Drawn into a canvas: fetched with CORS, so the canvas stays readable.
    img.crossOrigin = "anonymous";
    img.onload = () => {
      images.set(path, { state: "ready", image: img });
      onReady();
    };
    img.onerror = () => images.set(path, { state: "failed" });
    img.src = convertFileSrc(path);
    return null;
  }

  function get(path: string): CardDrawable | null {
    if (path === videoPath) {
      return video.readyState >= HAVE_CURRENT_DATA ? (video as unknown as HTMLVideoElement) : null;
    }
    return image(path);
  }

  function syncVideo(card: CardRecord | null, local: number, playing: boolean): void {
    const path = card?.bgType === "video" && card.bgVideoPath ? card.bgVideoPath : null;
    videoCard = path ? card : null;
    if (!path || !card) {
      if (!video.paused) video.pause();
      return;
    }
    if (path !== videoPath) {
      videoPath = path;
      video.muted = true;
      video.src = convertMediaSrc(path);
      video.load();
    }
    // A time set before the file is known is only kept as the start it reports (WebKitGTK then
    // shows the first frame at any time it says): the load's events sync again.
    if (video.readyState < HAVE_METADATA) return;
    const target = bgVideoTime(card, local);
    const off = Math.abs(video.currentTime - target);
    if (playing) {
      if (off > PLAYING_TOLERANCE) video.currentTime = target;
      if (video.paused) video.play().catch(() => {});
      return;
    }
    if (!video.paused) video.pause();
    if (off > PAUSED_TOLERANCE) video.currentTime = target;
  }

  function onVideoTime(playing: boolean): void {
    const card = videoCard;
    if (!playing || !card) return;
    const duration = Math.max(0, card.bgVideoDuration);
    if (duration > 0 && video.currentTime >= duration - LOOP_LEAD) {
      video.currentTime = Math.max(0, card.bgVideoInPoint);
    }
  }

  return { get, syncVideo, onVideoTime };
}
