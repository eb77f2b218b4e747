import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FramePlan } from "./framePlan";

// Each file's ordered pass, as Mediabunny would run it: the times it was fed, and its answers
// (a picture named by the file and time, or null where the file has none).
const passes = vi.hoisted(() => ({
  fed: new Map<string, number[]>(),
  missing: new Set<string>(),
  closed: [] as string[],
  painted: [] as string[],
  emptyBefore: 0,
}));

// The painter shows a sample's name where the export would draw its converted picture.
vi.mock("./framePicture", () => ({
  createPictureConverter: () => ({ close: () => {} }),
  createPicturePainter: () => ({
    paint: async (sample: { toCanvasImageSource: () => string }) => {
      passes.painted.push(sample.toCanvasImageSource());
      return sample.toCanvasImageSource();
    },
    close: () => {},
  }),
}));

vi.mock("mediabunny", () => {
  class UrlSource {
    constructor(readonly url: string) {}
  }
  class Input {
    readonly url: string;
    constructor({ source }: { source: UrlSource }) {
      this.url = source.url;
    }
    async getPrimaryVideoTrack() {
      if (passes.missing.has(this.url)) throw new Error("not found");
      return { url: this.url, canDecode: async () => true };
    }
    dispose() {
      passes.closed.push(this.url);
    }
  }
  // A time asked for again gets a copy of the same sample, as Mediabunny answers it.
  async function* answers(url: string, times: Iterable<number>) {
    const list = [...times];
    passes.fed.set(url, list);
    for (const t of list) {
      const name = `${url}@${t}`;
      yield t < passes.emptyBefore
        ? null
        : { timestamp: t, close: () => {}, toCanvasImageSource: () => name };
    }
  }
  class VideoSampleSink {
    constructor(readonly track: { url: string }) {}
    samplesAtTimestamps(times: Iterable<number>) {
      return answers(this.track.url, times);
    }
  }
  return { MP4: {}, QTFF: {}, MATROSKA: {}, WEBM: {}, Input, UrlSource, VideoSampleSink };
});

const { openFrameExtras } = await import("./frameExtras");

const planOf = (output: number[], source: number[]): FramePlan => ({
  count: output.length,
  fps: 1,
  rendered: Float64Array.from(output),
  output: Float64Array.from(output),
  source: Float64Array.from(source),
});

// Frames 0-5 at output times 0-5: a card with video A over 1-2, one with video B at 3,
// A again at 5; the webcam runs 10 s ahead of the source.
const compositor = {
  drawsWebcam: true,
  webcamTime: (s: number) => s + 10,
  cardVideoAt: (t: number) =>
    t === 1 || t === 2 || t === 5
      ? { path: "a.mp4", time: t * 100 }
      : t === 3
        ? { path: "b.mp4", time: 7 }
        : null,
};

const warnings: string[] = [];
const open = (fields: Partial<Parameters<typeof openFrameExtras>[0]> = {}) =>
  openFrameExtras({
    plan: planOf([0, 1, 2, 3, 4, 5], [0, 0.5, 1, 1, 1, 2]),
    compositor,
    webcamUrl: "cam.mp4",
    urlOf: (path) => path,
    cardImages: new Map(),
    warn: (message) => warnings.push(message),
    ...fields,
  });

async function framesOf(extras: Awaited<ReturnType<typeof open>>, count: number) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(await extras.at(i));
  await extras.close();
  return out;
}

beforeEach(() => {
  passes.fed.clear();
  passes.missing.clear();
  passes.closed = [];
  passes.painted = [];
  passes.emptyBefore = 0;
  warnings.length = 0;
});

describe("openFrameExtras", () => {
  it("feeds each file one pass of its frames' times, in frame order, and closes them all", async () => {
    const frames = await framesOf(await open(), 6);
    expect(Object.fromEntries(passes.fed)).toEqual({
      "cam.mp4": [10, 10.5, 11, 11, 11, 12],
      "a.mp4": [100, 200, 500],
      "b.mp4": [7],
    });
    expect(frames.map((f) => [f.webcam, f.cardVideo ?? null])).toEqual([
      ["cam.mp4@10", null],
      ["cam.mp4@10.5", { path: "a.mp4", picture: "a.mp4@100" }],
      ["cam.mp4@11", { path: "a.mp4", picture: "a.mp4@200" }],
      ["cam.mp4@11", { path: "b.mp4", picture: "b.mp4@7" }],
      ["cam.mp4@11", null],
      ["cam.mp4@12", { path: "a.mp4", picture: "a.mp4@500" }],
    ]);
    expect(passes.closed.sort()).toEqual(["a.mp4", "b.mp4", "cam.mp4"]);
    // A held time's copies are not converted again.
    expect(passes.painted.filter((name) => name.startsWith("cam"))).toEqual([
      "cam.mp4@10",
      "cam.mp4@10.5",
      "cam.mp4@11",
      "cam.mp4@12",
    ]);
  });

  it("keeps the picture before when a file has none at a time, and has none before the first", async () => {
    passes.emptyBefore = 10.7;
    const frames = await framesOf(await open(), 4);
    expect(frames.map((f) => f.webcam)).toEqual([null, null, "cam.mp4@11", "cam.mp4@11"]);
  });

  it("goes on without a file that cannot be opened, saying so", async () => {
    passes.missing.add("cam.mp4");
    passes.missing.add("b.mp4");
    const frames = await framesOf(await open(), 6);
    expect(frames.every((f) => f.webcam === undefined)).toBe(true);
    expect(frames[3]!.cardVideo).toBeUndefined();
    expect(frames[5]!.cardVideo).toEqual({ path: "a.mp4", picture: "a.mp4@500" });
    expect(warnings).toEqual([
      "[Export] webcam decoder setup failed; skipping PiP: not found",
      "[Export] card bg video decoder setup failed; skipping: b.mp4: not found",
    ]);
  });

  it("decodes no webcam without a webcam box or file", async () => {
    await framesOf(await open({ compositor: { ...compositor, drawsWebcam: false } }), 1);
    await framesOf(await open({ webcamUrl: null }), 1);
    expect(passes.fed.has("cam.mp4")).toBe(false);
  });

  it("refuses a frame asked for out of the plan's order", async () => {
    const extras = await open();
    await extras.at(0);
    await expect(extras.at(2)).rejects.toThrow("[Export] Frame 2 asked for out of order");
    await extras.close();
  });
});
