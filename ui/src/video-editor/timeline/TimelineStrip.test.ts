// The strip component: its keys on the window and a drag by pointer events, checked on the
// store they change.
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { getActivePinia } from "pinia";
import { i18n } from "../../i18n";
import { fakeFrames } from "../../testing/fakeFrames";
import type { EditSegment } from "../model/editList";
import { hold, openEditor, play } from "../testing/editorFixture";
import { createMotionEngine } from "../motion/motionEngine";
import { editorStoreView } from "../motion/storeView";
import TimelineStrip from "./TimelineStrip.vue";
import type { TimelineView } from "./timelineView";

let wrapper: VueWrapper | undefined;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.restoreAllMocks();
});

/** The strip on a 10 s recording, 1000 px wide at 100 px a second; page x is strip x. */
function mountStrip(list: EditSegment[] = [play(0, 10)]) {
  const { editor } = openEditor(list, 10);
  const motion = createMotionEngine(editorStoreView(editor), fakeFrames().source);
  wrapper = mount(TimelineStrip, {
    props: { motion },
    global: { plugins: [getActivePinia()!, i18n] },
    attachTo: document.body,
  });
  const view = (wrapper.vm as unknown as { view: TimelineView }).view;
  view.setWidth(1000);
  view.pxPerSec.value = 100;
  return { editor, view, canvas: wrapper.get("[data-lq-strip-canvas]").element };
}

const key = (init: KeyboardEventInit, target: EventTarget = window) => {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
};
const pointer = (target: EventTarget, type: string, x: number, init: PointerEventInit = {}) =>
  target.dispatchEvent(
    new PointerEvent(type, { bubbles: true, clientX: x, clientY: 40, button: 0, ...init }),
  );

describe("the strip's keys", () => {
  it("zoom about the playhead, fit, and go home", () => {
    const { editor, view } = mountStrip();
    editor.currentTime = 4;
    view.scrollSec.value = 0;
    expect(key({ key: "=", ctrlKey: true })).toBe(true);
    expect(view.pxPerSec.value).toBe(150);
    // The playhead stayed on its pixel: 400 px from the left.
    expect((4 - view.scrollSec.value) * 150).toBeCloseTo(400, 9);
    expect(key({ key: "-", metaKey: true })).toBe(true);
    expect(view.pxPerSec.value).toBeCloseTo(100, 9);
    view.pxPerSec.value = 300;
    view.scrollSec.value = 5;
    expect(key({ key: "0", ctrlKey: true })).toBe(true);
    expect([view.pxPerSec.value, view.scrollSec.value]).toEqual([100, 0]);
    expect(key({ key: "Home", code: "Home" })).toBe(true);
    expect(editor.currentTime).toBe(0);
  });

  it("leave a field's keys to the field, and Escape clears the selection", () => {
    const { editor } = mountStrip();
    const input = document.createElement("input");
    document.body.append(input);
    editor.setSelectionRange(2, 3);
    editor.currentTime = 4;
    expect(key({ key: "Home", code: "Home" }, input)).toBe(false);
    key({ key: "Escape" }, input);
    expect(editor.currentTime).toBe(4);
    expect(editor.selectionRange).toEqual({ start: 2, end: 3 });
    key({ key: "Escape" });
    expect(editor.selectionRange).toBeNull();
    input.remove();
  });

  it("Delete removes the freeze whose popover a click opened; Escape closes it first", async () => {
    const list = [play(0, 4), hold(4, 2), play(4, 10)];
    const { editor, canvas } = mountStrip(list);
    pointer(canvas, "pointerdown", 500);
    pointer(window, "pointerup", 500);
    await flushPromises();
    expect(document.querySelector("[data-lq-freeze-popover]")?.textContent).toContain(
      "Freeze · 2.0s",
    );
    expect(editor.editList).toEqual(list);
    key({ key: "Escape" });
    await flushPromises();
    expect(document.querySelector("[data-lq-freeze-popover]")).toBeNull();
    pointer(canvas, "pointerdown", 500);
    pointer(window, "pointerup", 500);
    await flushPromises();
    expect(key({ key: "Delete" })).toBe(true);
    expect(editor.editList).toEqual([play(0, 10)]);
    await flushPromises();
    expect(document.querySelector("[data-lq-freeze-popover]")).toBeNull();
  });

  it("Backspace removes the speed region the open speed popover's selection names", () => {
    const { editor, view } = mountStrip([play(0, 2), play(2, 4, { speed: 2 }), play(4, 10)]);
    editor.setSelectionRange(2.02, 3.98);
    expect(key({ key: "Backspace" })).toBe(false);
    view.speedPopover.open = true;
    expect(key({ key: "Backspace" })).toBe(true);
    expect(editor.editList).toEqual([play(0, 10)]);
    expect([view.speedPopover.open, editor.selectionRange]).toEqual([false, null]);
  });
});

describe("a drag on the strip", () => {
  it("trims the head from the press through the moves to the release", async () => {
    const { editor, canvas } = mountStrip();
    pointer(canvas, "pointerdown", 3);
    pointer(window, "pointermove", 150);
    pointer(window, "pointermove", 250);
    expect(editor.editList).toEqual([play(2.5, 10)]);
    pointer(window, "pointerup", 250);
    // Moves after the release are hovers, not drags.
    pointer(window, "pointermove", 600);
    await flushPromises();
    expect(editor.editList).toEqual([play(2.5, 10)]);
    expect(editor.currentTime).toBe(0);
  });
});
