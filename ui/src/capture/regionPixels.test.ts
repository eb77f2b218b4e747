import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { cssToPicture, toImagePixels, type PixelRect } from "./regionPixels";

const rect = (x: number, y: number, width: number, height: number): PixelRect => ({
  x,
  y,
  width,
  height,
});
const size = (width: number, height: number) => ({ width, height });

describe("cssToPicture", () => {
  it.each([
    // A 1920x1080 monitor at 150 %: the view is 1280x720 CSS pixels and shows the picture whole.
    [
      "150 % covering exactly",
      rect(100, 100, 200, 100),
      size(1280, 720),
      size(1920, 1080),
      1.5,
      rect(150, 150, 300, 150),
    ],
    // A wider picture in a square view: cut left and right, 200 CSS pixels of it off each side.
    [
      "cover cuts the sides",
      rect(0, 100, 80, 40),
      size(400, 400),
      size(1000, 500),
      1,
      rect(250, 125, 100, 50),
    ],
    // A taller view: cut top and bottom.
    [
      "cover cuts top and bottom",
      rect(10, 0, 40, 20),
      size(100, 100),
      size(200, 400),
      2,
      rect(20, 100, 80, 40),
    ],
    [
      "a point left of the view stays on the picture",
      rect(-5, 10, 20, 20),
      size(100, 100),
      size(200, 200),
      1,
      rect(0, 20, 40, 40),
    ],
    [
      "no picture size: CSS times the ratio",
      rect(10, 20, 30, 40),
      null,
      null,
      2,
      rect(20, 40, 60, 80),
    ],
    [
      "a picture not loaded yet: CSS times the ratio",
      rect(10, 20, 30, 40),
      size(100, 100),
      size(0, 0),
      1.5,
      rect(15, 30, 45, 60),
    ],
    [
      "a picture not laid out yet: CSS times the ratio",
      rect(10, 20, 30, 40),
      size(0, 0),
      size(100, 100),
      1.5,
      rect(15, 30, 45, 60),
    ],
  ])("%s", (_, css, shown, natural, dpr, expected) => {
    const px = cssToPicture(css, shown, natural, dpr);
    for (const key of ["x", "y", "width", "height"] as const) {
      expect(px[key]).toBeCloseTo(expected[key], 9);
    }
  });
});

describe("toImagePixels", () => {
  let bridge: FakeBridge;
  beforeEach(() => (bridge = installBridge("region_overlay")));
  afterEach(() => bridge.remove());
  const logged = () =>
    bridge.calls
      .filter((c) => c.cmd === "plugin:log|log")
      .map((c) => [c.args.level, c.args.message]);

  it("reads the element's shown and natural sizes and logs the mapping", () => {
    const image = document.createElement("img");
    Object.defineProperties(image, {
      naturalWidth: { value: 1000 },
      naturalHeight: { value: 500 },
    });
    image.getBoundingClientRect = () => new DOMRect(0, 0, 400, 400);
    expect(toImagePixels(rect(0, 100, 80, 40), image, 2)).toEqual(rect(250, 125, 100, 50));
    expect(logged()).toEqual([
      [
        3,
        '[region] css={"x":0,"y":100,"width":80,"height":40} img=1000x500 shown=400x400 dpr=2 -> px={"x":250,"y":125,"width":100,"height":50}',
      ],
    ]);
  });

  it("without an element or a known ratio takes CSS pixels at ratio 1", () => {
    expect(toImagePixels(rect(1, 2, 3, 4), null, undefined)).toEqual(rect(1, 2, 3, 4));
    expect(logged()[0]![1]).toBe(
      '[region] css={"x":1,"y":2,"width":3,"height":4} img=0x0 shown=0x0 dpr=1 -> px={"x":1,"y":2,"width":3,"height":4}',
    );
  });
});
