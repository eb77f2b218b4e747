// A property panel that floats over the preview: it starts anchored to the preview's top-left or
// top-right corner and, from its first drag by the title bar on, sits where it was dropped. It
// stays inside the preview and scrolls when taller, so it never covers the timeline's controls.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from "vue";

interface Region {
  left: number;
  top: number;
  right: number;
  bottom: number;
  pageWidth: number;
}

/** Room the title bar keeps inside the preview while the panel is dragged. */
const KEPT_IN_VIEW = 40;

export function useFloatingPanel(
  panel: Ref<HTMLElement | null>,
  inset: number,
  edge: "left" | "right" = "right",
  preview: () => HTMLElement | null = () => document.querySelector("[data-lq-video-preview]"),
) {
  const placed = ref<{ left: number; top: number } | null>(null);
  const region = ref<Region | null>(null);
  let drag: { x: number; y: number; left: number; top: number } | null = null;

  function measure(): void {
    const el = preview();
    if (!el) return;
    const r = el.getBoundingClientRect();
    region.value = {
      left: r.left,
      top: r.top,
      right: r.right,
      bottom: r.bottom,
      pageWidth: document.documentElement.clientWidth,
    };
  }

  const style = computed(() => {
    const r = region.value;
    if (!r) return { top: `${inset}px`, [edge]: `${inset}px`, maxHeight: "0px" };
    const top = placed.value
      ? Math.min(Math.max(placed.value.top, r.top), r.bottom - KEPT_IN_VIEW)
      : r.top + inset;
    const maxHeight = `${Math.max(0, r.bottom - top - inset)}px`;
    if (placed.value) {
      const width = panel.value?.offsetWidth ?? 0;
      const left = Math.min(
        Math.max(placed.value.left, r.left - width + KEPT_IN_VIEW),
        r.right - KEPT_IN_VIEW,
      );
      return { left: `${left}px`, top: `${top}px`, maxHeight };
    }
    const side = edge === "left" ? r.left + inset : r.pageWidth - r.right + inset;
    return { top: `${top}px`, [edge]: `${side}px`, maxHeight };
  });

  function onMove(event: MouseEvent): void {
    if (!drag) return;
    placed.value = {
      left: drag.left + event.clientX - drag.x,
      top: drag.top + event.clientY - drag.y,
    };
  }

  function stop(): void {
    drag = null;
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", stop);
  }

  /** On the title bar's mouse-down (primary button only); computed from the press. */
  function startDrag(event: MouseEvent): void {
    if (event.button !== 0 || !panel.value) return;
    const box = panel.value.getBoundingClientRect();
    const at = { left: box.left, top: box.top };
    placed.value = at;
    drag = { x: event.clientX, y: event.clientY, ...at };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", stop);
  }

  // The preview changes size with the window, the history panel and the timeline's rows.
  let observer: ResizeObserver | null = null;
  onMounted(() => {
    measure();
    const el = preview();
    if (el && typeof ResizeObserver !== "undefined") {
      observer = new ResizeObserver(measure);
      observer.observe(el);
    }
    window.addEventListener("resize", measure);
  });

  onBeforeUnmount(() => {
    stop();
    observer?.disconnect();
    window.removeEventListener("resize", measure);
  });
  return { style, startDrag };
}
