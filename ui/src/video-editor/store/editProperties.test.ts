// Seeded random edits of the store: whatever the order of operations, the list stays
// normalised, everything on the timeline stays on it, and a drag moved back restores all.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  EDIT_EPSILON,
  renderedLength,
  segmentLength,
  segmentSpeed,
  timelineLength,
  type EditSegment,
} from "../model/editList";
import {
  clip,
  openEditor,
  overlay,
  reopen,
  wouldJoin,
  zoomKeyframe,
  type Editor,
} from "../testing/editorFixture";
import { seededRandom, seeds, type Random } from "../../testing/seededRandom";

// Heavy on a loaded machine; the limit only guards against a hang.
const HANG_GUARD_MS = 30_000;

afterEach(() => {
  vi.restoreAllMocks();
});

/** How far a mapping may leave a time past the edge it was moved to. */
const SLACK = 2 * EDIT_EPSILON;

/** The store with a recording of 5..30 s open, overlays, keyframes and clips on it. */
function randomEditor(editor: Editor, rng: Random) {
  const length = rng.between(5, 30);
  reopen(editor, [{ kind: "play", start: 0, end: length }], length);
  const span = () => {
    const start = rng.between(0, length - 0.5);
    return [start, Math.min(length, start + rng.between(0.2, 8))] as const;
  };
  editor.overlays = Array.from({ length: rng.int(0, 6) }, (_, i) => {
    const [start, end] = span();
    const times = Array.from({ length: rng.int(0, 4) }, () => rng.between(start, end));
    return overlay(
      `o${i}`,
      start,
      end,
      times.sort((a, b) => a - b),
    );
  });
  editor.session!.zoomSettings!.keyframes = Array.from({ length: rng.int(0, 5) }, () =>
    zoomKeyframe(rng.between(0, length)),
  ).sort((a, b) => a.time - b.time);
  for (let i = rng.int(0, 4); i > 0; i--) {
    const [start, end] = span();
    editor.addVoClip(clip(`vo_${i}`, start, end - start, rng.pick([0, 0.05])));
  }
  return editor;
}

const indexOf = (editor: Editor, kind: EditSegment["kind"], rng: Random) => {
  const found = editor.editList.flatMap((s, i) => (s.kind === kind ? [i] : []));
  return found.length > 0 ? rng.pick(found) : rng.int(0, editor.editList.length + 1);
};

const cardIdOf = (editor: Editor, rng: Random) =>
  editor.cards.length > 0 ? rng.pick(editor.cards).id : "card_none";

/** One random operation with random arguments, named for the failure message. */
function randomEdit(editor: Editor, rng: Random): string {
  const total = timelineLength(editor.editList);
  const at = () => rng.between(0, total);
  editor.currentTime = at();
  if (rng.next() < 0.8) editor.setSelectionRange(at(), at());
  else editor.clearSelectionRange();
  const ops: [string, () => void][] = [
    ["cutSelection", () => editor.cutSelection()],
    ["freezeAtPlayhead", () => editor.freezeAtPlayhead(rng.between(0.1, 4))],
    ["setRangeSpeed", () => editor.setRangeSpeed(rng.pick([0.5, 1, 1.5, 2]), rng.next() < 0.7)],
    ["setHeadTrim", () => editor.setHeadTrim(rng.between(0, editor.sourceDuration))],
    ["setTailTrim", () => editor.setTailTrim(rng.between(0, editor.sourceDuration + 1))],
    [
      "setHoldDuration",
      () => editor.setHoldDuration(indexOf(editor, "hold", rng), rng.between(0, 5)),
    ],
    ["moveHold", () => editor.moveHold(indexOf(editor, "hold", rng), rng.between(-1, total + 1))],
    ["removeHold", () => editor.removeHold(indexOf(editor, "hold", rng))],
    ["removeSpeedRegion", () => editor.removeSpeedRegion(indexOf(editor, "play", rng))],
    [
      "reshapeSpeedRegion",
      () =>
        editor.reshapeSpeedRegion(
          indexOf(editor, "play", rng),
          rng.between(0, 30),
          rng.between(0, 30),
        ),
    ],
    ["addCardAtPlayhead", () => editor.addCardAtPlayhead(rng.between(0.3, 4))],
    ["addIntro", () => editor.addIntro()],
    ["addOutro", () => editor.addOutro()],
    ["setCardDuration", () => editor.setCardDuration(cardIdOf(editor, rng), rng.between(0, 5))],
    ["deleteCard", () => editor.deleteCard(cardIdOf(editor, rng))],
  ];
  const [name, op] = rng.pick(ops);
  op();
  return name;
}

const MEMBERS: Record<EditSegment["kind"], string[]> = {
  play: ["kind", "start", "end", "speed", "preservePitch"],
  hold: ["kind", "source", "duration"],
  card: ["kind", "cardId", "duration"],
};

/** What breaks an invariant of the store after an edit, as lines; none when all hold. */
function invariantFaults(editor: Editor): string[] {
  const faults: string[] = [];
  const fault = (broken: boolean, what: string) => broken && faults.push(what);
  const list = editor.editList;
  const total = timelineLength(list);
  const inside = (t: number, what: string) =>
    fault(!(t >= -SLACK && t <= total + SLACK), `${what} ${t} outside 0..${total}`);
  for (const [i, segment] of list.entries()) {
    fault(segmentLength(segment) <= EDIT_EPSILON, `segment ${i} empty`);
    fault(wouldJoin(segment, list[i + 1]), `segments ${i} and ${i + 1} would join`);
    // What the core's reader takes: objects with only the members of their kind.
    for (const key of Object.keys(segment)) {
      fault(!MEMBERS[segment.kind].includes(key), `segment ${i} has ${key}`);
    }
    if (segment.kind === "card") fault(!editor.cardById(segment.cardId), `segment ${i} card gone`);
  }
  const sum = list.reduce(
    (s, seg) =>
      s + (seg.kind === "play" ? (seg.end - seg.start) / segmentSpeed(seg) : seg.duration),
    0,
  );
  fault(Math.abs(renderedLength(list) - sum) > 1e-9, "rendered length");
  for (const o of editor.overlays) {
    inside(o.start, `${o.id} start`);
    inside(o.end, `${o.id} end`);
    fault(o.end - o.start < 0.2 - 1e-9, `${o.id} shorter than 0.2 s`);
    for (const k of o.keyframes ?? []) inside(k.time, `${o.id} keyframe`);
  }
  for (const k of editor.session!.zoomSettings!.keyframes) inside(k.time, `zoom ${k.id}`);
  for (const c of editor.voClips) {
    inside(c.start, `${c.id} start`);
    inside(c.start + c.duration, `${c.id} end`);
    fault(c.duration < EDIT_EPSILON, `${c.id} empty`);
    fault(c.crossIn + c.crossOut > c.duration + 1e-9, `${c.id} fades longer than the clip`);
  }
  inside(editor.currentTime, "playhead");
  if (editor.rangeStart !== null) inside(editor.rangeStart, "selection start");
  if (editor.rangeEnd !== null) inside(editor.rangeEnd, "selection end");
  return faults;
}

describe("store edits (seeded)", () => {
  it(
    "keep the list normalised and every record inside the edit, in any order",
    { timeout: HANG_GUARD_MS },
    () => {
      const { editor: store } = openEditor();
      for (const seed of seeds(100)) {
        const rng = seededRandom(seed);
        const editor = randomEditor(store, rng);
        const done: string[] = [];
        for (let step = 0; step < 12; step++) {
          done.push(randomEdit(editor, rng));
          expect(invariantFaults(editor), `seed ${seed} after ${done.join(", ")}`).toEqual([]);
        }
      }
    },
  );

  it(
    "a drag moved back to where it started restores every record",
    { timeout: HANG_GUARD_MS },
    () => {
      let dragged = 0;
      const { editor: store } = openEditor();
      for (const seed of seeds(150)) {
        const rng = seededRandom(seed);
        const editor = randomEditor(store, rng);
        for (let step = rng.int(0, 6); step > 0; step--) randomEdit(editor, rng);
        const list = editor.editList;
        const first = list[0];
        const last = list[list.length - 1];
        const holdAt = list.findIndex((s) => s.kind === "hold" && s.duration >= 0.1);
        // Each drag with the value it started from, when its segment allows the drag at all.
        const drags: [string, (v: number) => void, number, () => number][] = [];
        if (first?.kind === "play" && first.end - first.start >= 0.1) {
          drags.push(["head", editor.setHeadTrim, first.start, () => rng.between(0, first.end)]);
        }
        if (last?.kind === "play" && last.end - last.start >= 0.1) {
          const limit = editor.sourceDuration + 1;
          drags.push(["tail", editor.setTailTrim, last.end, () => rng.between(last.start, limit)]);
        }
        const held = list[holdAt];
        if (held?.kind === "hold") {
          drags.push([
            "hold",
            (d) => editor.setHoldDuration(holdAt, d),
            held.duration,
            () => rng.between(0, 5),
          ]);
        }
        if (drags.length === 0) continue;
        const [name, move, from, somewhere] = rng.pick(drags);
        const state = () =>
          JSON.stringify([
            editor.editList,
            editor.overlays,
            editor.session!.zoomSettings,
            editor.voClips,
            editor.rangeStart,
            editor.rangeEnd,
          ]);
        const before = state();
        editor.beginTrimDrag();
        for (let n = rng.int(1, 5); n > 0; n--) move(somewhere());
        move(from);
        editor.endTrimDrag();
        expect(state(), `seed ${seed}, ${name} drag`).toBe(before);
        dragged++;
      }
      expect(dragged).toBeGreaterThan(100);
    },
  );
});
