import { describe, expect, it } from "vitest";
import { nextTick, reactive } from "vue";
import type { VideoThumbnail } from "../../shell/commands";
import { sessionBound, type SessionBoundStore } from "./sessionBound";

const thumbs = (tag: string): VideoThumbnail[] => [{ time: 0, data: tag }];

type Writable = { -readonly [K in keyof SessionBoundStore]: SessionBoundStore[K] };

function store(over: Partial<SessionBoundStore> = {}): Writable {
  return reactive({
    videoInfo: { duration: 10 },
    thumbnails: thumbs("A"),
    isLoadingThumbnails: false,
    trackingEvents: [{ type: "click" }],
    isLoadingTracking: false,
    ...over,
  }) as Writable;
}

describe("sessionBound", () => {
  it("drops the lists of the session before until the new one's loads answer", async () => {
    const s = store();
    const bound = sessionBound(s);
    expect(bound.thumbnails()).toEqual(thumbs("A"));
    // Another recording opens; its loads are still running.
    s.videoInfo = { duration: 20 };
    await nextTick();
    expect(bound.thumbnails()).toEqual([]);
    expect(bound.trackingEvents()).toEqual([]);
    s.thumbnails = thumbs("B");
    expect(bound.thumbnails()).toEqual(thumbs("B"));
    expect(bound.trackingEvents()).toEqual([]);
    s.trackingEvents = [];
    expect(bound.trackingEvents()).toEqual([]);
  });

  it("takes what is there at the start only when its load is not running", () => {
    expect(sessionBound(store({ isLoadingThumbnails: true })).thumbnails()).toEqual([]);
    expect(sessionBound(store({ isLoadingTracking: true })).trackingEvents()).toEqual([]);
    expect(sessionBound(store({ videoInfo: null })).thumbnails()).toEqual([]);
  });
});
