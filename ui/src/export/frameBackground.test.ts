import { describe, expect, it } from "vitest";
import { parseFrameBackground } from "./frameBackground";

const r1 = (v: number) => Math.round(v * 10) / 10 + 0;

describe("parseFrameBackground", () => {
  // At 1920 × 1080 a CSS gradient line at angle a runs |W cos| + |H sin| long through the
  // middle, so that the corners it points from and to lie on its first and last stops.
  it.each<{ text: string; angle: number; from: [number, number]; to: [number, number] }>([
    {
      text: "linear-gradient(135deg, #667eea 0%, #764ba2 100%)",
      angle: 135,
      from: [210, -210],
      to: [1710, 1290],
    },
    { text: "linear-gradient(to right, red, blue)", angle: 90, from: [0, 540], to: [1920, 540] },
    { text: "linear-gradient(180deg, red, blue)", angle: 180, from: [960, 0], to: [960, 1080] },
    {
      text: "linear-gradient(to left top, red, blue)",
      angle: 315,
      from: [1710, 1290],
      to: [210, -210],
    },
    { text: "linear-gradient(red, blue)", angle: 135, from: [210, -210], to: [1710, 1290] },
  ])("$text", ({ text, angle, from, to }) => {
    const fill = parseFrameBackground(text, 1920, 1080);
    expect(fill.kind).toBe("linear");
    if (fill.kind !== "linear") return;
    expect(fill.angle).toBe(angle);
    expect([r1(fill.x0), r1(fill.y0)]).toEqual(from);
    expect([r1(fill.x1), r1(fill.y1)]).toEqual(to);
  });

  it("keeps an rgba colour whole in its stop and reads the stops' places", () => {
    const fill = parseFrameBackground(
      "linear-gradient(90deg, rgba(0, 0, 0, 0.5) 10%, #fff 150%)",
      1920,
      1080,
    );
    expect(fill.kind === "linear" && fill.stops).toEqual([
      { offset: 0.1, color: "rgba(0, 0, 0, 0.5)" },
      { offset: 1, color: "#fff" },
    ]);
  });

  it.each(["transparent", "#764ba2", "not a colour"])("takes %s as a colour", (text) =>
    expect(parseFrameBackground(text, 1920, 1080)).toEqual({ kind: "color", color: text }),
  );
});
