import { describe, expect, it } from "vitest";
import type { OverlayRecord } from "../video-editor/model";
import { boundsOf, recordingContext } from "../testing/recordingContext";
import { drawExportOverlays, drawWebcamPip } from "./exportOverlays";

const overlay = (fields: Partial<OverlayRecord>): OverlayRecord => ({
  id: "o",
  type: "rect",
  start: 0,
  end: 10,
  fadeIn: 0,
  fadeOut: 0,
  x: 0.1,
  y: 0.5,
  w: 0.5,
  h: 0,
  color: "#ff3b30",
  strokeWidth: 6,
  filled: false,
  radius: 0,
  ...fields,
});

// 720 px wide, so that a unit is one pixel; twice as wide when zoomed 2x.
const FLAT = { x: 0, y: 0, w: 720, h: 360 };
const ZOOMED = { x: -360, y: -180, w: 1440, h: 720 };

function drawn(overlays: OverlayRecord[], R = FLAT, t = 1) {
  const recorded = recordingContext();
  drawExportOverlays(recorded.ctx, R, t, overlays);
  return recorded;
}

describe("an arrow overlay", () => {
  it.each([
    { what: "flat", R: FLAT, tail: [72, 180], head: [432, 180], lw: 6 },
    {
      what: "zoomed 2x: the line grows with the picture",
      R: ZOOMED,
      tail: [-216, 180],
      head: [504, 180],
      lw: 12,
    },
  ])("$what", ({ R, tail, head, lw }) => {
    const r = drawn([overlay({ type: "arrow" })], R);
    const [line] = r.of("stroke");
    const [triangle] = r.of("fill");
    expect(line!.lineWidth).toBe(lw);
    // The shaft stops 0.6 head lengths short of the head, where the triangle covers it.
    expect(line!.path).toEqual([
      { op: "moveTo", args: tail },
      { op: "lineTo", args: [head[0]! - 0.6 * 4 * lw, head[1]] },
    ]);
    // The triangle's tip on the head, its base one head length (4 line widths) back and
    // two line widths to either side.
    expect(triangle!.path[0]).toEqual({ op: "moveTo", args: head });
    expect(boundsOf(triangle!.path)).toEqual({
      x: head[0]! - 4 * lw,
      y: head[1]! - 2 * lw,
      w: 4 * lw,
      h: 4 * lw,
    });
  });

  it("draws nothing with tail and head within half a pixel", () => {
    expect(drawn([overlay({ type: "arrow", w: 0.0006, h: 0 })]).calls).toEqual([]);
  });
});

describe("a text overlay", () => {
  it("sits its lines 1.25 sizes apart inside a bubble of 0.55 and 0.3 sizes of margin", () => {
    const r = drawn([
      overlay({ type: "text", text: "Hi\nthere", fontSize: 0.1, bubble: "round", x: 0.1, y: 0.2 }),
    ]);
    const [bubble] = r.of("fill");
    expect(bubble!.fillStyle).toBe("#000000");
    // widest "there" is 45 px: 45 + 2 × 0.55 × 36 wide, 2 × 1.25 × 36 + 2 × 0.3 × 36 high.
    const box = boundsOf(bubble!.path);
    expect(box.x).toBeCloseTo(72);
    expect(box.w).toBeCloseTo(84.6);
    expect(box.h).toBeCloseTo(111.6);
    expect(r.of("fillText").map((c) => c.args)).toEqual([
      ["Hi", 72 + 19.8, 72 + 10.8],
      ["there", 72 + 19.8, 72 + 10.8 + 45],
    ]);
    expect(r.of("fillText")[0]!.font).toBe("36px Arial");
  });

  it.each([
    { family: "Trebuchet MS", font: '18px "Trebuchet MS"' },
    { family: "Georgia", font: "18px Georgia" },
  ])("names $family in the font", ({ family, font }) => {
    const r = drawn([overlay({ type: "text", text: "x", fontSize: 0.05, fontFamily: family })]);
    expect(r.of("fillText")[0]!.font).toBe(font);
  });

  it("draws nothing for an empty text, though the preview shows a placeholder", () => {
    expect(drawn([overlay({ type: "text", text: "" })]).calls).toEqual([]);
  });
});

describe("overlays in time", () => {
  it("skips an overlay outside its span and fades one inside its fade", () => {
    const r = drawn(
      [
        overlay({ type: "rect", start: 2, end: 3 }),
        overlay({ type: "rect", start: 0, end: 4, fadeIn: 2, filled: true, h: 0.2 }),
      ],
      FLAT,
      1,
    );
    expect(r.calls.map((c) => [c.op, c.globalAlpha])).toEqual([["fill", 0.5]]);
  });

  it("scales an outline with the unit, never under one pixel", () => {
    const half = { x: 0, y: 0, w: 360, h: 180 };
    const widths = [4, 1].map(
      (strokeWidth) =>
        drawn([overlay({ type: "rect", strokeWidth, h: 0.2 })], half).of("stroke")[0]!.lineWidth,
    );
    expect(widths).toEqual([2, 1]);
  });
});

describe("a webcam picture", () => {
  const picture = { width: 64, height: 48 } as unknown as CanvasImageSource;
  const pip = (fields: Partial<OverlayRecord>) => {
    const recorded = recordingContext();
    drawWebcamPip(
      recorded.ctx,
      FLAT,
      overlay({ type: "webcam", x: 0.5, y: 0.5, w: 0.25, h: 0.25, ...fields }),
      picture,
      1,
    );
    return recorded;
  };

  it("crops the picture's middle to cover its box", () => {
    // 64 × 48 into 180 × 90: scale 2.8125, a 64 × 32 region from 8 px down.
    const [image] = pip({ mirror: false }).of("drawImage");
    expect(image!.args.slice(1)).toEqual([0, 8, 64, 32, 360, 180, 180, 90]);
  });

  it("draws no box smaller than a pixel, and a border only inside a box wider than it", () => {
    expect(pip({ w: 0.001 }).calls).toEqual([]);
    expect(pip({ w: -0.2 }).calls).toEqual([]);
    expect(pip({ w: 0.002, h: 0.004, borderWidth: 40 }).of("stroke")).toEqual([]);
  });
});
