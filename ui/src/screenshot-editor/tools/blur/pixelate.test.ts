import { describe, expect, it } from "vitest";
import { scratchSize, type Size } from "./pixelate";

const size = (width: number, height: number): Size => ({ width, height });

describe("the pixelate scratch surface's size", () => {
  it.each<[string, Size | null, Size, Size]>([
    ["first use, small request", null, size(3, 2), size(64, 64)],
    ["first use, wide request", null, size(100, 5), size(100, 64)],
    ["fits: kept", size(64, 64), size(64, 30), size(64, 64)],
    [
      "too narrow: grows by half in both directions, never below the current",
      size(64, 64),
      size(101, 10),
      size(152, 64),
    ],
    ["too tall", size(64, 64), size(10, 80), size(64, 120)],
    [
      "more than three times too large in both: shrinks",
      size(600, 600),
      size(10, 20),
      size(15, 30),
    ],
    ["three times exactly: kept", size(60, 60), size(20, 20), size(60, 60)],
    ["too large in one direction only: kept", size(600, 600), size(10, 300), size(600, 600)],
  ])("%s", (_, current, need, expected) => {
    expect(scratchSize(current, need)).toEqual(expected);
  });
});
