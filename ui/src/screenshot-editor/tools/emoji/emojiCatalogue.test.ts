import { describe, expect, it } from "vitest";
import { EMOJI_CATEGORIES } from "./emojiCatalogue";

describe("EMOJI_CATEGORIES", () => {
  it("holds four categories of twenty different emoji", () => {
    expect(EMOJI_CATEGORIES.map((c) => new Set(c).size)).toEqual([20, 20, 20, 20]);
    expect(EMOJI_CATEGORIES.map((c) => c[0])).toEqual(["😀", "👍", "🐶", "🍕"]);
  });

  it("keeps the colour variation selector where the plain character is a text symbol", () => {
    const selected = EMOJI_CATEGORIES.flat().filter((e) => e.endsWith("\uFE0F"));
    expect(selected).toEqual(["✌\uFE0F", "❤\uFE0F", "⚠\uFE0F", "☀\uFE0F", "❄\uFE0F"]);
  });
});
