import { LOGO_DATA_URL } from "../ui/logo";

/** The UI's face and the weights its views use when the main window starts. */
export const START_FONT_FAMILY = '"Geist Mono"';
export const START_FONT_WEIGHTS = [400, 500, 600, 700] as const;
/** The longest wait for what the first view draws: past it the UI shows without it. */
export const START_ASSETS_WAIT_MS = 1500;

/** Settles when `work` has, or after `ms`, whichever comes first; never rejects. */
function atMost(ms: number, work: Promise<unknown>): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    void work
      .catch(() => undefined)
      .then(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

/**
 * Resolves once each of the page's stylesheets has loaded or failed, and no later than
 * START_ASSETS_WAIT_MS: a sheet that cannot load leaves the UI unstyled rather than not shown
 * at all. The faces the sheets declare exist for the page only from here.
 */
export function stylesheetsLoaded(doc: Document = document): Promise<void> {
  const links = [...doc.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')];
  return atMost(
    START_ASSETS_WAIT_MS,
    Promise.all(
      links.map(
        (link) =>
          new Promise<void>((resolve) => {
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
    ),
  );
}

/**
 * Loads the faces the first view draws with (the stylesheets must have loaded first: they
 * declare them), so that its first frame is drawn in them and no font swaps in after it. A face
 * that fails, or takes longer than START_ASSETS_WAIT_MS, holds nothing back.
 */
export function loadStartFonts(
  fonts: FontFaceSet = document.fonts,
  doc: Document = document,
): Promise<void> {
  // The engine registers a sheet's faces when it next computes the styles (this asks it to);
  // until then a load finds no face to match and resolves at once.
  doc.documentElement.getBoundingClientRect();
  const loads = START_FONT_WEIGHTS.map((weight) =>
    fonts.load(`${weight} 16px ${START_FONT_FAMILY}`).catch((error: unknown) => {
      console.error(`Failed to load the ${weight} face:`, error);
    }),
  );
  return atMost(
    START_ASSETS_WAIT_MS,
    Promise.all(loads).then(() => {
      // The weights loaded by now, for the start-up's checks.
      const loaded = [...fonts].filter((f) => f.status === "loaded").map((f) => f.weight);
      performance.mark("lq-fonts-loaded", { detail: loaded });
    }),
  );
}

/**
 * Decodes the pictures the first view shows (the logo), so that they are drawn in its first
 * frame rather than one later; no longer than START_ASSETS_WAIT_MS.
 */
export function decodeStartImages(sources: readonly string[] = [LOGO_DATA_URL]): Promise<void> {
  return atMost(
    START_ASSETS_WAIT_MS,
    Promise.all(
      sources.map((src) => {
        const image = new Image();
        image.src = src;
        return image.decode().catch((error: unknown) => {
          console.error("Failed to decode a start-up picture:", error);
        });
      }),
    ),
  );
}
