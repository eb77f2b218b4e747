/**
 * A small seeded generator (mulberry32) for property tests: a failing case names its seed, and
 * the same seed gives the same case again.
 */
export interface Random {
  seed: number;
  /** 0 ≤ x < 1. */
  next: () => number;
  /** lo ≤ x < hi. */
  between: (lo: number, hi: number) => number;
  /** A whole number lo ≤ n < hi. */
  int: (lo: number, hi: number) => number;
  pick: <T>(items: readonly T[]) => T;
}

export function seededRandom(seed: number): Random {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (lo: number, hi: number) => lo + (hi - lo) * next();
  const int = (lo: number, hi: number) => Math.floor(between(lo, hi));
  return { seed, next, between, int, pick: (items) => items[int(0, items.length)]! };
}

/** Seeds 1..count, for `it.each`-free loops that report the failing seed. */
export const seeds = (count: number): number[] => Array.from({ length: count }, (_, i) => i + 1);
