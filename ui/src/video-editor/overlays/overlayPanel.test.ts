import { describe, expect, it } from "vitest";
import { overlay } from "../testing/editorFixture";
import { endFrom, startFrom, startMax } from "./overlayPanel";

const o = overlay("o", 2, 5);

describe("the timing fields", () => {
  it.each<[string, number, number | null]>([
    ["a start inside the span", 3, 3],
    ["a start later than end − 0.2 stops there", 4.9, 4.8],
    ["no start before 0", -1, 0],
    ["a field without a number is ignored", NaN, null],
  ])("%s", (_name, value, expected) => {
    const start = startFrom(o, value);
    if (expected === null) expect(start).toBeNull();
    else expect(start).toBeCloseTo(expected, 9);
  });

  it.each<[string, number, number, number | null]>([
    ["an end inside the edit", 7, 10, 7],
    ["an end before start + 0.2 gives start + 0.2", 1, 10, 2.2],
    ["no end past the edit", 12, 10, 10],
    ["without an edit the overlay's end is the limit", 9, 0, 5],
    ["a field without a number is ignored", NaN, 10, null],
  ])("%s", (_name, value, duration, expected) => {
    const end = endFrom(o, value, duration);
    if (expected === null) expect(end).toBeNull();
    else expect(end).toBeCloseTo(expected, 9);
  });

  it("the start field's maximum has one decimal", () => {
    expect(startMax(overlay("o", 0, 3.37))).toBe("3.1");
  });
});
