import { info } from "../shell/log";

export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Extent {
  width: number;
  height: number;
}

/**
 * A rectangle in CSS pixels of the view mapped onto the picture shown there with cover fit
 * (scaled by the larger ratio, centred). Without a picture size it is CSS pixels times `dpr`.
 */
export function cssToPicture(
  rect: PixelRect,
  shown: Extent | null,
  natural: Extent | null,
  dpr: number,
): PixelRect {
  if (!shown || !natural || natural.width === 0 || shown.width === 0) {
    return { x: rect.x * dpr, y: rect.y * dpr, width: rect.width * dpr, height: rect.height * dpr };
  }
  const k = Math.max(shown.width / natural.width, shown.height / natural.height);
  const ox = (shown.width - natural.width * k) / 2;
  const oy = (shown.height - natural.height * k) / 2;
  return {
    x: Math.max(0, (rect.x - ox) / k),
    y: Math.max(0, (rect.y - oy) / k),
    width: rect.width / k,
    height: rect.height / k,
  };
}

/** The selection in pixels of the picture element's image, written to the log as well. */
export function toImagePixels(
  rect: PixelRect,
  image: HTMLImageElement | null,
  devicePixelRatio: number | undefined,
): PixelRect {
  const d = devicePixelRatio || 1;
  const box = image?.getBoundingClientRect();
  const shown = box ? { width: box.width, height: box.height } : null;
  const natural = image ? { width: image.naturalWidth, height: image.naturalHeight } : null;
  const px = cssToPicture(rect, shown, natural, d);
  info(
    `[region] css=${JSON.stringify(rect)} img=${natural?.width ?? 0}x${natural?.height ?? 0}` +
      ` shown=${shown?.width ?? 0}x${shown?.height ?? 0} dpr=${d} -> px=${JSON.stringify(px)}`,
  );
  return px;
}
