// The page's reading of JSON it did not write itself this run (stored settings, a server's
// answer): held to a size and a depth before it is parsed, as the core holds every JSON it
// reads, so a hostile or damaged text is refused with a reason instead of stopping the page.

/** Arrays and objects nested deeper are refused: what the page stores nests a few levels. */
export const MAX_JSON_DEPTH = 64;

/** Whether arrays and objects of a JSON text nest deeper than `limit`, found without parsing. */
function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c)
        i++; // the escaped character is never a quote that ends the string
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}

/**
 * The value of `text`, which may hold at most `maxChars` characters and nest `maxDepth` deep;
 * throws an Error naming the bound passed, or the parser's SyntaxError.
 */
export function parseBoundedJson(
  text: string,
  maxChars: number,
  maxDepth = MAX_JSON_DEPTH,
): unknown {
  if (text.length > maxChars) throw new Error(`JSON text of more than ${maxChars} characters`);
  if (nestsDeeperThan(text, maxDepth)) {
    throw new Error(`JSON nesting deeper than ${maxDepth} levels`);
  }
  return JSON.parse(text) as unknown;
}
