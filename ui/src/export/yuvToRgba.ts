// A decoded frame's planes, as `VideoFrame.copyTo` lays them out, turned into RGBA pixels.
// Integer arithmetic through lookup tables: one pass over the picture, each chroma sample's
// share worked out once for the pixels it covers.

/** The formats whose planes are read here; the engine names these. */
export type PlanarFormat = "I420" | "I420A" | "I422" | "I444" | "NV12";
export type PackedFormat = "RGBA" | "RGBX" | "BGRA" | "BGRX";
export type ConvertibleFormat = PlanarFormat | PackedFormat;

export interface PlaneLayout {
  offset: number;
  stride: number;
}

/** The colour matrix and range a frame's samples are in. */
export interface YuvColour {
  matrix: "bt601" | "bt709" | "bt2020";
  fullRange: boolean;
}

// Kr and Kb of each matrix.
const MATRICES = {
  bt601: [0.299, 0.114],
  bt709: [0.2126, 0.0722],
  bt2020: [0.2627, 0.0593],
} as const;

const SHIFT = 16;
const HALF = 1 << (SHIFT - 1);
// Sums fall between about -300 and 560 before clamping.
const CLAMP_OFFSET = 512;
const CLAMP = new Uint8Array(1536).map((_, i) => Math.max(0, Math.min(255, i - CLAMP_OFFSET)));

interface Tables {
  y: Int32Array;
  rv: Int32Array;
  gu: Int32Array;
  gv: Int32Array;
  bu: Int32Array;
}

const tableCache = new Map<string, Tables>();

/** What each sample is multiplied by for its share of R, G and B, and luma's offset. */
function factorsOf({ matrix, fullRange }: YuvColour) {
  const [kr, kb] = MATRICES[matrix];
  const kg = 1 - kr - kb;
  const cScale = fullRange ? 1 : 255 / 224;
  return {
    y: fullRange ? 1 : 255 / 219,
    yOffset: fullRange ? 0 : 16,
    rv: cScale * 2 * (1 - kr),
    gu: (-cScale * 2 * kb * (1 - kb)) / kg,
    gv: (-cScale * 2 * kr * (1 - kr)) / kg,
    bu: cScale * 2 * (1 - kb),
  };
}

const fixed = (v: number) => Math.round(v * (1 << SHIFT));

/** Each sample value's share of R, G and B, scaled by 2^SHIFT; the rounding sits in `y`. */
function tablesOf(colour: YuvColour): Tables {
  const key = `${colour.matrix}/${colour.fullRange}`;
  const cached = tableCache.get(key);
  if (cached) return cached;
  const f = factorsOf(colour);
  const table = (g: (v: number) => number) => Int32Array.from({ length: 256 }, (_, v) => g(v));
  const tables = {
    y: table((v) => fixed((v - f.yOffset) * f.y) + HALF),
    rv: table((v) => fixed((v - 128) * f.rv)),
    gu: table((v) => fixed((v - 128) * f.gu)),
    gv: table((v) => fixed((v - 128) * f.gv)),
    bu: table((v) => fixed((v - 128) * f.bu)),
  };
  tableCache.set(key, tables);
  return tables;
}

/**
 * The same shares as straight lines for the WebAssembly conversion, which computes rather than
 * looks up: luma's `y * yk + yBias` (the rounding in the bias), each chroma share its
 * coefficient times (sample - 128). Within 1/500 of a level of the tables.
 */
export interface LinearShares {
  yk: number;
  yBias: number;
  rv: number;
  gu: number;
  gv: number;
  bu: number;
}

export function linearSharesOf(colour: YuvColour): LinearShares {
  const f = factorsOf(colour);
  return {
    yk: fixed(f.y),
    yBias: HALF + fixed(-f.yOffset * f.y),
    rv: fixed(f.rv),
    gu: fixed(f.gu),
    gv: fixed(f.gv),
    bu: fixed(f.bu),
  };
}

/** Chroma subsampling of a planar format, as shifts of x and y. */
const SUBSAMPLING: Record<PlanarFormat, [number, number]> = {
  I420: [1, 1],
  I420A: [1, 1],
  NV12: [1, 1],
  I422: [1, 0],
  I444: [0, 0],
};

const OPAQUE = 0xff000000 | 0;

/**
 * The picture of `data` (width × height, planes at `layout`) into `out`, one little-endian
 * RGBA word a pixel (as ImageData holds them), rows of `width`. Alpha comes out opaque: the
 * export's frames have none.
 */
export function planesToRgba(
  format: ConvertibleFormat,
  width: number,
  height: number,
  data: Uint8Array,
  layout: readonly PlaneLayout[],
  colour: YuvColour,
  out: Uint32Array,
): void {
  if (out.length < width * height) throw new Error("The RGBA buffer is too small");
  switch (format) {
    case "RGBA":
    case "RGBX":
    case "BGRA":
    case "BGRX":
      packedToRgba(format.startsWith("B"), width, height, data, layout[0]!, out);
      return;
    case "NV12":
      nv12ToRgba(width, height, data, layout, tablesOf(colour), out);
      return;
    case "I420":
    case "I420A":
      if (width % 2 === 0 && height % 2 === 0) {
        i420ToRgba(width, height, data, layout, tablesOf(colour), out);
        return;
      }
      planarToRgba(SUBSAMPLING[format], width, height, data, layout, tablesOf(colour), out);
      return;
    default:
      planarToRgba(SUBSAMPLING[format], width, height, data, layout, tablesOf(colour), out);
  }
}

function packedToRgba(
  swap: boolean,
  width: number,
  height: number,
  data: Uint8Array,
  plane: PlaneLayout,
  out: Uint32Array,
): void {
  // The byte of red and of blue in each pixel.
  const [ri, bi] = swap ? [2, 0] : [0, 2];
  for (let row = 0; row < height; row++) {
    let at = plane.offset + row * plane.stride;
    let o = row * width;
    for (let x = 0; x < width; x++, at += 4, o++) {
      out[o] = OPAQUE | (data[at + bi]! << 16) | (data[at + 1]! << 8) | data[at + ri]!;
    }
  }
}

// 4:2:0 with even sides, the recordings' case: two rows and two columns per chroma sample.
function i420ToRgba(
  width: number,
  height: number,
  data: Uint8Array,
  layout: readonly PlaneLayout[],
  t: Tables,
  out: Uint32Array,
): void {
  const [yp, up, vp] = layout as [PlaneLayout, PlaneLayout, PlaneLayout];
  const { y: ty, rv: trv, gu: tgu, gv: tgv, bu: tbu } = t;
  const half = width >> 1;
  for (let row = 0; row < height; row += 2) {
    const y0 = yp.offset + row * yp.stride;
    const y1 = y0 + yp.stride;
    const u0 = up.offset + (row >> 1) * up.stride;
    const v0 = vp.offset + (row >> 1) * vp.stride;
    const o0 = row * width;
    const o1 = o0 + width;
    for (let c = 0; c < half; c++) {
      const u = data[u0 + c]!;
      const v = data[v0 + c]!;
      const r = trv[v]!;
      const g = tgu[u]! + tgv[v]!;
      const b = tbu[u]!;
      const x = c << 1;
      let l = ty[data[y0 + x]!]!;
      out[o0 + x] = pack(l + r, l + g, l + b);
      l = ty[data[y0 + x + 1]!]!;
      out[o0 + x + 1] = pack(l + r, l + g, l + b);
      l = ty[data[y1 + x]!]!;
      out[o1 + x] = pack(l + r, l + g, l + b);
      l = ty[data[y1 + x + 1]!]!;
      out[o1 + x + 1] = pack(l + r, l + g, l + b);
    }
  }
}

function pack(r: number, g: number, b: number): number {
  return (
    OPAQUE |
    (CLAMP[(b >> SHIFT) + CLAMP_OFFSET]! << 16) |
    (CLAMP[(g >> SHIFT) + CLAMP_OFFSET]! << 8) |
    CLAMP[(r >> SHIFT) + CLAMP_OFFSET]!
  );
}

function planarToRgba(
  [sx, sy]: [number, number],
  width: number,
  height: number,
  data: Uint8Array,
  layout: readonly PlaneLayout[],
  t: Tables,
  out: Uint32Array,
): void {
  const [yp, up, vp] = layout as [PlaneLayout, PlaneLayout, PlaneLayout];
  for (let row = 0; row < height; row++) {
    const yAt = yp.offset + row * yp.stride;
    const uAt = up.offset + (row >> sy) * up.stride;
    const vAt = vp.offset + (row >> sy) * vp.stride;
    const o = row * width;
    for (let x = 0; x < width; x++) {
      const u = data[uAt + (x >> sx)]!;
      const v = data[vAt + (x >> sx)]!;
      const l = t.y[data[yAt + x]!]!;
      out[o + x] = pack(l + t.rv[v]!, l + t.gu[u]! + t.gv[v]!, l + t.bu[u]!);
    }
  }
}

function nv12ToRgba(
  width: number,
  height: number,
  data: Uint8Array,
  layout: readonly PlaneLayout[],
  t: Tables,
  out: Uint32Array,
): void {
  const [yp, uvp] = layout as [PlaneLayout, PlaneLayout];
  for (let row = 0; row < height; row++) {
    const yAt = yp.offset + row * yp.stride;
    const cAt = uvp.offset + (row >> 1) * uvp.stride;
    const o = row * width;
    for (let x = 0; x < width; x++) {
      const at = cAt + ((x >> 1) << 1);
      const u = data[at]!;
      const v = data[at + 1]!;
      const l = t.y[data[yAt + x]!]!;
      out[o + x] = pack(l + t.rv[v]!, l + t.gu[u]! + t.gv[v]!, l + t.bu[u]!);
    }
  }
}
