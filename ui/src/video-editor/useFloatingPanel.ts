// A property panel that floats over the page: it starts anchored to the top-left or top-right
// corner and, from its first drag by the title bar on, sits where it was dropped.
import { computed, onBeforeUnmount, ref, type Ref } from "vue";

export function useFloatingPanel(
  panel: Ref<HTMLElement | null>,
  top: number,
  inset: number,
  edge: "left" | "right" = "right",
) {
  const placed = ref<{ left: number; top: number } | null>(null);
  let drag: { x: number; y: number; left: number; top: number } | null = null;

  const style = computed(() =>
    placed.value
      ? { left: `${placed.value.left}px`, top: `${placed.value.top}px` }
      : { top: `${top}px`, [edge]: `${inset}px` },
  );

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
    const at = placed.value ?? { left: box.left, top: box.top };
    placed.value = at;
    drag = { x: event.clientX, y: event.clientY, ...at };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", stop);
  }

  onBeforeUnmount(stop);
  return { style, startDrag };
}
