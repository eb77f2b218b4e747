import { describe, expect, it, vi } from "vitest";
import {
  captureContextOf,
  transformCoordinates,
  warnOnceAboutContext,
  type CaptureContext,
} from "./coordinates";

const CONTEXT: CaptureContext = { offsetX: 100, offsetY: 50, width: 1280, height: 720 };

describe("transformCoordinates", () => {
  it.each([
    { x: 740, y: 410, frame: { x: 0.5, y: 0.5 } },
    { x: 100, y: 50, frame: { x: 0, y: 0 } },
    { x: 50, y: 20, frame: { x: 0, y: 0 } },
    { x: 1380, y: 770, frame: { x: 1, y: 1 } },
    { x: 4000, y: -300, frame: { x: 1, y: 0 } },
  ])("maps ($x, $y) inside the capture area to $frame.x, $frame.y", ({ x, y, frame }) => {
    expect(transformCoordinates(x, y, CONTEXT)).toEqual(frame);
  });

  it.each([
    { width: 0, height: 720 },
    { width: 1280, height: -1 },
    { width: Number.NaN, height: 720 },
    { offsetX: Number.POSITIVE_INFINITY },
  ])("pins every point to the centre for an impossible context %o, warning once", (bad) => {
    const warn = vi.fn();
    const onInvalid = warnOnceAboutContext(warn);
    const context = { ...CONTEXT, ...bad };
    expect(transformCoordinates(740, 410, context, onInvalid)).toEqual({ x: 0.5, y: 0.5 });
    expect(transformCoordinates(0, 0, context, onInvalid)).toEqual({ x: 0.5, y: 0.5 });
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]![0]).toBe("[transformCoordinates] Invalid capture context:");
  });
});

describe("captureContextOf", () => {
  it.each([
    {
      what: "the session's capture area",
      session: { captureOffsetX: 100, captureOffsetY: 50, captureWidth: 1280, captureHeight: 720 },
      video: { width: 2560, height: 1440 },
      context: CONTEXT,
    },
    {
      what: "the video's size at the origin without one (a legacy file)",
      session: {},
      video: { width: 2560, height: 1440 },
      context: { offsetX: 0, offsetY: 0, width: 2560, height: 1440 },
    },
    {
      what: "1920 x 1080 without a probed video",
      session: null,
      video: null,
      context: { offsetX: 0, offsetY: 0, width: 1920, height: 1080 },
    },
  ])("takes $what", ({ session, video, context }) => {
    expect(captureContextOf(session, video)).toEqual(context);
  });
});
