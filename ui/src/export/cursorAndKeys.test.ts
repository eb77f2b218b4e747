import { describe, expect, it } from "vitest";
import {
  drawKeyChips,
  keyBarCentre,
  keyChipSizes,
  KEY_BAR_THEMES,
  type ChipSizes,
  type KeyChipSettings,
} from "./cursorAndKeys";
import { boundsOf, recordingContext } from "../testing/recordingContext";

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

const chipsOf = (labels: string[], settings: KeyChipSettings, W = 1920, H = 1080) => {
  const recorded = recordingContext();
  drawKeyChips(recorded.ctx, labels, W, H, settings);
  const fills = recorded.of("fill");
  return { bar: fills[0]!, texts: recorded.of("fillText"), fills };
};

describe("drawKeyChips", () => {
  it("puts the bar's bottom edge 108 px above the frame's, centred, at medium size", () => {
    const { bar } = chipsOf(["Ctrl", "S"], {
      color: "light",
      size: "medium",
      position: "bottom-center",
    });
    const box = boundsOf(bar.path);
    expect(box.y + box.h).toBe(1080 - 108);
    expect(box.h).toBe(56);
    expect(box.x + box.w / 2).toBe(960);
  });

  it("gives a short label a square chip and a long one its text's width plus margins", () => {
    const { texts, fills } = chipsOf(["A", "Enter"], {
      color: "light",
      size: "medium",
      position: "top-left",
    });
    // Chip faces are the fills after the bar, each followed by its bottom strip.
    const faces = [fills[1]!, fills[3]!].map((f) => boundsOf(f.path));
    expect(faces.map((f) => f.w)).toEqual([32, 5 * 9 + 20]);
    expect(faces[1]!.x - (faces[0]!.x + faces[0]!.w)).toBe(8);
    expect(faces[0]!.x).toBe(Math.round(0.05 * 1920) + 20);
    // Labels centred in their chips, on the bar's middle.
    expect(texts.map((t) => t.args[1])).toEqual(faces.map((f) => f.x + f.w / 2));
    expect(new Set(texts.map((t) => t.args[2]))).toEqual(
      new Set([boundsOf(fills[0]!.path).y + 28]),
    );
  });

  it("colours the bar and chips by theme, the light one for an unknown colour", () => {
    const themed = (color: string) => {
      const { fills, texts } = chipsOf(["A"], { color, size: "medium", position: "x" }, 640, 360);
      return { bar: fills[0]!.fillStyle, strip: fills[2]!.fillStyle, text: texts[0]!.fillStyle };
    };
    expect(themed("dark")).toEqual({ bar: KEY_BAR_THEMES.dark!.fill, strip: "#000", text: "#eee" });
    expect(themed("neon")).toEqual(themed("light"));
    expect(themed("light").bar).toBe("rgba(0,0,0,0.6)");
  });

  it("writes the labels in bold in the UI's monospace, sized by the table", () => {
    const { texts } = chipsOf(["A"], { color: "light", size: "large", position: "x" });
    expect(texts[0]!.font).toBe('bold 17px "Geist Mono", "Roboto Mono", monospace');
  });
});
