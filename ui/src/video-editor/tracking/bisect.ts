/**
 * The index of the first item for which `isPast` holds, in a list where it holds for a tail
 * only (a list sorted by time, asked "later than t?"): one bisection, log2(n) probes.
 */
export function partitionPoint<T>(list: readonly T[], isPast: (item: T) => boolean): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (isPast(list[mid]!)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** How many leading items of a list sorted by `timestamp` lie at or before `t`. */
export const countAtOrBefore = (list: readonly { timestamp: number }[], t: number) =>
  partitionPoint(list, (item) => item.timestamp > t);
