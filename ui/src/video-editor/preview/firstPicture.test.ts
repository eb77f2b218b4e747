// The preview's picture of the first frame on the mounted preview: in the video's box until the
// element has a frame, never over an element that has one or over another frame.
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { getActivePinia } from "pinia";
import { i18n } from "../../i18n";
import { useEditorStore } from "../../screenshot-editor/store";
import { openEditor, play } from "../testing/editorFixture";
import type { EditSegment } from "../model/editList";
import VideoEditorCanvas from "./VideoEditorCanvas.vue";

let wrapper: VueWrapper | undefined;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
});

const SRC = "http://127.0.0.1:1/media/a.mp4";
const PICTURE = "blob:first-picture";

async function mountPreview(list: EditSegment[] = [play(0, 10)]) {
  const { editor } = openEditor(list, 10);
  Object.assign(useEditorStore(), { shaderEnabled: false, padding: 40, borderRadius: 16 });
  wrapper = mount(VideoEditorCanvas, {
    global: { plugins: [getActivePinia()!, i18n] },
    attachTo: document.body,
  });
  editor.videoSrc = SRC;
  await flushPromises();
  const video = wrapper.get("[data-lq-preview-video]").element as HTMLVideoElement;
  return { editor, video, picture: () => wrapper!.find("[data-lq-preview-first-picture]") };
}

/** The element as the engine has it: its source and how far it has loaded. */
function loaded(video: HTMLVideoElement, readyState: number): void {
  Object.defineProperty(video, "readyState", { configurable: true, get: () => readyState });
}

describe("the preview's first picture", () => {
  it("covers the video's box, with its corners, until the element's first frame", async () => {
    const { editor, video, picture } = await mountPreview();
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    editor.firstPicture = PICTURE;
    await flushPromises();
    const img = picture().element as HTMLImageElement;
    expect(img.getAttribute("src")).toBe(PICTURE);
    // In the zoom layer beside the element, so the zoom, frame and padding move both alike.
    expect(img.parentElement).toBe(video.parentElement);
    expect(img.style.cssText).toBe(video.style.cssText);
    expect(video.style.borderRadius).not.toBe("");

    loaded(video, 2);
    video.dispatchEvent(new Event("loadeddata"));
    await flushPromises();
    expect(picture().exists()).toBe(false);
    expect(editor.firstPicture).toBeNull();
    expect(revoke).toHaveBeenCalledWith(PICTURE);
  });

  it.each([
    {
      what: "over an element that already has a frame of its source",
      list: [play(0, 10)],
      readyState: 2,
      kept: false,
    },
    {
      what: "over an edit that opens on a later frame",
      list: [play(5, 10)],
      readyState: 0,
      kept: true,
    },
  ])("is not shown $what", async (c) => {
    const { editor, video, picture } = await mountPreview(c.list);
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    loaded(video, c.readyState);
    editor.firstPicture = PICTURE;
    await flushPromises();
    expect(picture().exists()).toBe(false);
    // A later frame waits for the element, which then lets the picture go.
    expect(editor.firstPicture).toBe(c.kept ? PICTURE : null);
  });
});
