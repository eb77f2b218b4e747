import { describe, expect, it } from "vitest";
import { parseBoundedJson } from "./boundedJson";

const nested = (depth: number) => "[".repeat(depth) + "]".repeat(depth);

describe("parseBoundedJson", () => {
  it.each([
    { name: "100,000 deep", text: nested(100_000), error: "JSON nesting deeper than 64 levels" },
    {
      name: "1,000,000 deep",
      text: nested(1_000_000),
      error: "JSON nesting deeper than 64 levels",
    },
    { name: "objects 65 deep", text: '{"a":'.repeat(65) + "1" + "}".repeat(65), error: "deeper" },
    { name: "over the size", text: `"${"x".repeat(2000)}"`, error: "more than 2000 characters" },
    { name: "not JSON", text: "{not json", error: "JSON" },
    { name: "NaN", text: '{"a": NaN}', error: "JSON" },
  ])("refuses $name with its reason", ({ text, error }) => {
    expect(() => parseBoundedJson(text, text.length > 10_000 ? 10_000_000 : 2000)).toThrow(error);
  });

  it.each([
    { name: "64 deep", text: nested(64) },
    { name: "brackets inside strings", text: `{"a": "${"[{".repeat(100)}", "b": "\\"["}` },
    { name: "1e308", text: "[1e308, -1.7976931348623157e308]" },
  ])("reads $name", ({ text }) => {
    expect(parseBoundedJson(text, 1000)).toEqual(JSON.parse(text));
  });
});
