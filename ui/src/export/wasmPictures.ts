// The export's two per-frame conversions in WebAssembly (wasm/pictures.c, built by
// vite.config.ts): a decoded 4:2:0 picture of even sides to RGBA, and a composed picture of even
// sides to I420, with the JavaScript converters' own weights, several times faster than they
// run in the engine. Each instance owns its memory, in which the caller takes buffers and gives
// them back. Where the engine will not make the module, callers convert in JavaScript.
import base64 from "virtual:pictures-wasm";
import {
  linearSharesOf,
  type ConvertibleFormat,
  type PlaneLayout,
  type YuvColour,
} from "./yuvToRgba";
import { i420Coefficients, i420Layout, type RgbOrder } from "./rgbToI420";

interface Exports {
  memory: WebAssembly.Memory;
  __heap_base: WebAssembly.Global;
  i420_to_rgba(...args: number[]): void;
  rgb_to_i420(...args: number[]): void;
}

const PAGE = 65536;
// Each buffer starts on a cache line.
const ALIGN = 64;
const aligned = (n: number) => Math.ceil(n / ALIGN) * ALIGN;

/** Whether a decoded picture of this format and size is converted here. */
export const wasmConverts = (format: ConvertibleFormat | string, width: number, height: number) =>
  (format === "I420" || format === "I420A") && width % 2 === 0 && height % 2 === 0;

/** Whether a composed picture of this size is turned into I420 here. */
export const wasmMakesI420 = (width: number, height: number) => width % 2 === 0 && height % 2 === 0;

export class PictureModule {
  private top: number;
  /** Buffers given back, by size: a frame's buffers are the same size frame after frame. */
  private readonly free = new Map<number, number[]>();
  /** Copies into the memory under way, which its growth (a new buffer) would cut short. */
  private readonly copies = new Set<Promise<unknown>>();

  constructor(private readonly exports: Exports) {
    this.top = aligned(exports.__heap_base.value as number);
  }

  get memory(): ArrayBuffer {
    return this.exports.memory.buffer;
  }

  /** A buffer of `size` bytes; taking one waits for the copies under way when memory must grow. */
  async take(size: number): Promise<number> {
    const reused = this.free.get(size)?.pop();
    if (reused !== undefined) return reused;
    while (this.copies.size > 0 && this.top + aligned(size) > this.memory.byteLength) {
      await Promise.allSettled([...this.copies]);
    }
    return this.takeNow(size);
  }

  /** A buffer now, for a caller that has no copy into the memory under way. */
  takeNow(size: number): number {
    const reused = this.free.get(size)?.pop();
    if (reused !== undefined) return reused;
    const at = this.top;
    const end = at + aligned(size);
    const short = end - this.memory.byteLength;
    if (short > 0) this.exports.memory.grow(Math.ceil(short / PAGE));
    this.top = end;
    return at;
  }

  give(at: number, size: number): void {
    const list = this.free.get(size);
    if (list) list.push(at);
    else this.free.set(size, [at]);
  }

  /** A view of a buffer, good until the memory grows: made when it is used. */
  bytes(at: number, size: number): Uint8Array {
    return new Uint8Array(this.memory, at, size);
  }

  /** Waits for a copy into the memory, which no growth may cut short meanwhile. */
  async copying<T>(copy: Promise<T>): Promise<T> {
    this.copies.add(copy);
    try {
      return await copy;
    } finally {
      this.copies.delete(copy);
    }
  }

  /** A 4:2:0 picture (planes at `planes`, laid out as `layout` says) into RGBA at `rgba`. */
  i420ToRgba(
    planes: number,
    layout: readonly PlaneLayout[],
    width: number,
    height: number,
    colour: YuvColour,
    rgba: number,
  ): void {
    const [y, u, v] = layout as [PlaneLayout, PlaneLayout, PlaneLayout];
    const s = linearSharesOf(colour);
    this.exports.i420_to_rgba(
      ...[rgba, planes + y.offset, y.stride, planes + u.offset, u.stride, planes + v.offset],
      ...[v.stride, width, height, s.yk, s.yBias, s.rv, s.gu, s.gv, s.bu],
    );
  }

  /** A composed picture (rows of `stride` bytes at `rgb`) into I420 at `i420`, as `i420Layout`. */
  rgbToI420(
    order: RgbOrder,
    width: number,
    height: number,
    rgb: number,
    stride: number,
    matrix: "bt709" | "bt601",
    i420: number,
  ): void {
    const [, u, v] = i420Layout(width, height) as [PlaneLayout, PlaneLayout, PlaneLayout];
    const k = i420Coefficients(matrix);
    this.exports.rgb_to_i420(
      ...[rgb, stride, order.startsWith("B") ? 1 : 0, width, height],
      ...[i420, i420 + u.offset, i420 + v.offset],
      ...[k.yBase, k.yr, k.yg, k.yb, k.cBase, k.ur, k.ug, k.ub, k.vr, k.vg, k.vb],
    );
  }
}

let compiled: WebAssembly.Module | null | undefined;

/**
 * A new instance with its own memory, or null where the engine refuses the module (no SIMD, no
 * WebAssembly, or a page policy without 'wasm-unsafe-eval').
 */
export function openPictureModule(): PictureModule | null {
  try {
    if (compiled === undefined) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      compiled = WebAssembly.validate(bytes) ? new WebAssembly.Module(bytes) : null;
    }
    if (!compiled) return null;
    const instance = new WebAssembly.Instance(compiled, {});
    return new PictureModule(instance.exports as unknown as Exports);
  } catch {
    compiled = null;
    return null;
  }
}
