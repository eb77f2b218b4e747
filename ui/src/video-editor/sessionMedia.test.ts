// What a closed session leaves of its media: every <video> it played (the preview's, a webcam
// box's, a card's background) is emptied, and the canvases it drew on hold no pixels, since the
// engine holds a dropped element's decoder, buffers and backing store for as long as the
// element is not collected.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { getActivePinia } from "pinia";
import { nextTick } from "vue";
import { i18n } from "../i18n";
import { openEditor } from "./testing/editorFixture";
import { useVideoEditorStore } from "./videoEditor";
import { defaultWebcamOverlay } from "./model/overlayRecords";
import OverlayLayer from "./overlays/OverlayLayer.vue";
import CardLayer from "./cards/CardLayer.vue";
import TimelineStrip from "./timeline/TimelineStrip.vue";
import { createMotionEngine } from "./motion/motionEngine";
import { editorStoreView } from "./motion/storeView";
import { fakeFrames } from "../testing/fakeFrames";
import AudioWaveform from "./timeline/audio/AudioWaveform.vue";

// A waveform player that draws as wavesurfer does: canvases of its own under its wrapper,
// which its destroy takes off the page and drops.
const playerCanvases: HTMLCanvasElement[] = [];
vi.mock("wavesurfer.js", () => ({
  default: {
    create: ({ container }: { container: HTMLElement }) => {
      const wrapper = document.createElement("div");
      for (let i = 0; i < 2; ++i) {
        const canvas = document.createElement("canvas");
        canvas.width = 1242;
        canvas.height = 36;
        wrapper.append(canvas);
        playerCanvases.push(canvas);
      }
      container.append(wrapper);
      return {
        on: () => {},
        load: () => Promise.resolve(),
        getWrapper: () => wrapper,
        destroy: () => wrapper.remove(),
        setVolume: () => {},
        pause: () => {},
        isPlaying: () => false,
      };
    },
  },
}));

vi.mock("../shell/asset", () => ({
  convertMediaSrc: (path: string) => `http://127.0.0.1:1/media${path}`,
  convertFileSrc: (path: string) => `asset://${path}`,
}));

const wrappers: VueWrapper[] = [];
let loads: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  loads = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
});

afterEach(() => {
  for (const w of wrappers.splice(0)) w.unmount();
  vi.restoreAllMocks();
});

const mountIn = (
  component: typeof OverlayLayer | typeof CardLayer | typeof TimelineStrip | typeof AudioWaveform,
  props = {},
) => {
  const wrapper = mount(component, {
    props,
    global: { plugins: [getActivePinia()!, i18n] },
    attachTo: document.body,
  });
  wrappers.push(wrapper);
  return wrapper;
};

/** Whether `element` was emptied: no source left, and loaded again after it was taken off. */
const emptied = (element: HTMLMediaElement) =>
  !element.hasAttribute("src") && loads.mock.contexts.includes(element);

describe("closing a session", () => {
  it("empties the preview's element and the webcam box's", async () => {
    const { editor } = openEditor();
    const preview = document.createElement("video");
    preview.src = "http://127.0.0.1:1/media/v/a.mp4";
    editor.setVideoElement(preview);
    editor.session = { ...editor.session!, webcamPath: "/v/webcam.mp4" };
    editor.overlays = [defaultWebcamOverlay(editor.videoInfo!)];
    const layer = mountIn(OverlayLayer, { zoom: { scale: 1, offsetX: 0.5, offsetY: 0.5 } });
    await nextTick();
    const webcam = layer.get("[data-lq-webcam-video]").element as HTMLVideoElement;
    expect(webcam.getAttribute("src")).toBe("http://127.0.0.1:1/media/v/webcam.mp4");

    editor.closeSession();
    await nextTick();
    expect(layer.find("[data-lq-webcam-video]").exists()).toBe(false);
    expect(emptied(webcam)).toBe(true);
    expect(emptied(preview)).toBe(true);
    expect(editor.videoElement).toBeNull();
  });

  it("empties the card layer's background video when the layer goes", async () => {
    openEditor();
    const layer = mountIn(CardLayer);
    const video = layer.get("[data-lq-card-video]").element as HTMLVideoElement;
    video.src = "http://127.0.0.1:1/media/v/card.mp4";
    wrappers.splice(0).forEach((w) => w.unmount());
    expect(emptied(video)).toBe(true);
  });

  it.each([
    ["the card layer's", () => mountIn(CardLayer), "[data-lq-card-layer]"],
    [
      "the strip's",
      () => {
        const motion = createMotionEngine(
          editorStoreView(useVideoEditorStore()),
          fakeFrames().source,
        );
        return mountIn(TimelineStrip, { motion });
      },
      "[data-lq-strip-canvas]",
    ],
  ])("leaves %s canvas without pixels", (_name, mountLayer, selector) => {
    openEditor();
    const canvas = mountLayer().get(selector).element as HTMLCanvasElement;
    canvas.width = 640;
    canvas.height = 360;
    wrappers.splice(0).forEach((w) => w.unmount());
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
  });

  it("leaves a sound row's waveform player's canvases without pixels", () => {
    openEditor();
    playerCanvases.length = 0;
    mountIn(AudioWaveform, { src: "/v/audio_system.wav" });
    expect(playerCanvases).toHaveLength(2);
    wrappers.splice(0).forEach((w) => w.unmount());
    expect(playerCanvases.map((c) => [c.width, c.height])).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });
});
