// The live layer's drawing size for the size it is shown at.

export interface Size {
  width: number;
  height: number;
}

/**
 * `resolution` drawing pixels per screen pixel, at least one pixel each way. The halftone's dots
 * are sized in drawing pixels, so with the halftone on the layer draws at full size whatever it
 * is asked, or the dots would grow and blur.
 */
export function surfaceSize(shown: Size, resolution: number, halftone: boolean): Size {
  const scale = halftone || !(resolution > 0 && resolution < 1) ? 1 : resolution;
  const side = (length: number) => (length > 0 ? Math.max(1, Math.round(length * scale)) : 0);
  return { width: side(shown.width), height: side(shown.height) };
}
