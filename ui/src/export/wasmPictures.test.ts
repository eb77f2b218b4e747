import { describe, expect, it } from "vitest";
import { openPictureModule, wasmConverts, type PictureModule } from "./wasmPictures";
import { planesToRgba, type PlaneLayout, type YuvColour } from "./yuvToRgba";
import { i420Layout, i420Size, rgbToI420, type RgbOrder } from "./rgbToI420";

// Samples that reach every corner of the tables: a ramp through 0-255 with a stride of its own
// per plane, so sums clamp at both ends and neighbours differ.
const sample = (i: number, step: number) => (i * step + (i >> 3) * 29) & 255;

function wasm(): PictureModule {
  const module = openPictureModule();
  if (!module) throw new Error("the engine made no picture module");
  return module;
}

// 34 columns: two vectors of 16 and the scalar tail; the planes' rows padded past their width.
const [W, H] = [34, 6];

function planesOf(): { data: Uint8Array; layout: PlaneLayout[] } {
  const layout = [
    { offset: 0, stride: W + 6 },
    { offset: (W + 6) * H, stride: W / 2 + 3 },
    { offset: (W + 6) * H + (W / 2 + 3) * (H / 2), stride: W / 2 + 5 },
  ];
  const data = new Uint8Array(layout[2]!.offset + layout[2]!.stride * (H / 2));
  data.forEach((_, i) => (data[i] = sample(i, 37)));
  return { data, layout };
}

describe("the WebAssembly conversions against the JavaScript ones", () => {
  const colours: YuvColour[] = [
    { matrix: "bt601", fullRange: false },
    { matrix: "bt601", fullRange: true },
    { matrix: "bt709", fullRange: false },
    { matrix: "bt709", fullRange: true },
    { matrix: "bt2020", fullRange: false },
  ];

  it.each(colours)("4:2:0 to RGBA in $matrix, full range $fullRange, within 1 level", (colour) => {
    const module = wasm();
    const { data, layout } = planesOf();
    const want = new Uint32Array(W * H);
    planesToRgba("I420", W, H, data, layout, colour, want);
    const planes = module.takeNow(data.length);
    const rgba = module.takeNow(W * H * 4);
    module.bytes(planes, data.length).set(data);
    module.i420ToRgba(planes, layout, W, H, colour, rgba);
    const got = module.bytes(rgba, W * H * 4);
    const wanted = new Uint8Array(want.buffer);
    let worst = 0;
    let exact = 0;
    for (let i = 0; i < got.length; i++) {
      const off = Math.abs(got[i]! - wanted[i]!);
      worst = Math.max(worst, off);
      if (off === 0) exact++;
    }
    expect(worst).toBeLessThanOrEqual(1);
    // The lines and the tables differ by far less than a level: a level off is rare.
    expect(exact / got.length).toBeGreaterThan(0.99);
    for (let i = 3; i < got.length; i += 4) expect(got[i]).toBe(255);
  });

  it.each<[RgbOrder, "bt709" | "bt601", number]>([
    ["BGRA", "bt709", W * 4],
    ["RGBA", "bt709", W * 4 + 8],
    ["BGRX", "bt601", W * 4 + 12],
    ["RGBX", "bt601", W * 4],
  ])("%s in %s (rows of %i bytes) to I420, the same bytes", (order, matrix, stride) => {
    const module = wasm();
    const pixels = new Uint8Array(stride * H);
    pixels.forEach((_, i) => (pixels[i] = sample(i, 53)));
    const size = i420Size(W, H);
    // Both outputs start with the same noise: a byte either leaves unwritten shows.
    const want = new Uint8Array(size).fill(7);
    rgbToI420(order, W, H, pixels, stride, matrix, want);
    const rgb = module.takeNow(pixels.length);
    const out = module.takeNow(size);
    module.bytes(rgb, pixels.length).set(pixels);
    module.bytes(out, size).fill(7);
    module.rgbToI420(order, W, H, rgb, stride, matrix, out);
    expect(Array.from(module.bytes(out, size))).toEqual(Array.from(want));
    expect(i420Layout(W, H)[2]!.offset + (W / 2) * (H / 2)).toBe(size);
  });

  it("converts only what it was written for: 4:2:0 of even sides", () => {
    expect([
      wasmConverts("I420", 34, 6),
      wasmConverts("I420A", 4, 2),
      wasmConverts("I420", 33, 6),
      wasmConverts("I420", 34, 5),
      wasmConverts("NV12", 34, 6),
      wasmConverts("I444", 34, 6),
    ]).toEqual([true, true, false, false, false, false]);
  });
});

describe("the module's memory", () => {
  it("gives a buffer back for the next of its size and grows for a larger one", async () => {
    const module = wasm();
    const a = module.takeNow(1000);
    module.give(a, 1000);
    expect(module.takeNow(1000)).toBe(a);
    const before = module.memory.byteLength;
    const big = await module.take(before + 1);
    expect(module.memory.byteLength).toBeGreaterThan(before);
    expect(big % 64).toBe(0);
    expect(big).toBeGreaterThan(a);
  });

  it("grows only once the copies into it have ended", async () => {
    const module = wasm();
    let end!: () => void;
    const copy = module.copying(new Promise<void>((resolve) => (end = resolve)));
    const grown = module.take(module.memory.byteLength + 1);
    const size = module.memory.byteLength;
    await Promise.resolve();
    // Still copying: the memory is as it was.
    expect(module.memory.byteLength).toBe(size);
    end();
    await copy;
    await grown;
    expect(module.memory.byteLength).toBeGreaterThan(size);
  });
});
