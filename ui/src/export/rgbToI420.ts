// A composed frame's pixels (the canvas's 8-bit RGB in four bytes a pixel) turned into the
// I420 planes the encoder takes, in limited range: what the engine's own conversion gave the
// encoder before (BT.709 above standard definition, BT.601 at it and below). Integer
// arithmetic, one pass over the picture; each chroma sample is the mean of its 2 × 2 pixels.

export type RgbOrder = "RGBA" | "RGBX" | "BGRA" | "BGRX";

/** The matrix of a frame of this height, as GStreamer chooses it for a YUV picture. */
export const i420MatrixOf = (height: number): "bt709" | "bt601" =>
  height > 576 ? "bt709" : "bt601";

const KR_KB = { bt709: [0.2126, 0.0722], bt601: [0.299, 0.114] } as const;
const SHIFT = 16;
const ROUND = 1 << (SHIFT - 1);

/** Bytes of the I420 planes of a picture: chroma planes of the sides' halves rounded up. */
export function i420Size(width: number, height: number): number {
  const cw = (width + 1) >> 1;
  const ch = (height + 1) >> 1;
  return width * height + 2 * cw * ch;
}

/** The planes' layout in an I420 buffer of `i420Size`, as a VideoFrame takes it. */
export function i420Layout(width: number, height: number): PlaneLayout[] {
  const cw = (width + 1) >> 1;
  const ch = (height + 1) >> 1;
  return [
    { offset: 0, stride: width },
    { offset: width * height, stride: cw },
    { offset: width * height + cw * ch, stride: cw },
  ];
}

/** The sums' fixed-point weights (16 fraction bits), the rounding in the bases. */
export interface I420Coefficients {
  yBase: number;
  yr: number;
  yg: number;
  yb: number;
  cBase: number;
  ur: number;
  ug: number;
  ub: number;
  vr: number;
  vg: number;
  vb: number;
}

/** The weights of a matrix: the JavaScript and the WebAssembly conversions share them. */
export function i420Coefficients(matrix: "bt709" | "bt601"): I420Coefficients {
  const [kr, kb] = KR_KB[matrix];
  const kg = 1 - kr - kb;
  const fixed = (v: number) => Math.round(v * (1 << SHIFT));
  // Luma from 0-255 RGB to 16-235; chroma from the 2 × 2 sums (four times the mean) to 16-240.
  const cs = 224 / 255 / 4;
  return {
    yBase: (16 << SHIFT) + ROUND,
    yr: fixed((kr * 219) / 255),
    yg: fixed((kg * 219) / 255),
    yb: fixed((kb * 219) / 255),
    cBase: (128 << SHIFT) + ROUND,
    ur: fixed((-kr / (2 * (1 - kb))) * cs),
    ug: fixed((-kg / (2 * (1 - kb))) * cs),
    ub: fixed(0.5 * cs),
    vr: fixed(0.5 * cs),
    vg: fixed((-kg / (2 * (1 - kr))) * cs),
    vb: fixed((-kb / (2 * (1 - kr))) * cs),
  };
}

/**
 * `rgb` (rows of `stride` bytes) into `out`, laid out as `i420Layout` says. The alpha byte is
 * ignored: the export's frames are opaque.
 */
export function rgbToI420(
  order: RgbOrder,
  width: number,
  height: number,
  rgb: Uint8Array,
  stride: number,
  matrix: "bt709" | "bt601",
  out: Uint8Array,
): void {
  if (out.length < i420Size(width, height)) throw new Error("The I420 buffer is too small");
  const { yBase, yr, yg, yb, cBase, ur, ug, ub, vr, vg, vb } = i420Coefficients(matrix);
  const [ri, bi] = order.startsWith("B") ? [2, 0] : [0, 2];
  const [, up, vp] = i420Layout(width, height) as [PlaneLayout, PlaneLayout, PlaneLayout];
  for (let row = 0; row < height; row += 2) {
    const second = row + 1 < height;
    const a0 = row * stride;
    const a1 = second ? a0 + stride : a0;
    const y0 = row * width;
    const y1 = second ? y0 + width : -1;
    const c = (row >> 1) * up.stride;
    for (let x = 0; x < width; x += 2) {
      const right = x + 1 < width;
      const p = a0 + 4 * x;
      const q = right ? p + 4 : p;
      const s = a1 + 4 * x;
      const t = right ? s + 4 : s;
      const r00 = rgb[p + ri]!,
        g00 = rgb[p + 1]!,
        b00 = rgb[p + bi]!;
      const r01 = rgb[q + ri]!,
        g01 = rgb[q + 1]!,
        b01 = rgb[q + bi]!;
      const r10 = rgb[s + ri]!,
        g10 = rgb[s + 1]!,
        b10 = rgb[s + bi]!;
      const r11 = rgb[t + ri]!,
        g11 = rgb[t + 1]!,
        b11 = rgb[t + bi]!;
      out[y0 + x] = (yBase + yr * r00 + yg * g00 + yb * b00) >> SHIFT;
      if (right) out[y0 + x + 1] = (yBase + yr * r01 + yg * g01 + yb * b01) >> SHIFT;
      if (second) {
        out[y1 + x] = (yBase + yr * r10 + yg * g10 + yb * b10) >> SHIFT;
        if (right) out[y1 + x + 1] = (yBase + yr * r11 + yg * g11 + yb * b11) >> SHIFT;
      }
      const r = r00 + r01 + r10 + r11;
      const g = g00 + g01 + g10 + g11;
      const b = b00 + b01 + b10 + b11;
      const at = c + (x >> 1);
      out[up.offset + at] = (cBase + ur * r + ug * g + ub * b) >> SHIFT;
      out[vp.offset + at] = (cBase + vr * r + vg * g + vb * b) >> SHIFT;
    }
  }
}

interface PlaneLayout {
  offset: number;
  stride: number;
}
