import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCardMedia, type BackgroundVideo } from "./cardMedia";
import { currentCard } from "./currentCard";
import { newCard, type CardRecord } from "../model/cardRecords";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import type { EditSegment } from "../model/editList";

function fakeVideo(at = 0, paused = true) {
  const video = {
    currentTime: at,
    paused,
    readyState: 4,
    src: "",
    muted: false,
    seeks: [] as number[],
    play: vi.fn(() => {
      video.paused = false;
      return Promise.resolve();
    }),
    pause: vi.fn(() => void (video.paused = true)),
    load: vi.fn(),
  };
  return new Proxy(video, {
    set(target, key, value) {
      if (key === "currentTime") target.seeks.push(value as number);
      return Reflect.set(target, key, value);
    },
  });
}

/** Images that load or fail when the test says so. */
class FakeImage {
  static made: FakeImage[] = [];
  crossOrigin = "";
  src = "";
  width = 64;
  height = 32;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    FakeImage.made.push(this);
  }
}

const videoCard = (fields: Partial<CardRecord> = {}) =>
  newCard({
    id: "c1",
    bgType: "video",
    bgVideoPath: "/m/bg.mp4",
    bgVideoInPoint: 4,
    bgVideoDuration: 10,
    ...fields,
  });

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installBridge("main");
  FakeImage.made = [];
  vi.stubGlobal("Image", FakeImage);
});
afterEach(() => {
  bridge.remove();
  vi.unstubAllGlobals();
});

describe("the card layer's background video", () => {
  it("loads a new file muted from the media server and answers it once it has a frame", () => {
    const video = fakeVideo();
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    video.readyState = 1;
    media.syncVideo(videoCard(), 0, false);
    expect([video.src, video.muted, video.load.mock.calls.length]).toEqual([
      `http://127.0.0.1:1/media/${encodeURIComponent("/m/bg.mp4")}`,
      true,
      1,
    ]);
    expect(media.get("/m/bg.mp4")).toBeNull();
    video.readyState = 2;
    expect(media.get("/m/bg.mp4")).toBe(video);
    media.syncVideo(videoCard(), 1, false);
    expect(video.load).toHaveBeenCalledTimes(1);
  });

  it("leaves a file that is still opening alone, and seeks once it knows its length", () => {
    const video = fakeVideo();
    video.readyState = 0;
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    media.syncVideo(videoCard(), 0.5, true);
    expect([video.seeks, video.play.mock.calls.length]).toEqual([[], 0]);
    video.readyState = 1;
    media.syncVideo(videoCard(), 0.5, true);
    expect([video.seeks, video.play.mock.calls.length]).toEqual([[4.5], 1]);
  });

  it.each([
    { what: "playing, 0.5 s off: seeks and plays", playing: true, at: 4.5, seeks: [4], plays: 1 },
    { what: "playing, 0.2 s off: lets it play", playing: true, at: 4.2, seeks: [], plays: 1 },
    { what: "paused, 0.05 s off: seeks", playing: false, at: 4.05, seeks: [4], plays: 0 },
    { what: "paused, 0.02 s off: stays", playing: false, at: 4.02, seeks: [], plays: 0 },
  ])("at the card's start, $what", ({ playing, at, seeks, plays }) => {
    const video = fakeVideo(at, true);
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    media.syncVideo(videoCard(), 0, playing);
    expect(video.seeks).toEqual(seeks);
    expect(video.play).toHaveBeenCalledTimes(plays);
    expect(video.paused).toBe(!playing);
  });

  it("follows the card's loop: at 7 s of a card the 10 s video with in-point 4 is at 5 s", () => {
    const video = fakeVideo(0, true);
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    media.syncVideo(videoCard(), 7, false);
    expect(video.currentTime).toBeCloseTo(5, 9);
  });

  it.each([
    { what: "a colour card", card: videoCard({ bgType: "color" }) },
    { what: "a video card without a file", card: videoCard({ bgVideoPath: undefined }) },
    { what: "no card", card: null },
  ])("pauses for $what", ({ card }) => {
    const video = fakeVideo(0, false);
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    media.syncVideo(card, 1, true);
    expect([video.paused, video.src]).toEqual([true, ""]);
  });

  it.each([
    {
      what: "jumps back to the in-point near the end while playing",
      at: 9.96,
      playing: true,
      to: 4,
    },
    { what: "plays on before that", at: 9.9, playing: true, to: 9.9 },
    { what: "stays while the editor is paused", at: 9.99, playing: false, to: 9.99 },
  ])("on a time update $what", ({ at, playing, to }) => {
    const video = fakeVideo(0, !playing);
    const media = createCardMedia(video as unknown as BackgroundVideo, () => {});
    media.syncVideo(videoCard(), 5.9, playing);
    video.currentTime = at;
    media.onVideoTime(playing);
    expect(video.currentTime).toBe(to);
  });
});

describe("the card layer's images", () => {
  it("loads each path once, with CORS, and redraws when it is in; a failed one is never retried", () => {
    const redraw = vi.fn();
    const media = createCardMedia(fakeVideo() as unknown as BackgroundVideo, redraw);
    expect(media.get("/m/logo.png")).toBeNull();
    expect(media.get("/m/logo.png")).toBeNull();
    expect(media.get("/m/gone.png")).toBeNull();
    const [logo, gone] = FakeImage.made;
    expect(FakeImage.made).toHaveLength(2);
    expect([logo!.src, logo!.crossOrigin]).toEqual([
      `asset://localhost/${encodeURIComponent("/m/logo.png")}`,
      "anonymous",
    ]);
    logo!.onload!();
    gone!.onerror!();
    expect(redraw).toHaveBeenCalledTimes(1);
    expect(media.get("/m/logo.png")).toBe(logo);
    expect(media.get("/m/gone.png")).toBeNull();
    expect(FakeImage.made).toHaveLength(2);
  });
});

describe("currentCard", () => {
  const list: EditSegment[] = [
    { kind: "play", start: 0, end: 2 },
    { kind: "card", cardId: "c1", duration: 3 },
    { kind: "card", cardId: "gone", duration: 1 },
    { kind: "card", cardId: "c1", duration: 2 },
  ];
  const byId = (id: string) => (id === "c1" ? newCard({ id: "c1" }) : null);
  it.each([
    { t: 1, want: null },
    { t: 2, want: [3, 0] },
    { t: 3.5, want: [3, 1.5] },
    { t: 5.5, want: null },
    { t: 7, want: [2, 1] },
    { t: 8, want: [2, 2] },
    { t: 99, want: [2, 2] },
  ])("at $t s shows $want (length, local time)", ({ t, want }) => {
    const shown = currentCard(list, t, byId);
    expect(shown && [shown.duration, shown.local]).toEqual(want);
  });
});
