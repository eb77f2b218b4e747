// The overlay layer over a 10 s edit: which overlays it shows and how, text kept as text, and
// the keys of a selected overlay.
import { afterEach, describe, expect, it, vi } from "vitest";
import { mount, type VueWrapper } from "@vue/test-utils";
import { getActivePinia } from "pinia";
import { nextTick } from "vue";
import { i18n } from "../../i18n";
import { openEditor, overlay } from "../testing/editorFixture";
import { defaultWebcamOverlay, type OverlayRecord } from "../model/overlayRecords";
import OverlayLayer from "./OverlayLayer.vue";

vi.mock("../../shell/asset", () => ({
  convertMediaSrc: (path: string) => `http://127.0.0.1:1/media${path}`,
  convertFileSrc: (path: string) => `asset://${path}`,
}));

let wrapper: VueWrapper | undefined;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
});

function mountLayer(overlays: OverlayRecord[], zoom = { scale: 1, offsetX: 0.5, offsetY: 0.5 }) {
  const { editor } = openEditor();
  editor.overlays = overlays;
  wrapper = mount(OverlayLayer, {
    props: { zoom },
    global: { plugins: [getActivePinia()!, i18n] },
    attachTo: document.body,
  });
  return editor;
}

const shownIds = () =>
  wrapper!.findAll("[data-lq-overlay]").map((w) => w.attributes("data-lq-overlay"));
const opacityOf = (id: string) =>
  Number((wrapper!.get(`[data-lq-overlay="${id}"]`).element as HTMLElement).style.opacity);

describe("OverlayLayer", () => {
  it("shows overlays in their span with their fade; the selected one outside it at 40 %", async () => {
    const editor = mountLayer([overlay("a", 1, 3), overlay("b", 5, 8)]);
    editor.currentTime = 1.15; // half-way through a's 0.3 s fade-in
    await nextTick();
    expect(shownIds()).toEqual(["a"]);
    expect(opacityOf("a")).toBeCloseTo(0.5, 6);
    editor.selectOverlay("b");
    await nextTick();
    expect(shownIds()).toEqual(["a", "b"]);
    expect(opacityOf("b")).toBe(0.4);
    expect(wrapper!.findAll('[data-lq-overlay="b"] [data-lq-handle]')).toHaveLength(4);
  });

  it("draws no webcam overlay without a webcam file, and one in the unzoomed part with it", async () => {
    const info = { duration: 10, width: 1920, height: 1080, fps: 30 };
    const editor = mountLayer([defaultWebcamOverlay(info)], {
      scale: 2,
      offsetX: 0.2,
      offsetY: 0.2,
    });
    await nextTick();
    expect(shownIds()).toEqual([]);
    editor.session = { ...editor.session!, webcamPath: "/v/webcam.mp4" };
    await nextTick();
    const box = wrapper!.get('[data-lq-overlay-type="webcam"]');
    expect(box.element.closest("[data-lq-overlay-inner]")).toBeNull();
    expect(box.find("video").exists()).toBe(true);
    const inner = wrapper!.get("[data-lq-overlay-inner]").element as HTMLElement;
    expect(inner.style.transform).toBe("scale(2)");
  });

  it("shows a text's markup as characters and adds no element", async () => {
    const markup = '<img src=x onerror="window.__lqRan = true">';
    const editor = mountLayer([{ ...overlay("t", 0, 5), type: "text", text: markup }]);
    await nextTick();
    const box = wrapper!.get('[data-lq-overlay="t"]');
    expect(box.text()).toBe(markup);
    expect(box.find("img").exists()).toBe(false);
    editor.updateOverlay("t", { text: "" });
    await nextTick();
    expect(box.text()).toBe("Text");
  });

  it("Delete removes the selected overlay, Ctrl+D copies it, Escape deselects; fields keep their keys", async () => {
    const editor = mountLayer([overlay("a", 0, 5)]);
    const key = (init: KeyboardEventInit, target: EventTarget = window) => {
      const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      return event;
    };
    key({ key: "Delete" });
    expect(editor.overlays).toHaveLength(1); // nothing selected
    editor.selectOverlay("a");
    expect(key({ key: "d", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(editor.overlays).toHaveLength(2);
    const copy = editor.selectedOverlayId!;
    const field = document.body.appendChild(document.createElement("textarea"));
    key({ key: "Backspace" }, field);
    expect(editor.overlays).toHaveLength(2);
    field.remove();
    expect(key({ key: "Backspace" }).defaultPrevented).toBe(true);
    expect(editor.overlays.map((o) => o.id)).toEqual(["a"]);
    expect(editor.overlays.some((o) => o.id === copy)).toBe(false);
    editor.selectOverlay("a");
    key({ key: "Escape" });
    expect(editor.selectedOverlayId).toBeNull();
  });
});
