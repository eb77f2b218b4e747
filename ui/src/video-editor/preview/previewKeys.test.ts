import { describe, expect, it, vi } from "vitest";
import { handlePreviewKey, type PreviewKeyStore } from "./previewKeys";

type State = Pick<
  PreviewKeyStore,
  "currentTime" | "duration" | "fps" | "activePane" | "hasSelectedOverlay"
>;

function store(over: Partial<State> = {}) {
  return {
    currentTime: 3,
    duration: 5.5,
    fps: 0,
    activePane: "preview" as PreviewKeyStore["activePane"],
    hasSelectedOverlay: false,
    ...over,
    togglePlay: vi.fn(),
    pause: vi.fn(),
    seek: vi.fn<(t: number) => void>(),
    nudgeSelectedOverlay: vi.fn<(dx: number, dy: number) => void>(),
  };
}

function press(key: string, init: KeyboardEventInit = {}, target: HTMLElement = document.body) {
  const e = new KeyboardEvent("keydown", {
    key,
    code: key === " " ? "Space" : key,
    cancelable: true,
    ...init,
  });
  Object.defineProperty(e, "target", { value: target });
  return e;
}

function field(tag: "input" | "textarea", type = "text") {
  const el = document.createElement(tag);
  if (el instanceof HTMLInputElement) el.type = type;
  document.body.append(el);
  return el;
}

describe("handlePreviewKey", () => {
  it.each([
    {
      what: "Right: one frame, 1/30 s without a rate",
      key: "ArrowRight",
      init: {},
      to: 3 + 1 / 30,
    },
    { what: "Left at 25 fps", key: "ArrowLeft", init: {}, fps: 25, to: 3 - 0.04 },
    {
      what: "Shift+Right: 5 s, held at the end",
      key: "ArrowRight",
      init: { shiftKey: true },
      to: 5.5,
    },
    { what: "Ctrl+Left: 1 s", key: "ArrowLeft", init: { ctrlKey: true }, to: 2 },
    { what: "Meta+Left: 1 s", key: "ArrowLeft", init: { metaKey: true }, to: 2 },
    {
      what: "Ctrl+Shift+Left: a minute, held at 0",
      key: "ArrowLeft",
      init: { ctrlKey: true, shiftKey: true },
      to: 0,
    },
  ])("$what", ({ key, init, fps = 0, to }) => {
    const s = store({ fps });
    const e = press(key, init);
    expect(handlePreviewKey(e, s)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    expect(s.pause).toHaveBeenCalled();
    expect(s.seek.mock.calls[0]![0]).toBeCloseTo(to, 6);
  });

  it("arrows nudge the selected overlay while the preview is the active pane", () => {
    const s = store({ hasSelectedOverlay: true });
    handlePreviewKey(press("ArrowUp"), s);
    handlePreviewKey(press("ArrowRight", { shiftKey: true }), s);
    expect(s.nudgeSelectedOverlay.mock.calls).toEqual([
      [0, -0.005],
      [0.02, 0],
    ]);
    expect(s.seek).not.toHaveBeenCalled();
    // After a click on the timeline the arrows move the playhead again; Up and Down are left alone.
    const timeline = store({ hasSelectedOverlay: true, activePane: "timeline" });
    expect(handlePreviewKey(press("ArrowUp"), timeline)).toBe(false);
    expect(handlePreviewKey(press("ArrowRight"), timeline)).toBe(true);
    expect(timeline.seek).toHaveBeenCalled();
  });

  it.each([
    { what: "on the page", target: () => document.body, toggles: true },
    { what: "in a text field", target: () => field("input"), toggles: false },
    { what: "in a text area", target: () => field("textarea"), toggles: false },
    { what: "on a slider", target: () => field("input", "range"), toggles: true },
  ])("Space $what toggles playback: $toggles", ({ target, toggles }) => {
    const s = store();
    const e = press(" ", {}, target());
    expect(handlePreviewKey(e, s)).toBe(toggles);
    expect(s.togglePlay).toHaveBeenCalledTimes(toggles ? 1 : 0);
    expect(e.defaultPrevented).toBe(toggles);
  });

  it("Space takes the focus off a button so it is not pressed too", () => {
    const button = document.createElement("button");
    document.body.append(button);
    button.focus();
    handlePreviewKey(press(" ", {}, button), store());
    expect(document.activeElement).not.toBe(button);
  });

  it("arrows in a text field and other keys are left to others", () => {
    const s = store();
    expect(handlePreviewKey(press("ArrowLeft", {}, field("input")), s)).toBe(false);
    expect(handlePreviewKey(press("a"), s)).toBe(false);
    expect(s.seek).not.toHaveBeenCalled();
  });
});
