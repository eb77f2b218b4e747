// Pan with the middle button, zoom with the wheel about the pointer, reset with a double click.
import { onBeforeUnmount, ref, type Ref } from "vue";
import { useViewportStore } from "./viewport";
import { panTranslate, WheelStepper, zoomSteps, type Point } from "./zoomAtPoint";

const MIDDLE_BUTTON = 1;

export const viewTransform = (scale: number, t: Point) =>
  `scale(${scale}) translate(${t.x}px, ${t.y}px)`;

export interface ViewportGestureOptions {
  /** The store follows a pan at every frame, not only at its end (layers over it read it). */
  liveTranslate?: boolean;
}

export function useViewportGestures(
  container: Ref<HTMLElement | null>,
  options: ViewportGestureOptions = {},
) {
  const viewport = useViewportStore();
  const panning = ref(false);
  const stepper = new WheelStepper();
  let pan: { x: number; y: number; start: Point; to: Point } | null = null;
  let frame = 0;

  function applyPan() {
    frame = 0;
    if (!pan) return;
    if (options.liveTranslate) viewport.setTranslate(pan.to.x, pan.to.y);
    else if (container.value) {
      container.value.style.transform = viewTransform(viewport.scale, pan.to);
    }
  }

  function onMove(e: MouseEvent) {
    if (!pan) return;
    pan.to = panTranslate(pan.start, e.clientX - pan.x, e.clientY - pan.y, viewport.scale);
    if (!frame) frame = requestAnimationFrame(applyPan);
  }

  function stopListening() {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
  }

  function onUp(e: MouseEvent) {
    if (!pan || e.button !== MIDDLE_BUTTON) return;
    const to = panTranslate(pan.start, e.clientX - pan.x, e.clientY - pan.y, viewport.scale);
    pan = null;
    panning.value = false;
    stopListening();
    viewport.setTranslate(to.x, to.y);
  }

  // On X11 the middle button would paste the primary selection or start autoscrolling.
  function onDown(e: MouseEvent) {
    if (e.button !== MIDDLE_BUTTON) return;
    e.preventDefault();
    const start = { ...viewport.translate };
    pan = { x: e.clientX, y: e.clientY, start, to: start };
    panning.value = true;
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  }

  function onAuxClick(e: MouseEvent) {
    if (e.button === MIDDLE_BUTTON) e.preventDefault();
  }

  function onWheel(e: WheelEvent) {
    e.preventDefault();
    const steps = stepper.push(e.deltaY, e.deltaMode);
    if (!steps) return;
    const r = container.value?.getBoundingClientRect();
    const box = r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
    const next = zoomSteps(e.clientX, e.clientY, steps, box, viewport.scale, viewport.translate);
    viewport.setScale(next.scale);
    if (box) viewport.setTranslate(next.translate.x, next.translate.y);
  }

  const onDoubleClick = () => viewport.reset();

  onBeforeUnmount(stopListening);

  return { panning, onDown, onAuxClick, onWheel, onDoubleClick };
}
