// An edited export's frame plan cut into parts that workers make side by side and the core joins
// by a stream copy. Each part is a run of the plan's frames, the runs of about equal work: a
// part's decoder starts at the key frame before its first picture, so a cut between key frames
// costs the pictures decoded twice, and a fast stretch decodes more pictures a frame.
import type { FramePlan } from "./framePlan";

/** Frames [first, first + count) of the plan. */
export interface PlanPart {
  first: number;
  count: number;
}

/** Fewer frames than this are not worth a worker of their own (its start costs about that). */
export const MIN_PART_FRAMES = 45;
/** The most parts an export is cut into: the core joins at most 64. */
export const MOST_PARTS = 16;

/**
 * How many parts: a part for each core but the page's own, none shorter than MIN_PART_FRAMES;
 * `forced`, when given, wins (at least one, at most one per frame).
 */
export function partCount(frames: number, cores: number, forced?: number): number {
  if (forced !== undefined) return Math.max(1, Math.min(Math.floor(forced), frames, MOST_PARTS));
  const byCores = Math.max(1, cores - 1);
  return Math.max(1, Math.min(byCores, Math.floor(frames / MIN_PART_FRAMES), MOST_PARTS));
}

/**
 * What decoding a picture costs beside drawing and encoding a frame, measured on 1080p with a
 * part a core: a picture a frame shows, about a quarter of the frame's time beside the rest of
 * its part's work; one decoded before a part's first frame (from the key frame before it), with
 * the part's thread waiting on it, nearly half.
 */
export const DECODE_SHARE = 0.25;
export const LEAD_IN_SHARE = 0.45;

/** The last of the sorted `keys` at or before `t`; null when none is. */
function keyAtOrBefore(keys: readonly number[], t: number): number | null {
  let lo = 0;
  let hi = keys.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (keys[mid]! <= t + 1e-6) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 ? keys[lo - 1]! : null;
}

/**
 * Pictures decoded to show source time `to` after `from` (null: nothing decoded yet): each
 * picture from the key frame at or before it, or from `from` on when that is nearer. Without
 * known key frames, one picture a frame's step.
 */
function decodedBetween(
  from: number | null,
  to: number,
  keys: readonly number[],
  fps: number,
): number {
  const key = keyAtOrBefore(keys, to);
  if (from === null) return key === null ? 1 : Math.round((to - key) * fps) + 1;
  if (Math.abs(to - from) < 1e-6) return 0;
  const onward = to > from ? Math.round((to - from) * fps) : Infinity;
  // Unknown key frames: a jump back is taken as one picture, as a start is.
  const fromKey = key === null ? (to > from ? Infinity : 1) : Math.round((to - key) * fps) + 1;
  return Math.min(onward, fromKey);
}

/** Each frame's cost after the frame before it in its part (`step`) and opening one (`start`). */
function frameCosts(plan: FramePlan, keys: readonly number[]) {
  const { count, source, fps } = plan;
  const step = new Float64Array(count);
  const start = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    start[i] = 1 + DECODE_SHARE + LEAD_IN_SHARE * (decodedBetween(null, source[i]!, keys, fps) - 1);
    if (i > 0) step[i] = 1 + DECODE_SHARE * decodedBetween(source[i - 1]!, source[i]!, keys, fps);
  }
  return { step, start };
}

/** Each part's work, in frames drawn and encoded (the model `splitPlan` balances). */
export function partCosts(plan: FramePlan, parts: readonly PlanPart[], keys: readonly number[]) {
  const { step, start } = frameCosts(plan, keys);
  return parts.map(({ first, count }) => {
    let cost = start[first]!;
    for (let i = first + 1; i < first + count; i++) cost += step[i]!;
    return cost;
  });
}

/**
 * The plan's frames in at most `parts` runs of about equal work: a frame's drawing and
 * encoding, and the pictures its decoder gets through, a stretch at 2x twice as many, and a part
 * that starts between key frames all those from the key frame before it. `keys` are the
 * recording's key frame times, sorted. Each run's cost is the least the longest can have.
 */
export function splitPlan(plan: FramePlan, parts: number, keys: readonly number[]): PlanPart[] {
  const n = Math.max(1, Math.min(parts, plan.count));
  const { count } = plan;
  const { step, start } = frameCosts(plan, keys);
  // before[i]: the steps of frames 0..i-1, so a run [a, b) costs start[a] + before[b] - before[a + 1].
  const before = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) before[i + 1] = before[i]! + step[i]!;
  const costOf = (a: number, b: number) => start[a]! + before[b]! - before[a + 1]!;
  // The runs a limit allows, each as long as it stays within it: the fewest runs for it.
  const runsWithin = (limit: number): number[] => {
    const cuts = [0];
    let cost = start[0]!;
    for (let i = 1; i < count; i++) {
      if (cost + step[i]! <= limit) {
        cost += step[i]!;
        continue;
      }
      cuts.push(i);
      cost = start[i]!;
      if (cuts.length > n) break;
    }
    return cuts;
  };
  let low = Math.max(...start);
  let high = costOf(0, count);
  for (let round = 0; round < 50 && high - low > 1e-3; round++) {
    const mid = (low + high) / 2;
    if (runsWithin(mid).length <= n) high = mid;
    else low = mid;
  }
  const cuts = runsWithin(high);
  cuts.push(count);
  // The greedy runs end as late as they may, which can put a cut just before a key frame: each
  // cut then moves to where its two runs are most even, the dearer of them the least dear.
  for (let round = 0; round < 8; round++) {
    let moved = false;
    for (let k = 1; k < cuts.length - 1; k++) {
      const [a, c] = [cuts[k - 1]!, cuts[k + 1]!];
      let best = cuts[k]!;
      let bestCost = Math.max(costOf(a, best), costOf(best, c));
      for (let p = a + 1; p < c; p++) {
        const cost = Math.max(costOf(a, p), costOf(p, c));
        if (cost < bestCost - 1e-9) [best, bestCost] = [p, cost];
      }
      if (best !== cuts[k]) [cuts[k], moved] = [best, true];
    }
    if (!moved) break;
  }
  return cuts.slice(0, -1).map((first, i) => ({ first, count: cuts[i + 1]! - first }));
}

/** The part's own plan: its frames, stamped from 0 at its first. */
export function partPlanOf(plan: FramePlan, part: PlanPart): FramePlan {
  const end = part.first + part.count;
  const start = plan.rendered[part.first]!;
  return {
    count: part.count,
    fps: plan.fps,
    rendered: plan.rendered.slice(part.first, end).map((t) => t - start),
    output: plan.output.slice(part.first, end),
    source: plan.source.slice(part.first, end),
  };
}
