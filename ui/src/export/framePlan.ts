// The frames of an edited export: for each frame of the file, its rendered time (its stamp),
// the output time the edit is drawn at and the source time of the recording's picture. A hold
// repeats its frozen frame, a card the frame under it, and a stretch at speed k moves k / fps
// source seconds per frame.
import {
  cardAtTimeline,
  outputAtRendered,
  renderedLength,
  shownFrame,
  sourceAtTimeline,
  type EditSegment,
} from "../video-editor/model";

/**
 * The picture a card stands over, shown through its fades: the last frame before it in the
 * edit, or, for cards before any picture (an intro), the first frame after them, as the
 * preview shows it. Never a frame of the trimmed-away head.
 */
function picturesUnderCards(list: readonly EditSegment[]): Map<EditSegment, number> {
  const under = new Map<EditSegment, number>();
  let before: number | null = null;
  const waiting: EditSegment[] = [];
  for (const segment of list) {
    const first = shownFrame(segment, "first");
    if (first === null) {
      if (before === null) waiting.push(segment);
      else under.set(segment, before);
      continue;
    }
    for (const card of waiting.splice(0)) under.set(card, first);
    before = shownFrame(segment, "last");
  }
  for (const card of waiting) under.set(card, 0);
  return under;
}

export interface FramePlan {
  count: number;
  fps: number;
  rendered: Float64Array;
  output: Float64Array;
  source: Float64Array;
}

export function planEditedFrames(list: readonly EditSegment[], fps: number): FramePlan {
  const length = renderedLength(list);
  const count = Math.max(1, Math.ceil(length * fps - 1e-9));
  const plan: FramePlan = {
    count,
    fps,
    rendered: new Float64Array(count),
    output: new Float64Array(count),
    source: new Float64Array(count),
  };
  const last = Math.max(0, length - 0.0001);
  const underCards = picturesUnderCards(list);
  for (let i = 0; i < count; i++) {
    const e = Math.min(i / fps, last);
    const t = outputAtRendered(list, e);
    plan.rendered[i] = e;
    plan.output[i] = t;
    const card = cardAtTimeline(list, t)?.seg;
    const source = card ? underCards.get(card)! : sourceAtTimeline(list, t).source;
    plan.source[i] = Math.max(0, source);
  }
  return plan;
}

/** Frame times read back from a container's ticks may come a hair under their slot's time. */
const SLOT_SLACK = 1e-6;

/** Where a decoded frame goes on the constant-rate grid: its slot, after the gap before it. */
export interface GridPlace {
  /** The first slot to fill; those before `slot` repeat the frame before. */
  first: number;
  slot: number;
}

/**
 * The full road's constant-rate grid: a frame's time is floored onto a multiple of 1 / fps, a
 * gap repeats the frame before it and a second frame in a taken slot is dropped. A time stored
 * as 245 / 30 s reads back a hair under 245 / 30, which a bare floor puts one slot early.
 */
export function createRateGrid(fps: number): { place(t: number): GridPlace | null } {
  let last = -1;
  return {
    place(t) {
      const slot = Math.floor(t * fps + SLOT_SLACK);
      if (slot <= last) return null;
      const first = last < 0 ? slot : last + 1;
      last = slot;
      return { first, slot };
    },
  };
}
