import { describe, expect, it } from "vitest";
import {
  planesToRgba,
  type ConvertibleFormat,
  type PlaneLayout,
  type YuvColour,
} from "./yuvToRgba";

// A 4 × 2 picture: each pixel's luma, the left 2 × 2 block's chroma and the right one's.
const LUMA = [16, 235, 81, 145, 126, 41, 210, 170];

// FFmpeg's own conversion of the same samples (swscale, exact rounding, chroma per block).
const CASES: { colour: YuvColour; u: number[]; v: number[]; rgb: number[][] }[] = [
  {
    colour: { matrix: "bt601", fullRange: false },
    u: [128, 90],
    v: [128, 240],
    rgb: [
      [0, 0, 0],
      [255, 255, 255],
      [254, 0, 0],
      [255, 74, 74],
      [128, 128, 128],
      [29, 29, 29],
      [255, 150, 149],
      [255, 103, 103],
    ],
  },
  {
    colour: { matrix: "bt601", fullRange: true },
    u: [128, 90],
    v: [128, 240],
    rgb: [
      [16, 16, 16],
      [235, 235, 235],
      [238, 14, 14],
      [255, 78, 78],
      [126, 126, 126],
      [41, 41, 41],
      [255, 143, 143],
      [255, 103, 103],
    ],
  },
  {
    colour: { matrix: "bt709", fullRange: false },
    u: [128, 90],
    v: [128, 240],
    rgb: [
      [0, 0, 0],
      [255, 255, 255],
      [255, 24, 0],
      [255, 99, 70],
      [128, 128, 128],
      [29, 29, 29],
      [255, 174, 146],
      [255, 128, 99],
    ],
  },
  {
    colour: { matrix: "bt709", fullRange: false },
    u: [54, 166],
    v: [34, 16],
    rgb: [
      [0, 66, 0],
      [86, 255, 99],
      [0, 127, 156],
      [0, 202, 230],
      [0, 194, 0],
      [0, 95, 0],
      [25, 255, 255],
      [0, 231, 255],
    ],
  },
  {
    colour: { matrix: "bt2020", fullRange: true },
    u: [128, 90],
    v: [128, 240],
    rgb: [
      [16, 16, 16],
      [235, 235, 235],
      [246, 23, 10],
      [255, 87, 74],
      [126, 126, 126],
      [41, 41, 41],
      [255, 152, 139],
      [255, 112, 99],
    ],
  },
];

/** The same picture laid out as `format` puts it, with `pad` bytes after every row. */
function layoutOf(format: ConvertibleFormat, u: number[], v: number[], pad: number) {
  const planes: number[][] = [];
  const rows = (values: number[], width: number, height: number) => {
    const plane: number[] = [];
    for (let y = 0; y < height; y++) {
      plane.push(...values.slice(y * width, (y + 1) * width), ...Array<number>(pad).fill(7));
    }
    planes.push(plane);
    return width + pad;
  };
  // The chroma of pixel (x, y), whatever the subsampling.
  const at = (x: number) => (x < 2 ? 0 : 1);
  const full = (c: number[]) => [0, 1, 2, 3, 0, 1, 2, 3].map((x) => c[at(x)]!);
  const strides: number[] = [rows(LUMA, 4, 2)];
  if (format === "NV12") strides.push(rows([u[0]!, v[0]!, u[1]!, v[1]!], 4, 1));
  if (format === "I420" || format === "I420A") {
    strides.push(rows(u, 2, 1), rows(v, 2, 1));
    if (format === "I420A") strides.push(rows(Array<number>(8).fill(0), 4, 2));
  }
  if (format === "I422") strides.push(rows([...u, ...u], 2, 2), rows([...v, ...v], 2, 2));
  if (format === "I444") strides.push(rows(full(u), 4, 2), rows(full(v), 4, 2));
  const layout: PlaneLayout[] = [];
  let offset = 0;
  planes.forEach((plane, i) => {
    layout.push({ offset, stride: strides[i]! });
    offset += plane.length;
  });
  return { data: Uint8Array.from(planes.flat()), layout };
}

const rgbOf = (out: Uint32Array) =>
  Array.from(out, (p) => [p & 255, (p >>> 8) & 255, (p >>> 16) & 255, p >>> 24]);

describe("planesToRgba", () => {
  const formats: ConvertibleFormat[] = ["I420", "I420A", "I422", "I444", "NV12"];
  for (const format of formats) {
    for (const { colour, u, v, rgb } of CASES) {
      it(`${format} ${colour.matrix} ${colour.fullRange ? "full" : "limited"} range agrees with FFmpeg`, () => {
        const { data, layout } = layoutOf(format, u, v, 3);
        const out = new Uint32Array(8);
        planesToRgba(format, 4, 2, data, layout, colour, out);
        const got = rgbOf(out);
        got.forEach((pixel, i) => {
          expect(pixel[3], `alpha of pixel ${i}`).toBe(255);
          for (let c = 0; c < 3; c++) {
            expect(
              Math.abs(pixel[c]! - rgb[i]![c]!),
              `pixel ${i} ${pixel} against ${rgb[i]}`,
            ).toBeLessThanOrEqual(1);
          }
        });
      });
    }
  }

  it("takes sides of odd length, each chroma sample covering what is left", () => {
    // 3 × 3 in 4:2:0: chroma of 2 × 2, the last column and row sharing the second sample.
    const y = [16, 16, 235, 16, 16, 235, 235, 235, 235];
    const data = Uint8Array.from([...y, 128, 128, 128, 128, 128, 128, 128, 128]);
    const layout = [
      { offset: 0, stride: 3 },
      { offset: 9, stride: 2 },
      { offset: 13, stride: 2 },
    ];
    const out = new Uint32Array(9);
    planesToRgba("I420", 3, 3, data, layout, { matrix: "bt601", fullRange: false }, out);
    expect(rgbOf(out).map((p) => p[0])).toEqual([0, 0, 255, 0, 0, 255, 255, 255, 255]);
  });

  it("packed pictures keep their colours, swapped from BGR and opaque", () => {
    const data = Uint8Array.from([10, 20, 30, 0, 40, 50, 60, 128, 9, 9, 70, 80, 90, 1]);
    const layout = [{ offset: 0, stride: 10 }];
    const cases: [ConvertibleFormat, number[][]][] = [
      [
        "RGBA",
        [
          [10, 20, 30, 255],
          [40, 50, 60, 255],
          [70, 80, 90, 255],
        ],
      ],
      [
        "BGRX",
        [
          [30, 20, 10, 255],
          [60, 50, 40, 255],
          [90, 80, 70, 255],
        ],
      ],
    ];
    for (const [format, expected] of cases) {
      const out = new Uint32Array(3);
      // One row of two, then a row starting at byte 10.
      planesToRgba(format, 2, 1, data, layout, { matrix: "bt601", fullRange: false }, out);
      expect(rgbOf(out).slice(0, 2), format).toEqual(expected.slice(0, 2));
      planesToRgba(
        format,
        1,
        1,
        data.subarray(10),
        [{ offset: 0, stride: 4 }],
        { matrix: "bt601", fullRange: false },
        out,
      );
      expect(rgbOf(out)[0], format).toEqual(expected[2]);
    }
  });

  it("refuses a buffer smaller than the picture", () => {
    const data = new Uint8Array(16);
    const layout = [{ offset: 0, stride: 4 }];
    expect(() =>
      planesToRgba(
        "RGBA",
        2,
        2,
        data,
        layout,
        { matrix: "bt601", fullRange: true },
        new Uint32Array(3),
      ),
    ).toThrow(/too small/);
  });
});
