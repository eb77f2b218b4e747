// The strip's drawing, in layers that change at different rates: the thumbnails change with the
// zoom and scroll, the edit layer (marks, ruler, trims, segments) with the edit, the keyframes
// with their list, and the live parts (the shade after the playhead, playhead, selection) with
// every frame. The renderer keeps the three layers as bitmaps, so that scrubbing costs three
// blits and a few shapes.
import type { CardRecord } from "../model/cardRecords";
import { segmentSpeed } from "../model/editList";
import type { ZoomKeyframe } from "../model/sessionRecords";
import { unknownKind } from "../model/unknownKind";
import { rulerTicks } from "./ruler";
import { cutMarks, drawsSegments, isSpeedRegion, type SegmentSpan } from "./segmentSpans";
import { scaleOf, timeToX, type StripAxis } from "./stripAxis";
import { MARK_LINE_Y, type TrackingMark } from "./trackingMarks";
import { KEYFRAME_Y } from "./hitTest";

export const STRIP_HEIGHT = 80;

/** What is being dragged, for the grips drawn lit. */
export type DragMark =
  | { kind: "trim"; side: "head" | "tail" }
  | { kind: "freeze" | "speed" | "card"; index: number }
  | null;

/** Draws a card into a rectangle; the strip clips to the rectangle around it. */
export type CardPainter = (
  ctx: CanvasRenderingContext2D,
  rect: { x: number; y: number; w: number; h: number },
  card: CardRecord,
) => void;

export interface StripScene {
  axis: StripAxis;
  duration: number;
  currentTime: number;
  spans: readonly SegmentSpan[];
  /** Tile pictures left to right (already cropped and scaled), null while not decoded. */
  tiles: readonly (CanvasImageSource | null)[];
  marks: readonly TrackingMark[];
  selection: { start: number; end: number } | null;
  /** The keyframes drawn: empty while zoom is off. */
  keyframes: readonly ZoomKeyframe[];
  openKeyframeId: string | null;
  drag: DragMark;
  cardById: (id: string) => CardRecord | null;
  paintCard: CardPainter;
}

const FONT_MONO = "10px Roboto Mono, monospace";
const H = STRIP_HEIGHT;

// --- The thumbnail layer

export function drawThumbnailLayer(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  const { viewW } = scene.axis;
  ctx.fillStyle = "rgba(0, 0, 0, 0.6)";
  ctx.fillRect(0, 0, viewW, H);
  const n = scene.tiles.length;
  scene.tiles.forEach((tile, i) => {
    if (tile) ctx.drawImage(tile, (i * viewW) / n, 0, viewW / n, H);
  });
}

// --- The edit layer

function drawMarks(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  if (scene.marks.length === 0 || !(scene.duration > 0)) return;
  const { axis } = scene;
  const visible = (x: number) => x > -4 && x < axis.viewW + 4;
  ctx.beginPath();
  for (const { time, event } of scene.marks) {
    const x = timeToX(axis, time);
    if (event.type !== "click" || !visible(x)) continue;
    ctx.moveTo(x + 3, MARK_LINE_Y);
    ctx.arc(x, MARK_LINE_Y, 3, 0, Math.PI * 2);
  }
  ctx.fillStyle = "rgba(202, 138, 4, 0.95)";
  ctx.fill();
  ctx.strokeStyle = "rgba(255, 255, 255, 0.85)";
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.fillStyle = "#00ccff";
  for (const { time, event } of scene.marks) {
    const x = timeToX(axis, time);
    if (event.type === "key" && visible(x)) ctx.fillRect(x - 2, MARK_LINE_Y - 2, 4, 4);
  }
}

function drawRuler(ctx: CanvasRenderingContext2D, axis: StripAxis): void {
  ctx.font = FONT_MONO;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  for (const tick of rulerTicks(axis)) {
    if (tick.label !== null) {
      ctx.fillStyle = "rgba(255, 255, 255, 0.9)";
      ctx.fillRect(tick.x, 2, 1, 6);
      ctx.fillText(tick.label, tick.x + 3, 12);
    } else {
      ctx.fillStyle = "rgba(255, 255, 255, 0.4)";
      ctx.fillRect(tick.x, 2, 1, 3);
    }
  }
}

function triangle(ctx: CanvasRenderingContext2D, points: [number, number][]): void {
  ctx.beginPath();
  points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
  ctx.closePath();
  ctx.fill();
}

function drawTrims(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  const { axis, spans, drag } = scene;
  const hx = timeToX(axis, 0);
  const tx = timeToX(axis, scene.duration);
  ctx.fillStyle = "rgba(0, 0, 0, 0.55)";
  if (hx > 0.5) ctx.fillRect(0, 0, hx, H);
  if (tx < axis.viewW - 0.5) ctx.fillRect(tx, 0, axis.viewW - tx, H);
  const dragged = (side: "head" | "tail") => drag?.kind === "trim" && drag.side === side;
  if (spans[0]?.segment.kind === "play") {
    ctx.fillStyle = dragged("head") ? "#22c55e" : "#4ade80";
    ctx.fillRect(hx - 2, 0, 4, H);
    triangle(ctx, [
      [hx + 2, 32],
      [hx + 10, 40],
      [hx + 2, 48],
    ]);
  }
  if (spans[spans.length - 1]?.segment.kind === "play") {
    ctx.fillStyle = dragged("tail") ? "#f97316" : "#fb923c";
    ctx.fillRect(tx - 2, 0, 4, H);
    triangle(ctx, [
      [tx - 2, 32],
      [tx - 10, 40],
      [tx - 2, 48],
    ]);
  }
}

function insetStroke(ctx: CanvasRenderingContext2D, x: number, w: number, colour: string): void {
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.5;
  ctx.strokeRect(x + 0.75, 0.75, Math.max(0, w - 1.5), H - 1.5);
}

function centredText(ctx: CanvasRenderingContext2D, text: string, x: number, font: string): void {
  ctx.font = font;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(text, x, H / 2);
}

/** Two decimals at most, trailing zeros dropped: 1.5×. */
export const speedLabel = (speed: number) => `${Number(speed.toFixed(2))}×`;

function drawSpeedRegion(
  ctx: CanvasRenderingContext2D,
  x: number,
  w: number,
  speed: number,
  lit: boolean,
): void {
  const faster = speed > 1;
  const stroke = faster ? "rgba(52, 211, 153, 0.95)" : "rgba(167, 139, 250, 0.95)";
  ctx.fillStyle = faster ? "rgba(52, 211, 153, 0.18)" : "rgba(167, 139, 250, 0.20)";
  ctx.fillRect(x, 0, w, H);
  insetStroke(ctx, x, w, stroke);
  if (w > 22) {
    ctx.fillStyle = "rgba(255, 255, 255, 0.95)";
    centredText(ctx, speedLabel(speed), x + w / 2, FONT_MONO);
  }
  ctx.fillStyle = lit ? "#ffffff" : stroke;
  ctx.fillRect(x, 31, 3, 18);
  ctx.fillRect(x + w - 3, 31, 3, 18);
  if (w > 30) {
    const c = x + w / 2;
    ctx.fillRect(c - 3, 35, 1.5, 10);
    ctx.fillRect(c + 1.5, 35, 1.5, 10);
  }
}

function drawFreeze(ctx: CanvasRenderingContext2D, x: number, w: number, lit: boolean): void {
  ctx.fillStyle = "rgba(56, 189, 248, 0.22)";
  ctx.fillRect(x, 0, w, H);
  ctx.setLineDash([4, 3]);
  insetStroke(ctx, x, w, "rgba(56, 189, 248, 0.9)");
  ctx.setLineDash([]);
  if (w > 16) {
    ctx.fillStyle = "rgba(224, 247, 255, 0.95)";
    centredText(ctx, "❄", x + w / 2, "11px system-ui, sans-serif");
  }
  ctx.fillStyle = lit ? "#e0f7ff" : "rgba(224, 247, 255, 0.95)";
  ctx.fillRect(x + w - 3, 31, 3, 18);
}

function drawCardSegment(
  ctx: CanvasRenderingContext2D,
  scene: StripScene,
  cardId: string,
  x: number,
  w: number,
  lit: boolean,
): void {
  const card = scene.cardById(cardId);
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, 0, w, H);
  ctx.clip();
  if (card) {
    scene.paintCard(ctx, { x, y: 0, w, h: H }, card);
  } else {
    ctx.fillStyle = "rgba(244, 114, 182, 0.20)";
    ctx.fillRect(x, 0, w, H);
  }
  ctx.restore();
  insetStroke(ctx, x, w, "rgba(244, 114, 182, 0.9)");
  ctx.fillStyle = lit ? "#ffe4f1" : "rgba(255, 235, 245, 0.95)";
  ctx.fillRect(x + w - 3, 31, 3, 18);
}

function drawSegments(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  const { axis, spans, drag } = scene;
  const s = scaleOf(axis);
  const lit = (kind: "freeze" | "speed" | "card", index: number) =>
    drag?.kind === kind && drag.index === index;
  for (const { segment, index, start, end } of spans) {
    const x = timeToX(axis, start);
    const w = (end - start) * s;
    if (x > axis.viewW || x + w < 0) continue;
    switch (segment.kind) {
      case "play":
        if (isSpeedRegion(segment))
          drawSpeedRegion(ctx, x, w, segmentSpeed(segment), lit("speed", index));
        break;
      case "hold":
        drawFreeze(ctx, x, w, lit("freeze", index));
        break;
      case "card":
        drawCardSegment(ctx, scene, segment.cardId, x, w, lit("card", index));
        break;
      default:
        unknownKind(segment, "edit segment");
    }
  }
  ctx.fillStyle = "rgba(251, 146, 60, 0.95)";
  for (const t of cutMarks(spans)) {
    const x = timeToX(axis, t);
    ctx.fillRect(x - 1, 0, 2, H);
    triangle(ctx, [
      [x - 4, 0],
      [x + 4, 0],
      [x, 5],
    ]);
  }
}

export function drawEditLayer(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  drawMarks(ctx, scene);
  drawRuler(ctx, scene.axis);
  if (!(scene.duration > 0)) return;
  drawTrims(ctx, scene);
  if (
    drawsSegments(
      scene.spans.map((s) => s.segment),
      scene.duration,
    )
  )
    drawSegments(ctx, scene);
}

// --- The live layer

/** The output after the playhead is darker, over the thumbnails. */
export function drawPlayheadShade(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  if (scene.tiles.length === 0) return;
  const from = timeToX(scene.axis, scene.currentTime);
  const to = timeToX(scene.axis, scene.duration);
  if (!(from < to)) return;
  ctx.fillStyle = "rgba(0, 0, 0, 0.4)";
  ctx.fillRect(from, 0, to - from, H);
}

function drawPlayhead(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  const x = scene.duration > 0 ? timeToX(scene.axis, scene.currentTime) : 0;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(x - 1, 0, 2, H);
  ctx.beginPath();
  ctx.arc(x, 40, 6, 0, Math.PI * 2);
  ctx.fill();
  ctx.strokeStyle = "rgba(0, 0, 0, 0.5)";
  ctx.lineWidth = 1.5;
  ctx.stroke();
}

function drawSelection(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  const range = scene.selection;
  if (!range) return;
  const a = timeToX(scene.axis, range.start);
  const b = timeToX(scene.axis, range.end);
  ctx.fillStyle = "rgba(59, 130, 246, 0.18)";
  ctx.fillRect(a, 0, b - a, H);
  ctx.strokeStyle = "rgba(59, 130, 246, 0.85)";
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(a, 0);
  ctx.lineTo(a, H);
  ctx.moveTo(b, 0);
  ctx.lineTo(b, H);
  ctx.stroke();
}

function diamond(ctx: CanvasRenderingContext2D, x: number, y: number): void {
  const r = 4 * Math.SQRT2;
  ctx.beginPath();
  ctx.moveTo(x, y - r);
  ctx.lineTo(x + r, y);
  ctx.lineTo(x, y + r);
  ctx.lineTo(x - r, y);
  ctx.closePath();
}

/** The zoom keyframes: a band over each one's ramps and hold, a diamond at its time. */
export function drawKeyframeLayer(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  if (scene.keyframes.length === 0 || !(scene.duration > 0)) return;
  const { axis } = scene;
  for (const k of scene.keyframes) {
    const open = k.id === scene.openKeyframeId;
    const from = timeToX(axis, k.time - k.easeIn);
    const to = timeToX(axis, k.time + k.duration + k.easeOut);
    if (to < -12 || from > axis.viewW + 12) continue;
    ctx.fillStyle = open ? "rgba(255, 255, 255, 0.2)" : "rgba(120, 200, 120, 0.12)";
    ctx.fillRect(from, MARK_LINE_Y, to - from, 12);
    ctx.save();
    diamond(ctx, timeToX(axis, k.time), KEYFRAME_Y);
    if (open) {
      ctx.shadowColor = "rgba(255, 255, 255, 0.8)";
      ctx.shadowBlur = 10;
      ctx.fillStyle = ctx.strokeStyle = "#ffffff";
      ctx.lineWidth = 2;
    } else {
      ctx.fillStyle = "rgba(21, 128, 61, 0.95)";
      ctx.strokeStyle = "rgba(255, 255, 255, 0.85)";
      ctx.lineWidth = 1;
    }
    ctx.fill();
    ctx.stroke();
    ctx.restore();
  }
}

/** Between the edit and keyframe layers: the playhead, then the selection. */
export function drawLiveLayer(ctx: CanvasRenderingContext2D, scene: StripScene): void {
  drawPlayhead(ctx, scene);
  drawSelection(ctx, scene);
}
