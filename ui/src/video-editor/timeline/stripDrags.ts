// A press on the strip and the drag that follows it. Every move is computed from the values at
// the press (the store's trim-drag snapshot does the same for the list), and every change goes
// through the store's or the motion engine's operations.
import { segmentLength, sourceAtTimeline, type EditSegment } from "../model/editList";
import type { ZoomKeyframe } from "../model/sessionRecords";
import type { DragMark } from "./drawStrip";
import type { StripTarget } from "./hitTest";
import { segmentSpans } from "./segmentSpans";
import { fullTimeAt, scaleOf, timeUnder, type StripAxis } from "./stripAxis";

/** The editor store's part the strip edits through. */
export interface StripEditor {
  readonly duration: number;
  readonly editList: EditSegment[];
  readonly fullExtentList: EditSegment[];
  seek(t: number): void;
  setSelectionRange(a: number, b: number): void;
  clearSelectionRange(): void;
  readonly selectionRange: { start: number; end: number } | null;
  beginTrimDrag(): void;
  endTrimDrag(): void;
  setHeadTrim(source: number): void;
  setTailTrim(source: number): void;
  setHoldDuration(index: number, seconds: number): void;
  moveHold(index: number, t: number): void;
  reshapeSpeedRegion(index: number, a: number, b: number): void;
  pitchAtOutput(t: number): boolean;
  setCardDuration(id: string, seconds: number): void;
  selectCard(id: string | null): void;
}

/** The motion engine's keyframe operations. */
export interface StripMotion {
  readonly zoomKeyframes: { readonly value: readonly ZoomKeyframe[] };
  readonly zoomEnabled: { readonly value: boolean };
  moveKeyframe(id: string, time: number): void;
  removeKeyframe(id: string): void;
  updateKeyframe(id: string, fields: Partial<Omit<ZoomKeyframe, "id">>): void;
}

export interface DragEnv {
  editor: StripEditor;
  motion: StripMotion;
  axis(): StripAxis;
}

export interface Press {
  /** Strip x of the pointer. */
  x: number;
  shift: boolean;
  /** 0 the main button, 2 the secondary one. */
  button: number;
}

/** What a release leaves to the strip: a popover to open. */
export type DragOutcome =
  | { open: "freeze"; index: number }
  | { open: "keyframe"; id: string }
  | { open: "speed"; index: number; preservePitch: boolean }
  | null;

export interface StripDrag {
  /** The grip drawn lit while this drag runs. */
  readonly mark: DragMark;
  /** The pointer's shape while it runs; null keeps the hover's. */
  readonly cursor: string | null;
  move(x: number): void;
  release(): DragOutcome;
}

export interface PressResult {
  drag: StripDrag | null;
  /** The keyframe popover closes. */
  closeKeyframePopover: boolean;
}

/** Moves shorter than this (px) are still a click. */
const CLICK_SLOP_PX = 3;
const KEYFRAME_CLICK_PX = 4;
/** A Shift-drag shorter than this (s) selects nothing. */
const MIN_RANGE = 0.05;

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

/** A drag whose moves count only once the pointer has gone more than 3 px. */
function slopDrag(
  pressX: number,
  mark: DragMark,
  cursor: string | null,
  onMove: (dx: number) => void,
  onRelease: (travelled: boolean) => DragOutcome,
): StripDrag {
  let travelled = false;
  return {
    mark,
    cursor,
    move(x) {
      const dx = x - pressX;
      if (!travelled && Math.abs(dx) <= CLICK_SLOP_PX) return;
      travelled = true;
      onMove(dx);
    },
    release: () => onRelease(travelled),
  };
}

function trimDrag(env: DragEnv, side: "head" | "tail", pressX: number): StripDrag {
  const { editor } = env;
  const apply = (x: number) => {
    const axis = env.axis();
    const full = fullTimeAt(axis, clamp(x, 0, axis.viewW));
    const source = sourceAtTimeline(editor.fullExtentList, full).source;
    if (side === "head") editor.setHeadTrim(source);
    else editor.setTailTrim(source);
  };
  editor.beginTrimDrag();
  apply(pressX);
  return {
    mark: { kind: "trim", side },
    cursor: null,
    move: apply,
    release() {
      editor.endTrimDrag();
      return null;
    },
  };
}

export function pressStrip(target: StripTarget, press: Press, env: DragEnv): PressResult {
  const { editor, motion } = env;
  const s = scaleOf(env.axis());
  const spans = segmentSpans(editor.editList);
  const result = (drag: StripDrag | null, closeKeyframePopover = false): PressResult => ({
    drag,
    closeKeyframePopover,
  });
  const trimmed = (drag: StripDrag): StripDrag => {
    editor.beginTrimDrag();
    return drag;
  };

  switch (target.kind) {
    case "trim":
      return result(trimDrag(env, target.side, press.x));

    case "freezeEdge": {
      const { index } = target;
      const d0 = segmentLength(spans[index]!.segment);
      return result(
        trimmed({
          mark: { kind: "freeze", index },
          cursor: null,
          move: (x) => editor.setHoldDuration(index, d0 + (x - press.x) / s),
          release: () => (editor.endTrimDrag(), null),
        }),
      );
    }

    case "freezeBody": {
      const { index } = target;
      const o0 = spans[index]!.start;
      return result(
        trimmed(
          slopDrag(
            press.x,
            { kind: "freeze", index },
            null,
            (dx) => editor.moveHold(index, o0 + dx / s),
            (travelled) => {
              editor.endTrimDrag();
              return travelled ? null : { open: "freeze", index };
            },
          ),
        ),
      );
    }

    case "speedEdge":
    case "speedBody": {
      const { index } = target;
      const span = spans[index]!;
      const region = span.segment as Extract<EditSegment, { kind: "play" }>;
      const [a, b] = [region.start, region.end];
      const side = target.kind === "speedEdge" ? target.side : "move";
      const reshape = (d: number) =>
        side === "left"
          ? editor.reshapeSpeedRegion(index, a + d, b)
          : side === "right"
            ? editor.reshapeSpeedRegion(index, a, b + d)
            : editor.reshapeSpeedRegion(index, a + d, b + d);
      return result(
        trimmed(
          slopDrag(
            press.x,
            { kind: "speed", index },
            side === "move" ? "grabbing" : "ew-resize",
            (dx) => reshape(dx / s),
            (travelled) => {
              editor.endTrimDrag();
              if (travelled || side !== "move") return null;
              editor.setSelectionRange(span.start, span.end);
              const preservePitch = editor.pitchAtOutput((span.start + span.end) / 2);
              return { open: "speed", index, preservePitch };
            },
          ),
        ),
      );
    }

    case "cardEdge": {
      const { index, cardId } = target;
      const d0 = segmentLength(spans[index]!.segment);
      return result({
        mark: { kind: "card", index },
        cursor: null,
        move: (x) => editor.setCardDuration(cardId, d0 + (x - press.x) / s),
        release: () => null,
      });
    }

    case "cardBody": {
      const span = spans[target.index]!;
      editor.selectCard(target.cardId);
      editor.seek((span.start + span.end) / 2);
      return result(null);
    }

    case "keyframe": {
      const { id } = target;
      if (press.button === 2) {
        motion.removeKeyframe(id);
        return result(null, true);
      }
      const t0 = motion.zoomKeyframes.value.find((k) => k.id === id)?.time ?? 0;
      let dx = 0;
      return result({
        mark: null,
        cursor: "grabbing",
        move(x) {
          dx = x - press.x;
          motion.moveKeyframe(id, clamp(t0 + dx / s, 0, editor.duration));
        },
        release: () => (Math.abs(dx) <= KEYFRAME_CLICK_PX ? { open: "keyframe", id } : null),
      });
    }

    case "none": {
      const under = (x: number) => timeUnder(env.axis(), x, editor.duration);
      if (press.shift) {
        const anchor = under(press.x);
        editor.setSelectionRange(anchor, anchor);
        return result(
          {
            mark: null,
            cursor: null,
            move: (x) => editor.setSelectionRange(anchor, under(x)),
            release() {
              const range = editor.selectionRange;
              if (!range || range.end - range.start < MIN_RANGE) editor.clearSelectionRange();
              return null;
            },
          },
          true,
        );
      }
      editor.seek(under(press.x));
      return result(
        { mark: null, cursor: null, move: (x) => editor.seek(under(x)), release: () => null },
        true,
      );
    }
  }
}
