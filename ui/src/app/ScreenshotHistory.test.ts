import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { clear } from "idb-keyval";
import { i18n } from "../i18n";
import { tooltip } from "../ui/tooltip";
import { useNotificationStore } from "../notifications/notification";
import { useVideoHistoryStore, type VideoHistoryEntry } from "../video-editor/videoHistory";
import { useEditorStore } from "../screenshot-editor/store";
import { useHistoryStore, type HistoryEntry } from "../screenshot-editor/history/history";
import ScreenshotHistory from "./ScreenshotHistory.vue";

let wrapper: VueWrapper | undefined;

const shot = (id: string, timestamp: number): HistoryEntry => ({
  id,
  data: new Blob([`png-${id}`], { type: "image/png" }),
  timestamp,
});

const recording = (id: string, timestamp: number, duration: number): VideoHistoryEntry => ({
  id,
  videoPath: `/videos/recording_${id}.mp4`,
  audioSystemPath: "",
  audioMicPath: "",
  trackingPath: "",
  thumbnail: new Blob(["jpeg"], { type: "image/jpeg" }),
  timestamp,
  fps: 60,
  duration,
  width: 1920,
  height: 1080,
});

// The panel is shown once the stored list has been read, so that its arrival replaces no URLs.
async function mountPanel(shots: HistoryEntry[] = [], videos: VideoHistoryEntry[] = []) {
  const pinia = createPinia();
  setActivePinia(pinia);
  const history = useHistoryStore();
  const videoHistory = useVideoHistoryStore();
  await vi.waitFor(() => expect(history.loaded).toBe(true));
  history.history = shots;
  videoHistory.videoHistory = videos;
  videoHistory.blobUrls = Object.fromEntries(videos.map((v) => [v.id, `blob:video-${v.id}`]));
  wrapper = mount(ScreenshotHistory, {
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
  return { panel: wrapper, history, videoHistory };
}

const tiles = () => wrapper!.findAll("[data-lq-history-item]");
const tileOf = (type: string, index = 0) =>
  wrapper!.findAll(`[data-lq-history-type='${type}']`)[index]!;

beforeEach(async () => {
  await clear();
  i18n.global.locale.value = "en";
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
});

describe("history panel", () => {
  it("starts closed with the empty text, and the tab opens and closes it", async () => {
    const { panel } = await mountPanel();
    const toggle = panel.find("[data-lq-history-toggle]");
    expect(toggle.attributes("aria-label")).toBe("Screenshot History");
    expect(toggle.attributes("aria-expanded")).toBe("false");
    expect(panel.find("aside").attributes("style")).toContain("width: 0px");
    expect(panel.find("[data-lq-history-empty]").text()).toBe("History is empty");

    await toggle.trigger("click");
    expect(toggle.attributes("aria-expanded")).toBe("true");
    expect(panel.find("aside").attributes("style")).toContain("width: 160px");
    await toggle.trigger("click");
    expect(panel.find("aside").attributes("style")).toContain("width: 0px");
  });

  it("merges screenshots and recordings newest first, a recording with its picture and length", async () => {
    await mountPanel([shot("after", 300), shot("before", 100)], [recording("rec", 200, 125.7)]);
    expect(tiles().map((t) => t.attributes("data-lq-history-type"))).toEqual([
      "screenshot",
      "video",
      "screenshot",
    ]);
    expect(wrapper!.find("[data-lq-history-empty]").exists()).toBe(false);
    const video = tileOf("video");
    expect(video.find("[data-lq-history-duration]").text()).toBe("2:05");
    expect(video.find("img").attributes("src")).toBe("blob:video-rec");
    expect(tileOf("screenshot").find("img").attributes("src")).toMatch(/^blob:/);
    expect(tileOf("screenshot").find("[data-lq-history-duration]").exists()).toBe(false);
    const buttons = tileOf("screenshot").findAll("button");
    expect(buttons.map((b) => b.attributes("aria-label"))).toEqual(["Load into editor", "Delete"]);
  });

  it("loads a screenshot into the editor from a new URL it leaves to the editor", async () => {
    const { history } = await mountPanel([shot("a", 1)]);
    const editor = useEditorStore();
    const setImage = vi.spyOn(editor, "setImage").mockImplementation(() => {});
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const thumbnail = tileOf("screenshot").find("img").attributes("src");

    await tileOf("screenshot").find("[data-lq-history-load]").trigger("click");

    expect(setImage).toHaveBeenCalledTimes(1);
    const [url, blob] = setImage.mock.calls[0]!;
    expect(url).toMatch(/^blob:/);
    expect(url).not.toBe(thumbnail);
    expect(blob).toBe(history.history[0]!.data);
    expect(history.history).toHaveLength(1);
    wrapper!.unmount();
    wrapper = undefined;
    expect(revoke).toHaveBeenCalledWith(thumbnail);
    expect(revoke).not.toHaveBeenCalledWith(url);
  });

  it("says so on a tile whose picture does not decode, and loads nothing from it", async () => {
    await mountPanel([shot("good", 2), shot("bad", 1)]);
    const setImage = vi.spyOn(useEditorStore(), "setImage").mockImplementation(() => {});
    await tileOf("screenshot", 1).find("img").trigger("error");

    const bad = tileOf("screenshot", 1);
    expect(bad.find("img").exists()).toBe(false);
    expect(bad.find("[data-lq-history-broken]").text()).toBe("Picture unavailable");
    expect(tileOf("screenshot", 0).find("[data-lq-history-broken]").exists()).toBe(false);
    await bad.find("[data-lq-history-load]").trigger("click");
    expect(setImage).not.toHaveBeenCalled();
    expect(useNotificationStore().notifications).toMatchObject([
      { message: "This screenshot can no longer be read.", type: "error" },
    ]);
    await tileOf("screenshot", 0).find("[data-lq-history-load]").trigger("click");
    expect(setImage).toHaveBeenCalledTimes(1);
  });

  it("deletes a screenshot and says so", async () => {
    const { history } = await mountPanel([shot("a", 2), shot("b", 1)]);
    await tileOf("screenshot").find("[data-lq-history-delete]").trigger("click");
    expect(history.history.map((e) => e.id)).toEqual(["b"]);
    expect(tiles()).toHaveLength(1);
    expect(useNotificationStore().notifications).toMatchObject([
      { message: "Screenshot deleted", type: "success" },
    ]);
  });

  it.each([
    ["[data-lq-history-load]", "loadIntoEditor"],
    ["[data-lq-history-delete]", "removeFromHistory"],
  ] as const)("hands a recording's %s to the video history's %s", async (button, action) => {
    const { videoHistory, history } = await mountPanel([shot("a", 1)], [recording("rec", 2, 10)]);
    const call = vi.spyOn(videoHistory, action).mockResolvedValue();
    const setImage = vi.spyOn(useEditorStore(), "setImage");
    await tileOf("video").find(button).trigger("click");
    expect(call).toHaveBeenCalledWith("rec");
    expect(setImage).not.toHaveBeenCalled();
    expect(history.history).toHaveLength(1);
    expect(useNotificationStore().notifications).toEqual([]);
  });

  it("replaces every thumbnail URL when the list changes and revokes them on unmount", async () => {
    const { history } = await mountPanel([shot("a", 2), shot("b", 1)]);
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const first = tiles().map((t) => t.find("img").attributes("src"));

    history.addToHistory(new Blob(["png-c"], { type: "image/png" }));
    await flushPromises();
    expect(revoke.mock.calls.map(([url]) => url).sort()).toEqual([...first].sort());
    const second = tiles().map((t) => t.find("img").attributes("src")!);
    expect(second).toHaveLength(3);
    for (const url of second) expect(first).not.toContain(url);

    revoke.mockClear();
    wrapper!.unmount();
    wrapper = undefined;
    expect(revoke.mock.calls.map(([url]) => url).sort()).toEqual([...second].sort());
  });
});
