import { describe, expect, it } from "vitest";
import {
  drawKeyChips,
  keyBarCentre,
  keyChipSizes,
  KEY_BAR_THEMES,
  type ChipSizes,
} from "./cursorAndKeys";
import type { FrameContext } from "./framedVideo";

describe("the key bar's measures", () => {
  it.each<{ size: string; sizes: ChipSizes }>([
    {
      size: "small",
      sizes: { chipHeight: 26, textMargin: 8, gap: 6, barAcross: 16, barUpDown: 10, fontSize: 11 },
    },
    {
      size: "medium",
      sizes: { chipHeight: 32, textMargin: 10, gap: 8, barAcross: 20, barUpDown: 12, fontSize: 14 },
    },
    {
      size: "large",
      sizes: {
        chipHeight: 38,
        textMargin: 12,
        gap: 10,
        barAcross: 24,
        barUpDown: 14,
        fontSize: 17,
      },
    },
    {
      size: "huge",
      sizes: { chipHeight: 32, textMargin: 10, gap: 8, barAcross: 20, barUpDown: 12, fontSize: 14 },
    },
  ])("$size", ({ size, sizes }) => expect(keyChipSizes(size)).toEqual(sizes));

  // A 200 × 56 bar (medium height) on a 1920 × 1080 frame: 96 px in from a side, 108 px from the
  // top or the bottom.
  it.each<{ position: string; centre: { x: number; y: number } }>([
    { position: "bottom-center", centre: { x: 960, y: 1080 - 108 - 28 } },
    { position: "sideways", centre: { x: 960, y: 1080 - 108 - 28 } },
    { position: "top-left", centre: { x: 96 + 100, y: 108 + 28 } },
    { position: "top-right", centre: { x: 1920 - 96 - 100, y: 108 + 28 } },
    { position: "bottom-left", centre: { x: 96 + 100, y: 1080 - 108 - 28 } },
    { position: "bottom-right", centre: { x: 1920 - 96 - 100, y: 1080 - 108 - 28 } },
  ])("$position", ({ position, centre }) =>
    expect(keyBarCentre(position, 1920, 1080, 200, 56)).toEqual(centre),
  );
});

/** A context that keeps the boxes it is asked to round and the fills they get. */
function recordingContext() {
  const boxes: { x: number; y: number; w: number; h: number; fill?: unknown }[] = [];
  const texts: { text: string; x: number; y: number }[] = [];
  let pending: (typeof boxes)[number] | null = null;
  const ctx = {
    canvas: { width: 1920, height: 1080 },
    font: "",
    fillStyle: "" as unknown,
    strokeStyle: "",
    lineWidth: 1,
    textAlign: "",
    textBaseline: "",
    save() {},
    restore() {},
    beginPath() {
      pending = null;
    },
    closePath() {},
    rect() {},
    moveTo(x: number, y: number) {
      pending = { x, y, w: 0, h: 0 };
      boxes.push(pending);
    },
    lineTo(x: number, y: number) {
      if (!pending) return;
      pending.w = Math.max(pending.w, x - pending.x);
      pending.h = Math.max(pending.h, y - pending.y);
    },
    quadraticCurveTo(_cx: number, _cy: number, x: number, y: number) {
      this.lineTo(x, y);
    },
    arcTo(x: number, y: number) {
      this.lineTo(x, y);
    },
    fill() {
      if (pending) pending.fill = ctx.fillStyle;
    },
    stroke() {},
    fillText(text: string, x: number, y: number) {
      texts.push({ text, x, y });
    },
    measureText: (text: string) => ({ width: 9 * text.length }),
    createLinearGradient: () => ({ addColorStop() {} }),
  };
  return { ctx: ctx as unknown as FrameContext, boxes, texts };
}

describe("drawKeyChips", () => {
  it("puts the bar's bottom edge 108 px above the frame's, centred, at medium size", () => {
    const { ctx, boxes } = recordingContext();
    drawKeyChips(ctx, ["Ctrl", "S"], 1920, 1080, {
      color: "light",
      size: "medium",
      position: "bottom-center",
    });
    const bar = boxes[0]!;
    // A rounded box starts 12 px right of its left edge.
    expect(bar.y + bar.h).toBe(1080 - 108);
    expect(bar.x - 12 + (bar.w + 12) / 2).toBe(960);
  });

  it("gives a short label a square chip and a long one its text's width plus margins", () => {
    const { ctx, texts } = recordingContext();
    drawKeyChips(ctx, ["A", "Enter"], 1920, 1080, {
      color: "neon",
      size: "medium",
      position: "top-left",
    });
    // Chips from the bar's left edge + 20: "A" 32 wide (9 < 32 − 20), a gap of 8, then
    // "Enter" 45 + 20 wide.
    const left = Math.round(0.05 * 1920) + 20;
    expect(texts.map((t) => t.x)).toEqual([left + 16, left + 32 + 8 + 65 / 2]);
  });

  it("falls back to the light theme for an unknown colour", () => {
    const { ctx, boxes } = recordingContext();
    drawKeyChips(ctx, ["A"], 640, 360, { color: "neon", size: "medium", position: "x" });
    expect(boxes[0]!.fill).toBe(KEY_BAR_THEMES.light!.fill);
  });
});
