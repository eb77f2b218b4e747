import { describe, expect, it } from "vitest";
import { parseBackground, splitTopLevel } from "./canvasBackground";

const W = 200;
const H = 100;

describe("parseBackground", () => {
  it.each<[string, string, number]>([
    ["no direction", "linear-gradient(red, blue)", 135],
    ["an angle", "linear-gradient(45deg, red, blue)", 45],
    ["a negative angle", "linear-gradient(-45deg, red, blue)", -45],
    ["a bare number", "linear-gradient(90, red, blue)", 90],
    ["to left top", "linear-gradient(to left top, red, blue)", 315],
    ["to top left (another word order)", "linear-gradient(to top left, red, blue)", 135],
    ["to right", "linear-gradient(to right, red, blue)", 90],
    ["to bottom", "linear-gradient(to bottom, red, blue)", 180],
  ])("the direction of %s", (_, text, angle) => {
    const fill = parseBackground(text, W, H);
    expect(fill.kind === "linear" && fill.angle).toBe(angle);
    if (fill.kind === "linear") expect(fill.stops.map((s) => s.color)).toEqual(["red", "blue"]);
  });

  it.each<[number, [number, number, number, number]]>([
    // 90 degrees runs left to right across the width.
    [90, [0, 50, 200, 50]],
    // 0 points up: from the bottom edge to the top edge.
    [0, [100, 100, 100, 0]],
    // 135 runs top left to bottom right, its length |W cos a| + |H sin a|.
    [135, [100 - 150 / 2, 50 - 150 / 2, 100 + 150 / 2, 50 + 150 / 2]],
  ])("the gradient line of %s degrees runs through the centre", (angle, ends) => {
    const fill = parseBackground(`linear-gradient(${angle}deg, red, blue)`, W, H);
    if (fill.kind !== "linear") throw new Error("not linear");
    [fill.x0, fill.y0, fill.x1, fill.y1].forEach((v, i) => expect(v).toBeCloseTo(ends[i]!, 9));
  });

  it.each<[string, string, [string, number][]]>([
    [
      "three stops without positions",
      "linear-gradient(90deg, red, lime, blue)",
      [
        ["red", 0],
        ["lime", 0.5],
        ["blue", 1],
      ],
    ],
    [
      "percentages",
      "linear-gradient(90deg, red 10%, blue 75.5%)",
      [
        ["red", 0.1],
        ["blue", 0.755],
      ],
    ],
    [
      "pixels over the line length",
      "linear-gradient(90deg, red 50px, blue 150px)",
      [
        ["red", 0.25],
        ["blue", 0.75],
      ],
    ],
    [
      "150 % and a negative position clamped",
      "linear-gradient(90deg, red -20%, blue 150%)",
      [
        ["red", 0],
        ["blue", 1],
      ],
    ],
    [
      "rgba with its commas inside one stop",
      "linear-gradient(90deg, rgba(0, 0, 0, 0.5) 0%, rgb(255,255,255) 100%)",
      [
        ["rgba(0, 0, 0, 0.5)", 0],
        ["rgb(255,255,255)", 1],
      ],
    ],
    ["a lone stop", "linear-gradient(notacolour)", [["notacolour", 0]]],
    [
      "a line break inside",
      "linear-gradient(90deg,\n red,\n blue)",
      [
        ["red", 0],
        ["blue", 1],
      ],
    ],
  ])("stops: %s", (_, text, stops) => {
    const fill = parseBackground(text, W, H);
    if (fill.kind !== "linear") throw new Error("not linear");
    expect(fill.stops.map((s) => [s.color, s.offset])).toEqual(stops);
  });

  it("a radial gradient: centred, radius max(W, H)/2, every part a stop ('circle' too)", () => {
    expect(parseBackground("radial-gradient(circle, red 50px, blue)", W, H)).toEqual({
      kind: "radial",
      cx: 100,
      cy: 50,
      radius: 100,
      stops: [
        { color: "circle", offset: 0 },
        { color: "red", offset: 0.5 },
        { color: "blue", offset: 1 },
      ],
    });
  });

  it.each(["#ffffff", "transparent", "rgba(1, 2, 3, 0.5)", "linear-gradient(red, blue) extra"])(
    "%s is used unchanged as a colour",
    (text) => {
      expect(parseBackground(text, W, H)).toEqual({ kind: "color", color: text });
    },
  );
});

describe("splitTopLevel", () => {
  it("splits only at commas outside parentheses", () => {
    expect(splitTopLevel("a, f(b, g(c, d)), e")).toEqual(["a", " f(b, g(c, d))", " e"]);
  });
});
