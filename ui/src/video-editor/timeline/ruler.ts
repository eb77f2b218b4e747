// The time ruler: whole seconds of the full extent (0 is the recording's start, not the
// trimmed output's), a label at every step that leaves room for its text.
import { scaleOf, type StripAxis } from "./stripAxis";

const STEPS = [1, 2, 5, 10, 15, 30, 60];
const MIN_LABEL_GAP_PX = 50;
/** Ticks this far outside the strip are left out; a label just left of it still shows. */
const MARGIN_PX = 20;
/** Minor ticks only once a second is this wide. */
const MINOR_TICK_SCALE = 10;

/** The first step whose labels stand at least 50 px apart, else a minute. */
export function rulerStep(pxPerSec: number): number {
  return STEPS.find((step) => step * pxPerSec >= MIN_LABEL_GAP_PX) ?? 60;
}

/** "45s" under a minute, else "1:05". */
export function rulerLabel(k: number): string {
  if (k < 60) return `${k}s`;
  return `${Math.floor(k / 60)}:${String(k % 60).padStart(2, "0")}`;
}

export interface RulerTick {
  x: number;
  /** The label's text on a step; null for a minor tick. */
  label: string | null;
}

/** The ticks the strip shows, left to right. */
export function rulerTicks(a: StripAxis): RulerTick[] {
  const s = scaleOf(a);
  const step = rulerStep(s);
  const first = Math.max(0, Math.floor(a.scrollSec));
  const last = Math.min(Math.ceil(a.fullExtent), Math.ceil(a.scrollSec + a.viewW / s));
  const ticks: RulerTick[] = [];
  for (let k = first; k <= last; k++) {
    const x = (k - a.scrollSec) * s;
    if (x < -MARGIN_PX || x > a.viewW + MARGIN_PX) continue;
    if (k % step === 0) ticks.push({ x, label: rulerLabel(k) });
    else if (s > MINOR_TICK_SCALE) ticks.push({ x, label: null });
  }
  return ticks;
}
