// The words of a text recognition worth a box: readable text in a box larger than a speck.
import type { OcrWord as RecognisedWord } from "../../../shell/commands";
import type { BlurRegion, OcrWord } from "../../store";

const MIN_SIDE = 2;

export function recognisedWords(words: RecognisedWord[]): OcrWord[] {
  return words.flatMap(({ text, x, y, width, height }) => {
    const w = width ?? 0;
    const h = height ?? 0;
    if (!text.trim() || w <= MIN_SIDE || h <= MIN_SIDE) return [];
    return [{ text, x: x ?? 0, y: y ?? 0, w, h }];
  });
}

// Edges count: a word a region only touches may still be read from its pixelated rim.
const touches = (word: OcrWord, region: BlurRegion) =>
  word.x <= region.x + region.w &&
  region.x <= word.x + word.w &&
  word.y <= region.y + region.h &&
  region.y <= word.y + word.h;

/** The words no blur region covers or touches, in their order: the others are hidden text. */
export function wordsClearOf<T extends OcrWord>(
  words: readonly T[],
  regions: readonly BlurRegion[],
): T[] {
  return words.filter((word) => !regions.some((region) => touches(word, region)));
}
