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

/**
 * The preload of the editor's media elements. With "auto" WebKitGTK's player copies each file
 * into a temporary file under /var/tmp as it plays (GStreamer's download buffer, one per
 * element), a mode the engine's own developers turn off where they can as prone to deadlock.
 * With "metadata" the element still shows its first frame, and its play() asks for that mode
 * only once the pipeline runs, when it is no longer taken up; a finished element's pipeline
 * started over would take it up, which is one more reason seekVideo loads such an element.
 */
export const MEDIA_PRELOAD = "metadata";
