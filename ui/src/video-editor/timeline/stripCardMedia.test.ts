import { afterEach, describe, expect, it, vi } from "vitest";
import { flushPromises } from "@vue/test-utils";
import { deferred, type Deferred } from "../../testing/deferred";
import { newCard } from "../model/cardRecords";
import type { CardDrawable } from "../model/drawCard";
import { pageLoaders, stripCardMedia } from "./stripCardMedia";

function media() {
  const loads: {
    kind: string;
    url: string;
    inPoint?: number;
    signal?: AbortSignal;
    answer: Deferred<CardDrawable>;
  }[] = [];
  const load = (kind: string) => (url: string, inPoint?: number, signal?: AbortSignal) => {
    const answer = deferred<CardDrawable>();
    loads.push({ kind, url, inPoint, signal, answer });
    return answer.promise;
  };
  const onLoaded = vi.fn();
  const source = stripCardMedia(
    onLoaded,
    { image: load("image"), videoFrame: load("video") },
    { image: (p) => `asset:${p}`, media: (p) => `http:${p}` },
  );
  return { loads, onLoaded, source };
}

const picture = (name: string) => ({ name }) as unknown as CardDrawable;

describe("the strip's card media", () => {
  it("loads an image once per path, answers nothing until it is in, then draws again", async () => {
    const { loads, onLoaded, source } = media();
    const a = source.forCard(newCard({ bgType: "image", bgImagePath: "/p/bg.png" }));
    const b = source.forCard(newCard({ logoPath: "/p/bg.png" }));
    expect(a.get("/p/bg.png")).toBeNull();
    expect(b.get("/p/bg.png")).toBeNull();
    expect(loads.map((l) => [l.kind, l.url])).toEqual([["image", "asset:/p/bg.png"]]);
    loads[0]!.answer.resolve(picture("bg"));
    await flushPromises();
    expect(onLoaded).toHaveBeenCalledTimes(1);
    expect(b.get("/p/bg.png")).toEqual(picture("bg"));
  });

  it("a failed load is never tried again and gives nothing", async () => {
    const { loads, onLoaded, source } = media();
    const card = source.forCard(newCard({ logoPath: "/p/gone.png" }));
    card.get("/p/gone.png");
    loads[0]!.answer.reject(new Error("404"));
    await flushPromises();
    expect(onLoaded).toHaveBeenCalledTimes(1);
    expect(card.get("/p/gone.png")).toBeNull();
    expect(loads).toHaveLength(1);
  });

  it("a video background is one frame at its card's in-point, from the media server", async () => {
    const { loads, source } = media();
    const at = (inPoint: number) =>
      source.forCard(
        newCard({ bgType: "video", bgVideoPath: "/p/v.mp4", bgVideoInPoint: inPoint }),
      );
    at(2).get("/p/v.mp4");
    at(2).get("/p/v.mp4");
    at(-1).get("/p/v.mp4");
    expect(loads.map((l) => [l.kind, l.url, l.inPoint])).toEqual([
      ["video", "http:/p/v.mp4", 2],
      ["video", "http:/p/v.mp4", 0],
    ]);
  });

  it("asks for no draw once disposed", async () => {
    const { loads, onLoaded, source } = media();
    source.forCard(newCard({ logoPath: "/p/l.png" })).get("/p/l.png");
    source.dispose();
    loads[0]!.answer.resolve(picture("l"));
    await flushPromises();
    expect(onLoaded).not.toHaveBeenCalled();
  });

  it("gives back the pixels of its video frames when disposed, also of one still loading", async () => {
    const { loads, source } = media();
    const card = (path: string) => newCard({ bgType: "video", bgVideoPath: path });
    const frame = () => Object.assign(document.createElement("canvas"), { width: 64, height: 36 });
    source.forCard(card("/p/a.mp4")).get("/p/a.mp4");
    source.forCard(card("/p/b.mp4")).get("/p/b.mp4");
    const [done, late] = [frame(), frame()];
    loads[0]!.answer.resolve(done);
    await flushPromises();
    source.dispose();
    loads[1]!.answer.resolve(late);
    await flushPromises();
    expect([done, late].map((c) => [c.width, c.height])).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });

  it("stops the video frames still loading when disposed", () => {
    const { loads, source } = media();
    source.forCard(newCard({ bgType: "video", bgVideoPath: "/p/a.mp4" })).get("/p/a.mp4");
    expect(loads[0]!.signal?.aborted).toBe(false);
    source.dispose();
    expect(loads[0]!.signal?.aborted).toBe(true);
  });

  // A frame's element is never on the page, so nothing else would take its source off.
  describe("the page's frame loader empties its element", () => {
    const loading = () => {
      const made: HTMLVideoElement[] = [];
      const createElement = document.createElement.bind(document);
      vi.spyOn(document, "createElement").mockImplementation((name: string) => {
        const element = createElement(name);
        if (element instanceof HTMLVideoElement) made.push(element);
        return element;
      });
      const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
      vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
      const stop = new AbortController();
      const frame = pageLoaders.videoFrame("http://127.0.0.1:1/media/v.mp4", 0, stop.signal);
      frame.catch(() => {});
      const video = made[0]!;
      const emptied = () => !video.hasAttribute("src") && load.mock.contexts.includes(video);
      return { video, frame, stop, emptied };
    };
    afterEach(() => vi.restoreAllMocks());

    it.each([
      ["when it is no longer wanted", ({ stop }: ReturnType<typeof loading>) => stop.abort()],
      [
        "when it fails",
        ({ video }: ReturnType<typeof loading>) => video.dispatchEvent(new Event("error")),
      ],
    ])("%s", async (_name, end) => {
      const load = loading();
      expect(load.video.getAttribute("src")).toBe("http://127.0.0.1:1/media/v.mp4");
      expect(load.emptied()).toBe(false);
      end(load);
      expect(load.emptied()).toBe(true);
      await expect(load.frame).rejects.toThrow();
    });

    it("once it has its frame", async () => {
      const load = loading();
      load.video.dispatchEvent(new Event("loadeddata"));
      await expect(load.frame).resolves.toBeInstanceOf(HTMLCanvasElement);
      expect(load.emptied()).toBe(true);
      load.stop.abort(); // a late abort changes nothing
      await expect(load.frame).resolves.toBeInstanceOf(HTMLCanvasElement);
    });
  });
});
