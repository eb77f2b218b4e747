// The frames of an export: for each frame of the file, its rendered time (its stamp), the output
// time the edit is drawn at and the source time of the recording's picture. A hold repeats its
// frozen frame, a card the frame under it, and a stretch at speed k moves k / fps source seconds
// per frame. The unedited recording is one play of its length, which its file decides.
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

/** What the recording's file says of its video track. */
export interface RecordingTrack {
  /** The track's length as the decoder reads it (s); 0 when it cannot say. */
  decoded: number;
  /** When the track's last frame starts (s); null when it has none. */
  lastFrame: number | null;
}

/**
 * The unedited recording as one play of its length, made as an edit is. The decoder's length
 * wins over the probed one when they differ by more than half a frame (`note` says so). The
 * plan ends at the slot of the file's last frame, so that no frame is made up at the end; a
 * file whose frames end more than a frame short of its length is refused (one frame of slack
 * covers a last frame the container rounds away). A time stored as 245 / 30 s reads back a
 * hair under 245 / 30, which a bare floor puts one slot early.
 */
export function planWholeRecording(
  probed: number,
  track: RecordingTrack,
  fps: number,
): { plan: FramePlan; note: string | null } {
  let duration = probed;
  let note: string | null = null;
  if (track.decoded > 0 && Math.abs(track.decoded - probed) > 0.5 / fps) {
    note = `[Export] Decoded length ${track.decoded} s differs from the probed ${probed} s`;
    duration = track.decoded;
  }
  if (track.lastFrame === null) throw new Error("Could not decode any video frame");
  const planned = Math.max(1, Math.round(duration * fps));
  const held = Math.max(0, Math.floor(track.lastFrame * fps + SLOT_SLACK)) + 1;
  if (held < planned - 1) {
    throw new Error(`[Export] The recording holds ${held} of the ${planned} frames of its length`);
  }
  const frames = Math.min(planned, held);
  return { plan: planEditedFrames([{ kind: "play", start: 0, end: frames / fps }], fps), note };
}
