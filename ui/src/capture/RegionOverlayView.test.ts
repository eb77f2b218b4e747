import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { i18n } from "../i18n";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import RegionOverlayView from "./RegionOverlayView.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

beforeEach(() => {
  window.devicePixelRatio = 1;
  bridge = installBridge("region_overlay", {
    "plugin:event|emit": () => null,
    "plugin:window|hide": () => null,
  });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.restoreAllMocks();
});

// Event traffic and window commands of the page, in order.
function steps(): string[] {
  const out = bridge.calls
    .filter((c) => /^plugin:(event\|(listen|unlisten|emit)|window\|hide)$/.test(c.cmd))
    .map(({ cmd, args }) => {
      const name = cmd.split("|")[1];
      if (name === "hide") return `${String(args.label)}.hide`;
      const payload = args.payload == null ? "" : ` ${JSON.stringify(args.payload)}`;
      return `${name} ${String(args.event)}${payload}`;
    });
  bridge.calls.length = 0;
  return out;
}

async function overlay() {
  wrapper = mount(RegionOverlayView, { attachTo: document.body, global: { plugins: [i18n] } });
  await flushPromises();
  return wrapper;
}

const picture = (view: VueWrapper) => view.find("[data-lq-region-selector] img");

type Point = [number, number];

async function drag(view: VueWrapper, [x0, y0]: Point, [x1, y1]: Point) {
  const root = view.find("[data-lq-region-selector]");
  await root.trigger("mousedown", { clientX: x0, clientY: y0 });
  await root.trigger("mousemove", { clientX: x1, clientY: y1 });
  await root.trigger("mouseup", { clientX: x1, clientY: y1 });
}

describe("RegionOverlayView", () => {
  it("says it is ready only once it listens, and shows nothing before a picture", async () => {
    const view = await overlay();
    expect(steps()).toEqual([
      "listen region-overlay-image",
      "listen region-overlay-reset",
      "emit region-overlay-ready",
    ]);
    expect(view.find("[data-lq-view='region_overlay']").exists()).toBe(true);
    expect(view.find("[data-lq-region-selector]").exists()).toBe(false);
    expect(document.body.style.overflow).toBe("hidden");
  });

  it("shows each picture sent, lets the one it replaces go, and starts clean on every reset", async () => {
    const made = vi.spyOn(URL, "createObjectURL");
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const view = await overlay();
    bridge.emit("region-overlay-reset", null);
    bridge.emit("region-overlay-image", [137, 80, 78, 71]);
    await flushPromises();
    const first = picture(view).attributes("src")!;
    expect(first).toMatch(/^blob:/);
    const blob = made.mock.calls[0]![0] as Blob;
    expect([blob.type, [...new Uint8Array(await blob.arrayBuffer())]]).toEqual([
      "image/png",
      [137, 80, 78, 71],
    ]);
    // A selection too small to confirm stays drawn until the next capture's reset.
    await drag(view, [20, 20], [25, 25]);
    expect(view.find("[data-lq-region-selection]").exists()).toBe(true);

    bridge.emit("region-overlay-reset", null);
    bridge.emit("region-overlay-image", [1, 2, 3]);
    await flushPromises();
    expect(view.find("[data-lq-region-selection]").exists()).toBe(false);
    const second = picture(view).attributes("src")!;
    expect(second).not.toBe(first);
    expect(revoked.mock.calls).toEqual([[first]]);

    view.unmount();
    wrapper = undefined;
    expect(revoked.mock.calls).toEqual([[first], [second]]);
    expect(steps().filter((s) => s.startsWith("unlisten"))).toEqual([
      "unlisten region-overlay-image",
      "unlisten region-overlay-reset",
    ]);
  });

  it.each([
    [
      "a confirmed region goes out with ratio 1",
      (view: VueWrapper) => drag(view, [300, 200], [100, 100]),
      'emit region-overlay-confirm {"x":100,"y":100,"width":200,"height":100,"dpr":1}',
    ],
    [
      "Escape cancels",
      () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })),
      "emit region-overlay-cancel",
    ],
  ])("%s, then the overlay hides its own window", async (_, act, sent) => {
    const view = await overlay();
    bridge.emit("region-overlay-image", [1]);
    await flushPromises();
    steps();
    await act(view);
    await flushPromises();
    expect(steps()).toEqual([sent, "region_overlay.hide"]);
  });
});
