/**
 * Lets go of a canvas's pixels: a dropped canvas keeps its backing store until it is collected,
 * and the page's collector may leave the canvases of several closed sessions standing. A canvas
 * of no size holds none.
 */
export function releaseCanvas(canvas: HTMLCanvasElement | null | undefined): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}
