import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { tooltip } from "../ui/tooltip";
import { i18n } from "../i18n";
import type { MonitorInfo, WindowInfo } from "../shell/commands";
import type { Monitor } from "../shell/window";
import { accessibleName } from "../testing/accessibleName";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import CaptureBar from "./CaptureBar.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

const monitor = (id: number, name: string, is_primary = false): MonitorInfo => ({
  id,
  name,
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  is_primary,
});
const ONE = [monitor(7, "Only", true)];
const THREE = [monitor(1, "Left"), monitor(2, "", true), monitor(3, "Right")];
const WINDOWS: WindowInfo[] = [
  { id: "0x1", title: "Terminal", app_name: "xterm" },
  { id: "0x2", title: "", app_name: "gimp" },
];
const SCREEN: Monitor = {
  name: "DP-1",
  scaleFactor: 1,
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
};

interface Setup {
  monitors?: MonitorInfo[];
  windows?: () => WindowInfo[];
  primary?: Monitor | null;
  scale?: number;
}

async function summonBar({
  monitors = ONE,
  windows = () => WINDOWS,
  primary = SCREEN,
  scale = 1,
}: Setup = {}) {
  bridge = installBridge("capture_toolbar", {
    get_monitors: () => monitors,
    get_open_windows: () => windows(),
    "plugin:window|primary_monitor": () => primary,
    "plugin:window|scale_factor": () => scale,
    "plugin:window|set_size": () => null,
    "plugin:window|set_position": () => null,
    "plugin:window|show": () => null,
    "plugin:window|set_focus": () => null,
    "plugin:window|hide": () => null,
    "plugin:event|emit": () => null,
  });
  wrapper = mount(CaptureBar, {
    attachTo: document.body,
    global: { plugins: [i18n], directives: { tooltip } },
  });
  await flushPromises();
  await summon();
  bridge.calls.length = 0;
  return wrapper;
}

async function summon() {
  bridge.emit("request-show-capture-bar", null);
  await flushPromises();
}

// What the bar asked of its window and the events it sent, in order.
const actions = () =>
  bridge.calls
    .filter((c) => /^plugin:window\|(set_size|set_position|show|set_focus|hide)$|emit$/.test(c.cmd))
    .map((c) => {
      const name = c.cmd.split("|")[1];
      if (name === "emit") return { emit: c.args.event, payload: c.args.payload };
      return c.args.value === undefined ? name : { [String(name)]: c.args.value };
    });

const groupButtons = (bar: VueWrapper, kind: string) =>
  bar.findAll(`[data-lq-bar-group='${kind}'] button, button[data-lq-bar-group='${kind}']`);

async function press(key: string) {
  window.dispatchEvent(new KeyboardEvent("keydown", { key }));
  await flushPromises();
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.restoreAllMocks();
});

describe("summoned", () => {
  it.each<[string, Monitor, number, { x: number; y: number }]>([
    // A 150 % monitor on X11 keeps the toolkit scale 1: centred in its own pixels.
    [
      "2560 px at 150 % at the origin",
      { ...SCREEN, scaleFactor: 1.5, size: { width: 2560, height: 1440 } },
      1,
      { x: 880, y: 12 },
    ],
    [
      "the same under a toolkit scale of 2",
      { ...SCREEN, scaleFactor: 2, size: { width: 2560, height: 1440 } },
      2,
      { x: 480, y: 24 },
    ],
    [
      "a primary right of another monitor",
      {
        ...SCREEN,
        scaleFactor: 1.5,
        position: { x: 1920, y: 0 },
        size: { width: 2560, height: 1440 },
      },
      1,
      { x: 2800, y: 12 },
    ],
    [
      "a primary below the top of the screen",
      { ...SCREEN, position: { x: 1280, y: 360 }, size: { width: 1366, height: 768 } },
      1,
      { x: 1563, y: 372 },
    ],
  ])("%s: sized, placed in physical pixels, shown and focused", async (_, primary, scale, at) => {
    await summonBar({ primary, scale, monitors: THREE });
    await summon();
    expect(actions()).toEqual([
      { set_size: { Logical: { width: 800, height: 80 } } },
      { set_position: { Physical: at } },
      "show",
      "set_focus",
    ]);
  });

  it("is shown unplaced when no primary monitor is known", async () => {
    await summonBar({ primary: null });
    await summon();
    expect(actions()).toEqual(["show", "set_focus"]);
  });

  it("keeps the lists it had when reading them again fails", async () => {
    let fail = false;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bar = await summonBar({
      windows: () => {
        if (fail) throw "no X connection";
        return WINDOWS;
      },
    });
    fail = true;
    await summon();
    expect(error).toHaveBeenCalledWith("Failed to get open windows:", "no X connection");
    await bar.get("[data-lq-bar-window]").trigger("click");
    expect(bar.findAll("[data-lq-bar-window-entry]")).toHaveLength(2);
  });
});

describe("capture buttons", () => {
  it("with one monitor: one fullscreen and one region button, sent without a monitor", async () => {
    const bar = await summonBar({ monitors: ONE });
    expect(groupButtons(bar, "fullscreen").map((b) => accessibleName(b.element))).toEqual([
      "Fullscreen",
    ]);
    expect(groupButtons(bar, "region").map((b) => accessibleName(b.element))).toEqual(["Region"]);
    await groupButtons(bar, "fullscreen")[0]!.trigger("click");
    await flushPromises();
    expect(actions()).toEqual([
      { emit: "capture-bar-fullscreen", payload: {} },
      { set_size: { Logical: { width: 800, height: 80 } } },
      "hide",
    ]);
  });

  it("with three monitors: buttons 1, 2, 3 in each group, named after their monitor", async () => {
    const bar = await summonBar({ monitors: THREE });
    for (const kind of ["fullscreen", "region"]) {
      const buttons = groupButtons(bar, kind);
      expect(buttons.map((b) => b.text())).toEqual(["1", "2", "3"]);
      const title = kind === "fullscreen" ? "Fullscreen" : "Region";
      expect(buttons.map((b) => accessibleName(b.element))).toEqual([
        `${title}: Left`,
        `${title}: Monitor 2`,
        `${title}: Right`,
      ]);
    }
    await groupButtons(bar, "fullscreen")[1]!.trigger("click");
    await flushPromises();
    await groupButtons(bar, "region")[2]!.trigger("click");
    await flushPromises();
    expect(actions().filter((a) => typeof a === "object" && "emit" in a)).toEqual([
      { emit: "capture-bar-fullscreen", payload: { monitorId: 2 } },
      { emit: "capture-bar-region", payload: { monitor: THREE[2] } },
    ]);
  });
});

describe("window list", () => {
  it("opens taller, lists the windows read at the summons, and sends the one clicked", async () => {
    const bar = await summonBar();
    await bar.get("[data-lq-bar-window]").trigger("click");
    await flushPromises();
    const entries = bar.findAll("[data-lq-bar-window-entry]");
    expect(entries.map((e) => accessibleName(e.element))).toEqual([
      "Terminal, xterm",
      "Untitled, gimp",
    ]);
    await entries[1]!.trigger("click");
    await flushPromises();
    expect(actions()).toEqual([
      { set_size: { Logical: { width: 800, height: 600 } } },
      { emit: "capture-bar-window", payload: { window: WINDOWS[1] } },
      { set_size: { Logical: { width: 800, height: 80 } } },
      "hide",
    ]);
    expect(bar.find("[data-lq-bar-window-list]").exists()).toBe(false);
  });

  it("says so when there are no windows", async () => {
    const bar = await summonBar({ windows: () => [] });
    await bar.get("[data-lq-bar-window]").trigger("click");
    expect(bar.get("[data-lq-bar-window-list]").text()).toBe("No windows found");
  });

  it("Escape closes the open list first, and hides the bar the second time", async () => {
    const bar = await summonBar();
    await bar.get("[data-lq-bar-window]").trigger("click");
    await flushPromises();
    bridge.calls.length = 0;
    await press("Escape");
    expect(bar.find("[data-lq-bar-window-list]").exists()).toBe(false);
    expect(actions()).toEqual([{ set_size: { Logical: { width: 800, height: 80 } } }]);
    await press("Escape");
    expect(actions()).toEqual([
      { set_size: { Logical: { width: 800, height: 80 } } },
      { set_size: { Logical: { width: 800, height: 80 } } },
      "hide",
    ]);
  });

  it("a new summons closes a list left open", async () => {
    const bar = await summonBar();
    await bar.get("[data-lq-bar-window]").trigger("click");
    await summon();
    expect(bar.find("[data-lq-bar-window-list]").exists()).toBe(false);
  });
});

it("the close button hides the bar; logo and background move the window", async () => {
  const bar = await summonBar();
  const pill = bar.get("[data-lq-capture-bar]");
  expect(pill.attributes()).toHaveProperty("data-lq-drag-region");
  expect(pill.get("img[alt='Lumaquill']").element.closest("[data-lq-drag-region]")).not.toBe(
    pill.element,
  );
  expect(pill.findAll("button[data-lq-drag-region]")).toEqual([]);
  await bar.get("[data-lq-bar-close]").trigger("click");
  await flushPromises();
  expect(actions()).toEqual([{ set_size: { Logical: { width: 800, height: 80 } } }, "hide"]);
});
