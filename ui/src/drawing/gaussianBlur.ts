// The custom background's blur. This engine's Canvas 2D may ignore `filter`, so the blur is
// checked once per window and, when it does not blur, done here as three box blurs per axis,
// the usual close match of a Gaussian of standard deviation `radius`.

import { newSurface, type Context2D, type Surface } from "./canvas";

let filterBlurs: boolean | null = null;

/** Whether `ctx.filter = "blur(…)"` blurs in this engine: one opaque pixel must spread. */
export function canvasFilterBlurs(): boolean {
  if (filterBlurs !== null) return filterBlurs;
  const canvas = newSurface(9, 9);
  const ctx = canvas.getContext("2d", { willReadFrequently: true }) as Context2D | null;
  if (!ctx) return (filterBlurs = false);
  const dot = newSurface(1, 1);
  const dotCtx = dot.getContext("2d") as Context2D;
  dotCtx.fillStyle = "#ffffff";
  dotCtx.fillRect(0, 0, 1, 1);
  ctx.filter = "blur(2px)";
  ctx.drawImage(dot, 4, 4);
  filterBlurs = ctx.getImageData(2, 4, 1, 1).data[3]! > 0;
  return filterBlurs;
}

/** Box widths whose three passes approximate a Gaussian of deviation `sigma` (as SVG does it). */
export function boxSizes(sigma: number): number {
  return Math.max(1, Math.floor((sigma * 3 * Math.sqrt(2 * Math.PI)) / 4 + 0.5));
}

// One box pass along rows (step 1) or columns (step = row length) over premultiplied channels;
// an odd width d is centred, an even one is offset by `shift` (0 or 1) as SVG asks.
function boxPass(
  src: Float32Array,
  dst: Float32Array,
  width: number,
  height: number,
  d: number,
  horizontal: boolean,
  shift: number,
) {
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const stride = horizontal ? 4 : width * 4;
  const lineStep = horizontal ? width * 4 : 4;
  const before = d % 2 === 1 ? (d - 1) / 2 : d / 2 - shift;
  const after = d - 1 - before;
  for (let line = 0; line < lines; line++) {
    const base = line * lineStep;
    for (let c = 0; c < 4; c++) {
      let sum = 0;
      for (let k = -before; k <= after; k++) {
        if (k >= 0 && k < length) sum += src[base + k * stride + c]!;
      }
      for (let i = 0; i < length; i++) {
        dst[base + i * stride + c] = sum / d;
        const leave = i - before;
        const enter = i + after + 1;
        if (leave >= 0 && leave < length) sum -= src[base + leave * stride + c]!;
        if (enter < length) sum += src[base + enter * stride + c]!;
      }
    }
  }
}

/** Blurs RGBA pixels in place, treating everything outside them as transparent. */
export function gaussianBlurPixels(
  data: Uint8ClampedArray,
  width: number,
  height: number,
  sigma: number,
) {
  const d = boxSizes(sigma);
  let a = new Float32Array(data.length);
  let b = new Float32Array(data.length);
  for (let i = 0; i < data.length; i += 4) {
    const alpha = data[i + 3]! / 255;
    a[i] = data[i]! * alpha;
    a[i + 1] = data[i + 1]! * alpha;
    a[i + 2] = data[i + 2]! * alpha;
    a[i + 3] = data[i + 3]!;
  }
  for (const horizontal of [true, false]) {
    // An even width is shifted left, right and then centred with one wider pass.
    const passes: [number, number][] =
      d % 2 === 1
        ? [
            [d, 0],
            [d, 0],
            [d, 0],
          ]
        : [
            [d, 0],
            [d, 1],
            [d + 1, 0],
          ];
    for (const [size, shift] of passes) {
      boxPass(a, b, width, height, size, horizontal, shift);
      [a, b] = [b, a];
    }
  }
  for (let i = 0; i < data.length; i += 4) {
    const alpha = a[i + 3]!;
    const k = alpha > 0 ? 255 / alpha : 0;
    data[i] = a[i]! * k;
    data[i + 1] = a[i + 1]! * k;
    data[i + 2] = a[i + 2]! * k;
    data[i + 3] = alpha;
  }
}

/** Draws `image` into (x, y, w, h), blurred by a Gaussian of `radius` pixels when above 0. */
export function drawBlurredImage(
  ctx: Context2D,
  image: CanvasImageSource,
  x: number,
  y: number,
  w: number,
  h: number,
  radius: number,
) {
  if (!(radius > 0)) {
    ctx.drawImage(image, x, y, w, h);
    return;
  }
  if (canvasFilterBlurs()) {
    ctx.save();
    ctx.filter = `blur(${radius}px)`;
    ctx.drawImage(image, x, y, w, h);
    ctx.restore();
    return;
  }
  // Blurred on a surface with a margin of three deviations, so that the picture beyond the
  // canvas's edge blurs into it as it would under a filter.
  const { width: W, height: H } = ctx.canvas;
  const margin = Math.ceil(3 * radius);
  const scratch = newSurface(W + 2 * margin, H + 2 * margin);
  const sctx = scratch.getContext("2d", { willReadFrequently: true }) as Context2D | null;
  if (!sctx) throw new Error("Canvas 2D not available");
  sctx.drawImage(image, x + margin, y + margin, w, h);
  const pixels = sctx.getImageData(0, 0, scratch.width, scratch.height);
  gaussianBlurPixels(pixels.data, scratch.width, scratch.height, radius);
  sctx.putImageData(pixels, 0, 0);
  ctx.drawImage(scratch, margin, margin, W, H, 0, 0, W, H);
}

/** A surface that `blurCanvasRegion` copies a region through; keep one to reuse it. */
export function blurScratch(): Surface {
  return newSurface();
}

/** A wide blur is worked at 1 / k of the size, so that it keeps a deviation of about this. */
const SMALL_SIGMA = 3;

/**
 * Blurs the canvas's own pixels in the whole-pixel region (x, y, w, h) in place, by a Gaussian
 * of `radius` pixels, drawn back through the context's clip. Pixels beyond the region count as
 * transparent, as they would under a filter; callers take a margin of three deviations. Without
 * the engine's filter a wide blur is worked on a smaller copy and scaled back: what it blurs
 * away is finer than the copy's pixels, and a frame's blurred area costs a fraction.
 */
export function blurCanvasRegion(
  ctx: Context2D,
  x: number,
  y: number,
  w: number,
  h: number,
  radius: number,
  scratch: Surface,
) {
  if (!(w > 0 && h > 0 && radius > 0)) return;
  const filter = canvasFilterBlurs();
  const k = filter ? 1 : Math.max(1, Math.floor(radius / SMALL_SIGMA));
  const sw = Math.ceil(w / k);
  const sh = Math.ceil(h / k);
  if (scratch.width !== sw) scratch.width = sw;
  if (scratch.height !== sh) scratch.height = sh;
  const sctx = scratch.getContext("2d", { willReadFrequently: true });
  if (!sctx) throw new Error("Canvas 2D not available");
  sctx.clearRect(0, 0, sw, sh);
  sctx.imageSmoothingQuality = "high";
  sctx.drawImage(ctx.canvas, x, y, w, h, 0, 0, sw, sh);
  if (filter) {
    ctx.save();
    ctx.filter = `blur(${radius}px)`;
    ctx.drawImage(scratch, x, y);
    ctx.restore();
    return;
  }
  const pixels = sctx.getImageData(0, 0, sw, sh);
  gaussianBlurPixels(pixels.data, sw, sh, radius / k);
  sctx.putImageData(pixels, 0, 0);
  ctx.drawImage(scratch, 0, 0, sw, sh, x, y, w, h);
}
