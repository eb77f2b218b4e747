import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises } from "@vue/test-utils";
import type { MonitorInfo } from "../shell/commands";
import type { Monitor } from "../shell/window";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useRegionOverlay } from "./useRegionOverlay";

let bridge: FakeBridge;
let windows: string[];
// What the shell's monitor queries answer; an Error is thrown instead.
let shellMonitors: Monitor[] | Error;
let shellPrimary: Monitor | null | Error;
let createError: string | null;

const shell = (name: string | null, x: number, y: number, width: number, height: number) => ({
  name,
  scaleFactor: 1,
  position: { x, y },
  size: { width, height },
  workArea: { position: { x, y }, size: { width, height } },
});
const info = (name: string, x: number, y: number, width: number, height: number) =>
  ({ id: 7, name, x, y, width, height, is_primary: false }) satisfies MonitorInfo;

const LEFT = shell("HDMI-1", 0, 0, 1920, 1080);
const RIGHT = shell("DP-2", 1920, 0, 1920, 1080);
const SMALL = shell(null, 3840, 0, 1280, 1024);
const PICTURE = new Uint8Array([137, 80, 78, 71, 0, 255]);

const answer = <T>(value: T | Error) => {
  if (value instanceof Error) throw value.message;
  return value;
};

beforeEach(() => {
  windows = ["main", "capture_toolbar"];
  shellMonitors = [LEFT, RIGHT, SMALL];
  shellPrimary = RIGHT;
  createError = null;
  bridge = installBridge("main", {
    "plugin:event|emit": () => null,
    "plugin:window|get_all_windows": () => windows,
    "plugin:window|available_monitors": () => answer(shellMonitors),
    "plugin:window|primary_monitor": () => answer(shellPrimary),
    "plugin:webview|create_webview_window": (args) => {
      if (createError) throw createError;
      windows.push(String((args.options as { label: string }).label));
      return null;
    },
    ...Object.fromEntries(
      ["set_position", "set_size", "show", "hide", "set_focus"].map((c) => [
        `plugin:window|${c}`,
        () => null,
      ]),
    ),
  });
});

afterEach(() => bridge.remove());

// What the overlay flow did, in order: window commands by label, events sent and listened to.
function steps(): string[] {
  const out: string[] = [];
  for (const { cmd, args } of bridge.calls) {
    const [, name] = cmd.split("|");
    if (cmd === "plugin:event|emit") {
      const payload = args.payload === null ? "" : ` ${JSON.stringify(args.payload)}`;
      out.push(`emit ${String(args.event)}${payload}`);
    } else if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") {
      out.push(`${name} ${String(args.event)}`);
    } else if (cmd === "plugin:webview|create_webview_window") {
      out.push(`create ${(args.options as { label: string }).label}`);
    } else if (/^plugin:window\|(set_position|set_size|show|hide|set_focus)$/.test(cmd)) {
      const value = args.value === undefined ? "" : ` ${JSON.stringify(args.value)}`;
      out.push(`${String(args.label)}.${name}${value}`);
    }
  }
  bridge.calls.length = 0;
  return out;
}

const SHOWN_ON_RIGHT = [
  'region_overlay.set_position {"Physical":{"x":1920,"y":0}}',
  'region_overlay.set_size {"Physical":{"width":1920,"height":1080}}',
  "region_overlay.show",
  "region_overlay.set_focus",
];
const FED = ["emit region-overlay-reset", "emit region-overlay-image [137,80,78,71,0,255]"];
const MAIN_BACK = ["main.show", "main.set_focus"];

describe("resolveOverlayMonitor", () => {
  it.each<[string, Monitor[] | Error, Monitor | null | Error, MonitorInfo | undefined, unknown]>([
    [
      "the same name, wherever it is",
      [LEFT, RIGHT, SMALL],
      RIGHT,
      info("HDMI-1", 5, 5, 9, 9),
      LEFT,
    ],
    [
      "another name: the same place and size",
      [LEFT, RIGHT, SMALL],
      LEFT,
      info("Monitor 2", 1920, 0, 1920, 1080),
      RIGHT,
    ],
    [
      "another name and place: the same size",
      [LEFT, RIGHT, SMALL],
      RIGHT,
      info("x", 9, 9, 1280, 1024),
      SMALL,
    ],
    ["nothing alike: the primary", [LEFT, RIGHT, SMALL], RIGHT, info("x", 0, 0, 800, 600), RIGHT],
    ["no monitor asked for: the primary", [LEFT, RIGHT, SMALL], RIGHT, undefined, RIGHT],
    ["no match and no primary: the first", [LEFT, RIGHT], null, info("x", 0, 0, 800, 600), LEFT],
    ["an empty list: the primary", [], SMALL, info("HDMI-1", 0, 0, 1920, 1080), SMALL],
    ["an empty list and no primary", [], null, undefined, null],
    ["the list fails", new Error("no display"), RIGHT, info("DP-2", 0, 0, 1, 1), null],
    ["the primary query fails", [LEFT, RIGHT], new Error("no display"), undefined, null],
  ])("%s", async (_, monitors, primary, monitor, expected) => {
    shellMonitors = monitors;
    shellPrimary = primary;
    expect(await useRegionOverlay().resolveOverlayMonitor(monitor)).toEqual(expected);
  });
});

describe("openRegionOverlay", () => {
  it("first use: listens for the page, creates the window hidden, shows it, and feeds the page once it is ready", async () => {
    const overlay = useRegionOverlay();
    await overlay.openRegionOverlay(info("DP-2", 1920, 0, 1920, 1080), PICTURE);
    const create = bridge.calls.find((c) => c.cmd === "plugin:webview|create_webview_window");
    expect(create?.args.options).toEqual({
      label: "region_overlay",
      url: "index.html?region_overlay=true",
      decorations: false,
      transparent: true,
      alwaysOnTop: true,
      skipTaskbar: true,
      resizable: false,
      shadow: false,
      visible: false,
    });
    expect(steps()).toEqual([
      "listen region-overlay-ready",
      "create region_overlay",
      ...SHOWN_ON_RIGHT,
    ]);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual(FED);
  });

  it.each<[string, Monitor[] | Error, MonitorInfo | undefined, string[]]>([
    [
      "a shell monitor found",
      [LEFT, RIGHT],
      info("Monitor 2", 1920, 0, 1920, 1080),
      SHOWN_ON_RIGHT.slice(0, 2),
    ],
    [
      "shell queries failing: the captured monitor's own rectangle",
      new Error("gone"),
      info("Monitor 2", 100, 50, 1280, 720),
      [
        'region_overlay.set_position {"Physical":{"x":100,"y":50}}',
        'region_overlay.set_size {"Physical":{"width":1280,"height":720}}',
      ],
    ],
    ["shell queries failing and no monitor: left where it is", new Error("gone"), undefined, []],
  ])(
    "an existing window is placed (%s), shown, focused, reset and fed",
    async (_, monitors, monitor, placed) => {
      windows.push("region_overlay");
      shellMonitors = monitors;
      await useRegionOverlay().openRegionOverlay(monitor, PICTURE);
      expect(steps()).toEqual([
        "listen region-overlay-ready",
        ...placed,
        "region_overlay.show",
        "region_overlay.set_focus",
        ...FED,
      ]);
    },
  );

  it("answers every ready word of the page during a capture, with one listener, and none after it ends", async () => {
    const overlay = useRegionOverlay();
    await overlay.openRegionOverlay(undefined, PICTURE);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    steps();
    // The page loaded anew (its web process restarted) while the capture was under way.
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual(FED);

    await overlay.exitRegionMode();
    expect(steps()).toEqual(["region_overlay.hide", ...MAIN_BACK]);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual([]);

    const next = new Uint8Array([1, 2]);
    await overlay.openRegionOverlay(undefined, next);
    expect(steps()).toEqual([
      ...SHOWN_ON_RIGHT,
      "emit region-overlay-reset",
      "emit region-overlay-image [1,2]",
    ]);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual(["emit region-overlay-reset", "emit region-overlay-image [1,2]"]);

    overlay.cleanup();
    await flushPromises();
    expect(steps()).toEqual(["unlisten region-overlay-ready"]);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual([]);
  });

  it("brings the main window back when the overlay window cannot be made, and feeds nothing", async () => {
    createError = "the window system refused";
    vi.spyOn(console, "error").mockImplementation(() => {});
    await useRegionOverlay().openRegionOverlay(undefined, PICTURE);
    expect(steps()).toEqual(["listen region-overlay-ready", "create region_overlay", ...MAIN_BACK]);
    bridge.emit("region-overlay-ready", null);
    await flushPromises();
    expect(steps()).toEqual([]);
  });

  it("fails when the window list cannot be read, so the caller can bring the main window back", async () => {
    bridge.remove();
    bridge = installBridge("main", {
      "plugin:window|get_all_windows": () => {
        throw "core busy";
      },
    });
    await expect(useRegionOverlay().openRegionOverlay(undefined, PICTURE)).rejects.toBe(
      "core busy",
    );
  });
});

describe("exitRegionMode", () => {
  it("brings the main window back even when no overlay window was made", async () => {
    await useRegionOverlay().exitRegionMode();
    expect(steps()).toEqual(MAIN_BACK);
  });
});
