// Dragging an arrow or a blur region on the drawing canvas: a preview at most once per animation
// frame on that canvas, the shape added to the store when the button is let go or the pointer
// leaves the canvas.
import { onBeforeUnmount, type Ref } from "vue";
import { arrowLongEnough, blurFromDrag, toPicture } from "../canvas/canvasGeometry";
import { drawArrow } from "./arrow/drawArrow";
import { useEditorStore } from "../store";
import type { Box, Point } from "../../viewport/zoomAtPoint";

const MIDDLE_BUTTON = 1;

export function useShapeDrag(canvas: Ref<HTMLCanvasElement | null>) {
  const editor = useEditorStore();
  let drag: { tool: "arrow" | "blur"; box: Box; start: Point; end: Point } | null = null;
  let frame = 0;

  function clearPreview() {
    const el = canvas.value;
    el?.getContext("2d")?.clearRect(0, 0, el.width, el.height);
  }

  function drawPreview() {
    frame = 0;
    const el = canvas.value;
    const ctx = el?.getContext("2d");
    if (!el || !ctx || !drag) return;
    ctx.clearRect(0, 0, el.width, el.height);
    const { start, end } = drag;
    if (drag.tool === "blur") {
      ctx.save();
      ctx.fillStyle = "rgba(255, 255, 255, 0.2)";
      ctx.strokeStyle = "rgba(255, 255, 255, 0.8)";
      ctx.lineWidth = 2;
      ctx.fillRect(start.x, start.y, end.x - start.x, end.y - start.y);
      ctx.strokeRect(start.x, start.y, end.x - start.x, end.y - start.y);
      ctx.restore();
    } else {
      drawArrow(ctx, start.x, start.y, end.x, end.y, editor.arrowColor, editor.arrowStrokeWidth);
    }
  }

  const pointAt = (e: MouseEvent, box: Box) =>
    toPicture(e.clientX, e.clientY, box, canvas.value!.width, canvas.value!.height);

  function onDown(e: MouseEvent) {
    editor.selectedStickerId = null;
    const tool = editor.activeTool;
    if (e.button === MIDDLE_BUTTON || (tool !== "arrow" && tool !== "blur") || !canvas.value) {
      return;
    }
    const r = canvas.value.getBoundingClientRect();
    const box = { left: r.left, top: r.top, width: r.width, height: r.height };
    const start = pointAt(e, box);
    drag = { tool, box, start, end: start };
  }

  function onMove(e: MouseEvent) {
    if (!drag) return;
    drag.end = pointAt(e, drag.box);
    if (!frame) frame = requestAnimationFrame(drawPreview);
  }

  // Ends at the last position seen inside the canvas.
  function onEnd() {
    if (!drag) return;
    const { tool, start, end } = drag;
    drag = null;
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    clearPreview();
    if (tool === "blur") {
      const region = blurFromDrag({
        x: start.x,
        y: start.y,
        w: end.x - start.x,
        h: end.y - start.y,
      });
      if (region) editor.addBlur(region);
    } else if (arrowLongEnough(start.x, start.y, end.x, end.y)) {
      editor.addArrow({
        x1: start.x,
        y1: start.y,
        x2: end.x,
        y2: end.y,
        color: editor.arrowColor,
        width: editor.arrowStrokeWidth,
      });
    }
  }

  onBeforeUnmount(() => {
    if (frame) cancelAnimationFrame(frame);
    drag = null;
  });

  return { onDown, onMove, onEnd };
}
