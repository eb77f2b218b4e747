/**
 * Lets go of what a media element holds: the engine keeps a dropped element's decoder and
 * buffers until the element is collected, which may be never while the page lives. Taking the
 * source off and loading again frees them at once.
 */
export function emptyMedia(element: HTMLMediaElement | null | undefined): void {
  if (!element) return;
  element.pause();
  element.removeAttribute("src");
  element.load();
}
