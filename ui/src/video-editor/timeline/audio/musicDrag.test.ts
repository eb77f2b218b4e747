import { describe, expect, it } from "vitest";
import { musicOffsetAt } from "./musicDrag";

describe("the music drag", () => {
  // Pressed at x = 500 with 2 s of offset, 50 px per second.
  it.each([
    ["dragging left takes later music", 400, 4],
    ["dragging right gives it back", 550, 1],
    ["and stops at 0", 900, 0],
    ["no move, no change", 500, 2],
  ])("%s", (_, x, offset) => {
    expect(musicOffsetAt(2, 500, x, 50)).toBe(offset);
  });
});
