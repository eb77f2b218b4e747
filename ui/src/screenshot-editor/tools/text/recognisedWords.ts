// The words of a text recognition worth a box: readable text in a box larger than a speck.
import type { OcrWord as RecognisedWord } from "../../../shell/commands";
import type { OcrWord } from "../../store";

const MIN_SIDE = 2;

export function recognisedWords(words: RecognisedWord[]): OcrWord[] {
  return words.flatMap(({ text, x, y, width, height }) => {
    const w = width ?? 0;
    const h = height ?? 0;
    if (!text.trim() || w <= MIN_SIDE || h <= MIN_SIDE) return [];
    return [{ text, x: x ?? 0, y: y ?? 0, w, h }];
  });
}
