// An edited export's frame plan cut into parts that workers make side by side and the core joins
// by a stream copy. Each part is a run of the plan's frames; a cut is moved to the nearest frame
// that shows a key frame of the recording, so a part's decoder starts where the file can be
// entered and no frame before it is decoded twice.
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

/** Whether frame i is the first to show the key frame at `key` (s): the one before shows less. */
const entersKeyAt = (plan: FramePlan, i: number, keys: readonly number[]) => {
  const before = plan.source[i - 1]!;
  const at = plan.source[i]!;
  return keys.some((key) => before < key - 1e-6 && at >= key - 1e-6 && at - key < 1 / plan.fps);
};

/**
 * The plan's frames in `parts` runs of about equal length. `keys` are the recording's key frame
 * times; a cut moves to the nearest frame entering one within a quarter part's length, and
 * stays where it is when there is none.
 */
export function splitPlan(plan: FramePlan, parts: number, keys: readonly number[]): PlanPart[] {
  const n = Math.max(1, Math.min(parts, plan.count));
  const length = plan.count / n;
  const reach = Math.floor(length / 4);
  const cuts: number[] = [0];
  for (let k = 1; k < n; k++) {
    const aim = Math.round(k * length);
    let cut = aim;
    for (let d = 0; d <= reach; d++) {
      const found = [aim - d, aim + d].find(
        (i) => i > cuts[cuts.length - 1]! && i < plan.count && entersKeyAt(plan, i, keys),
      );
      if (found !== undefined) {
        cut = found;
        break;
      }
    }
    if (cut > cuts[cuts.length - 1]! && cut < plan.count) cuts.push(cut);
  }
  return cuts.map((first, i) => ({ first, count: (cuts[i + 1] ?? plan.count) - first }));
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
