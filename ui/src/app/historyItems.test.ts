import { describe, expect, it } from "vitest";
import { formatDuration } from "./historyItems";

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [9.99, "0:09"],
    [59.999, "0:59"],
    [60, "1:00"],
    [125.7, "2:05"],
    [125.9, "2:05"],
    [3600.4, "60:00"],
  ])("%d s reads %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
