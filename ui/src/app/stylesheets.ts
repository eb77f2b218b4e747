/**
 * The built page's stylesheets come with media="print" and data-lq-deferred (see
 * vite.config.ts), so that they load without holding back the first frame: the static shell in
 * index.html carries its own styles. This applies them and resolves once each has loaded or
 * failed; a sheet that cannot load leaves the UI unstyled rather than not shown at all.
 */
export function applyDeferredStylesheets(doc: Document = document): Promise<void> {
  const links = [...doc.querySelectorAll<HTMLLinkElement>("link[data-lq-deferred]")];
  return Promise.all(
    links.map(
      (link) =>
        new Promise<void>((resolve) => {
          link.media = "all";
          if (link.sheet) {
            resolve();
            return;
          }
          link.addEventListener("load", () => resolve(), { once: true });
          link.addEventListener(
            "error",
            () => {
              console.error("Failed to load the stylesheet", link.href);
              resolve();
            },
            { once: true },
          );
        }),
    ),
  ).then(() => undefined);
}

/** The longest wait for a first frame: a page may be hidden or never get one. */
export const FIRST_FRAME_WAIT_MS = 100;

/**
 * Resolves once the page has painted its first frame (a stylesheet applied before it holds
 * that frame back until it has loaded). A hidden page gets no frames, so it goes on at once;
 * and never later than FIRST_FRAME_WAIT_MS.
 */
export function afterFirstFrame(doc: Document = document): Promise<void> {
  if (doc.visibilityState !== "visible") return Promise.resolve();
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, FIRST_FRAME_WAIT_MS);
    // The frame's callbacks run before it is painted; the task after them runs after.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}
