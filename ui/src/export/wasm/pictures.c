// The export's two per-frame pixel conversions in WebAssembly with 128-bit SIMD, four pixels a
// vector in 32-bit lanes, the same fixed-point sums as yuvToRgba.ts and rgbToI420.ts (16
// fraction bits): a decoded 4:2:0 picture to RGBA and a composed RGBA or BGRA picture to I420.
// The caller (wasmPictures.ts) places the buffers above __heap_base and hands in their
// offsets. Both take even sides; other pictures are converted in JavaScript. Built by
// vite.config.ts.
#include <stdint.h>
#include <wasm_simd128.h>

#define SHIFT 16

typedef int32_t i32;
typedef uint8_t u8;

static inline u8 clamp_u8(i32 v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Sixteen pixels' channels (four vectors of four each, already shifted down) as RGBA bytes.
static inline void store_rgba(u8* out, const v128_t r[4], const v128_t g[4], const v128_t b[4]) {
  // Narrowing saturates: signed to 16 bits, then to 0-255.
  const v128_t R = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(r[0], r[1]),
                                           wasm_i16x8_narrow_i32x4(r[2], r[3]));
  const v128_t G = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(g[0], g[1]),
                                           wasm_i16x8_narrow_i32x4(g[2], g[3]));
  const v128_t B = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(b[0], b[1]),
                                           wasm_i16x8_narrow_i32x4(b[2], b[3]));
  const v128_t A = wasm_i8x16_splat((int8_t)0xff);
  const v128_t rg_lo =
      wasm_i8x16_shuffle(R, G, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v128_t rg_hi =
      wasm_i8x16_shuffle(R, G, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const v128_t ba_lo =
      wasm_i8x16_shuffle(B, A, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v128_t ba_hi =
      wasm_i8x16_shuffle(B, A, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  wasm_v128_store(out, wasm_i16x8_shuffle(rg_lo, ba_lo, 0, 8, 1, 9, 2, 10, 3, 11));
  wasm_v128_store(out + 16, wasm_i16x8_shuffle(rg_lo, ba_lo, 4, 12, 5, 13, 6, 14, 7, 15));
  wasm_v128_store(out + 32, wasm_i16x8_shuffle(rg_hi, ba_hi, 0, 8, 1, 9, 2, 10, 3, 11));
  wasm_v128_store(out + 48, wasm_i16x8_shuffle(rg_hi, ba_hi, 4, 12, 5, 13, 6, 14, 7, 15));
}

// One row of sixteen pixels: luma from `y`, the chroma shares of its eight samples given.
static inline void rgba_row16(u8* out, const u8* y, v128_t yk, v128_t ybias, const v128_t rc[2],
                              const v128_t gc[2], const v128_t bc[2]) {
  const v128_t y16 = wasm_v128_load(y);
  const v128_t lo = wasm_u16x8_extend_low_u8x16(y16);
  const v128_t hi = wasm_u16x8_extend_high_u8x16(y16);
  const v128_t l[4] = {
      wasm_i32x4_add(wasm_i32x4_mul(wasm_u32x4_extend_low_u16x8(lo), yk), ybias),
      wasm_i32x4_add(wasm_i32x4_mul(wasm_u32x4_extend_high_u16x8(lo), yk), ybias),
      wasm_i32x4_add(wasm_i32x4_mul(wasm_u32x4_extend_low_u16x8(hi), yk), ybias),
      wasm_i32x4_add(wasm_i32x4_mul(wasm_u32x4_extend_high_u16x8(hi), yk), ybias),
  };
  v128_t r[4], g[4], b[4];
  for (int k = 0; k < 4; k++) {
    // Pixels 4k..4k+3 take chroma samples 2k and 2k+1, each twice.
    const int half = k >> 1;
    const v128_t rs = (k & 1) ? wasm_i32x4_shuffle(rc[half], rc[half], 2, 2, 3, 3)
                              : wasm_i32x4_shuffle(rc[half], rc[half], 0, 0, 1, 1);
    const v128_t gs = (k & 1) ? wasm_i32x4_shuffle(gc[half], gc[half], 2, 2, 3, 3)
                              : wasm_i32x4_shuffle(gc[half], gc[half], 0, 0, 1, 1);
    const v128_t bs = (k & 1) ? wasm_i32x4_shuffle(bc[half], bc[half], 2, 2, 3, 3)
                              : wasm_i32x4_shuffle(bc[half], bc[half], 0, 0, 1, 1);
    r[k] = wasm_i32x4_shr(wasm_i32x4_add(l[k], rs), SHIFT);
    g[k] = wasm_i32x4_shr(wasm_i32x4_add(l[k], gs), SHIFT);
    b[k] = wasm_i32x4_shr(wasm_i32x4_add(l[k], bs), SHIFT);
  }
  store_rgba(out, r, g, b);
}

static inline void rgba_pixel(u8* out, i32 l, i32 r, i32 g, i32 b) {
  out[0] = clamp_u8((l + r) >> SHIFT);
  out[1] = clamp_u8((l + g) >> SHIFT);
  out[2] = clamp_u8((l + b) >> SHIFT);
  out[3] = 255;
}

// A 4:2:0 picture of even sides into RGBA rows of `width` pixels. Luma's share is
// y * yk + ybias (the rounding in the bias), chroma's (c - 128) times its coefficient.
__attribute__((export_name("i420_to_rgba"))) void i420_to_rgba(u8* out, const u8* yp, i32 ys,
                                                               const u8* up, i32 us, const u8* vp,
                                                               i32 vs, i32 width, i32 height,
                                                               i32 yk, i32 ybias, i32 krv, i32 kgu,
                                                               i32 kgv, i32 kbu) {
  const v128_t vyk = wasm_i32x4_splat(yk);
  const v128_t vybias = wasm_i32x4_splat(ybias);
  const v128_t vrv = wasm_i32x4_splat(krv);
  const v128_t vgu = wasm_i32x4_splat(kgu);
  const v128_t vgv = wasm_i32x4_splat(kgv);
  const v128_t vbu = wasm_i32x4_splat(kbu);
  const v128_t c128 = wasm_i16x8_splat(128);
  const i32 wide = width & ~15;
  for (i32 row = 0; row < height; row += 2) {
    const u8* y0 = yp + row * ys;
    const u8* y1 = y0 + ys;
    const u8* u0 = up + (row >> 1) * us;
    const u8* v0 = vp + (row >> 1) * vs;
    u8* o0 = out + (row * width) * 4;
    u8* o1 = o0 + width * 4;
    i32 x = 0;
    for (; x < wide; x += 16) {
      const v128_t u = wasm_i16x8_sub(wasm_u16x8_load8x8(u0 + (x >> 1)), c128);
      const v128_t v = wasm_i16x8_sub(wasm_u16x8_load8x8(v0 + (x >> 1)), c128);
      const v128_t ul = wasm_i32x4_extend_low_i16x8(u), uh = wasm_i32x4_extend_high_i16x8(u);
      const v128_t vl = wasm_i32x4_extend_low_i16x8(v), vh = wasm_i32x4_extend_high_i16x8(v);
      const v128_t rc[2] = {wasm_i32x4_mul(vl, vrv), wasm_i32x4_mul(vh, vrv)};
      const v128_t gc[2] = {wasm_i32x4_add(wasm_i32x4_mul(ul, vgu), wasm_i32x4_mul(vl, vgv)),
                            wasm_i32x4_add(wasm_i32x4_mul(uh, vgu), wasm_i32x4_mul(vh, vgv))};
      const v128_t bc[2] = {wasm_i32x4_mul(ul, vbu), wasm_i32x4_mul(uh, vbu)};
      rgba_row16(o0 + x * 4, y0 + x, vyk, vybias, rc, gc, bc);
      rgba_row16(o1 + x * 4, y1 + x, vyk, vybias, rc, gc, bc);
    }
    for (; x < width; x += 2) {
      const i32 u = u0[x >> 1] - 128, v = v0[x >> 1] - 128;
      const i32 r = v * krv, g = u * kgu + v * kgv, b = u * kbu;
      rgba_pixel(o0 + x * 4, y0[x] * yk + ybias, r, g, b);
      rgba_pixel(o0 + x * 4 + 4, y0[x + 1] * yk + ybias, r, g, b);
      rgba_pixel(o1 + x * 4, y1[x] * yk + ybias, r, g, b);
      rgba_pixel(o1 + x * 4 + 4, y1[x + 1] * yk + ybias, r, g, b);
    }
  }
}

// The sums of each pair of neighbouring lanes of a and b: a0+a1, a2+a3, b0+b1, b2+b3.
static inline v128_t pair_sums(v128_t a, v128_t b) {
  return wasm_i32x4_add(wasm_i32x4_shuffle(a, b, 0, 2, 4, 6), wasm_i32x4_shuffle(a, b, 1, 3, 5, 7));
}

// Four pixels' weighted sums k0 r + k1 g + k2 b + k3 g, exact in 32 bits: `rgbg` holds them as
// 16-bit lanes r, g, b, g (two pixels in `lo`, two in `hi`), `k` the weights, each below 2^15.
static inline v128_t weighted4(v128_t lo, v128_t hi, v128_t k) {
  return pair_sums(wasm_i32x4_dot_i16x8(lo, k), wasm_i32x4_dot_i16x8(hi, k));
}

// Four weights r, g, b, g for 16-bit lanes: g's weight is split in two (luma's is above 2^15).
static inline v128_t rgbg_weights(i32 r, i32 g, i32 b) {
  const int16_t g1 = (int16_t)(g >> 1), g2 = (int16_t)(g - (g >> 1));
  return wasm_i16x8_make((int16_t)r, g1, (int16_t)b, g2, (int16_t)r, g1, (int16_t)b, g2);
}

// RGBA or BGRA rows of `stride` bytes, even sides, into I420 planes: luma rows of `width`,
// chroma rows of width / 2. Luma is (ybase + yr r + yg g + yb b) >> 16, each chroma sample the
// same of its 2 x 2 pixels' sums with cbase. Each pixel's bytes are reordered r, g, b, g and
// widened to 16 bits, so that one multiply-add instruction takes two of its products.
__attribute__((export_name("rgb_to_i420"))) void rgb_to_i420(const u8* rgb, i32 stride, i32 bgr,
                                                             i32 width, i32 height, u8* yo, u8* uo,
                                                             u8* vo, i32 ybase, i32 yr, i32 yg,
                                                             i32 yb, i32 cbase, i32 ur, i32 ug,
                                                             i32 ub, i32 vr, i32 vg, i32 vb) {
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  const v128_t order = wasm_i8x16_make(ri, 1, bi, 1, 4 + ri, 5, 4 + bi, 5, 8 + ri, 9, 8 + bi, 9,
                                       12 + ri, 13, 12 + bi, 13);
  const v128_t vyb = wasm_i32x4_splat(ybase), vcb = wasm_i32x4_splat(cbase);
  const v128_t ky = rgbg_weights(yr, yg, yb);
  const v128_t ku = rgbg_weights(ur, ug, ub), kv = rgbg_weights(vr, vg, vb);
  const i32 cw = width >> 1;
  const i32 wide = width & ~15;
  for (i32 row = 0; row < height; row += 2) {
    const u8* a0 = rgb + row * stride;
    const u8* a1 = a0 + stride;
    u8* y0 = yo + row * width;
    u8* y1 = y0 + width;
    u8* uc = uo + (row >> 1) * cw;
    u8* vc = vo + (row >> 1) * cw;
    i32 x = 0;
    for (; x < wide; x += 16) {
      v128_t ly0[4], ly1[4], c[4];
      for (int k = 0; k < 4; k++) {
        const v128_t p = wasm_i8x16_swizzle(wasm_v128_load(a0 + (x + 4 * k) * 4), order);
        const v128_t q = wasm_i8x16_swizzle(wasm_v128_load(a1 + (x + 4 * k) * 4), order);
        const v128_t plo = wasm_u16x8_extend_low_u8x16(p), phi = wasm_u16x8_extend_high_u8x16(p);
        const v128_t qlo = wasm_u16x8_extend_low_u8x16(q), qhi = wasm_u16x8_extend_high_u8x16(q);
        ly0[k] = wasm_i32x4_shr(wasm_i32x4_add(weighted4(plo, phi, ky), vyb), SHIFT);
        ly1[k] = wasm_i32x4_shr(wasm_i32x4_add(weighted4(qlo, qhi, ky), vyb), SHIFT);
        // Each 2 x 2 block's sums: the rows added, then each pixel to its neighbour.
        const v128_t s0 = wasm_i16x8_add(plo, qlo), s1 = wasm_i16x8_add(phi, qhi);
        c[k] = wasm_i16x8_add(wasm_i16x8_shuffle(s0, s1, 0, 1, 2, 3, 8, 9, 10, 11),
                              wasm_i16x8_shuffle(s0, s1, 4, 5, 6, 7, 12, 13, 14, 15));
      }
      wasm_v128_store(y0 + x, wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(ly0[0], ly0[1]),
                                                      wasm_i16x8_narrow_i32x4(ly0[2], ly0[3])));
      wasm_v128_store(y1 + x, wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(ly1[0], ly1[1]),
                                                      wasm_i16x8_narrow_i32x4(ly1[2], ly1[3])));
      v128_t us[2], vs[2];
      for (int k = 0; k < 2; k++) {
        us[k] = wasm_i32x4_shr(wasm_i32x4_add(weighted4(c[2 * k], c[2 * k + 1], ku), vcb), SHIFT);
        vs[k] = wasm_i32x4_shr(wasm_i32x4_add(weighted4(c[2 * k], c[2 * k + 1], kv), vcb), SHIFT);
      }
      const v128_t u8s = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(us[0], us[1]),
                                                 wasm_i16x8_narrow_i32x4(us[0], us[1]));
      const v128_t v8s = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(vs[0], vs[1]),
                                                 wasm_i16x8_narrow_i32x4(vs[0], vs[1]));
      wasm_v128_store64_lane(uc + (x >> 1), u8s, 0);
      wasm_v128_store64_lane(vc + (x >> 1), v8s, 0);
    }
    for (; x < width; x += 2) {
      const u8* p = a0 + x * 4;
      const u8* q = a1 + x * 4;
      i32 sum_r = 0, sum_g = 0, sum_b = 0;
      for (int k = 0; k < 2; k++) {
        const u8* pk = p + 4 * k;
        const u8* qk = q + 4 * k;
        y0[x + k] = (u8)((ybase + yr * pk[ri] + yg * pk[1] + yb * pk[bi]) >> SHIFT);
        y1[x + k] = (u8)((ybase + yr * qk[ri] + yg * qk[1] + yb * qk[bi]) >> SHIFT);
        sum_r += pk[ri] + qk[ri];
        sum_g += pk[1] + qk[1];
        sum_b += pk[bi] + qk[bi];
      }
      uc[x >> 1] = (u8)((cbase + ur * sum_r + ug * sum_g + ub * sum_b) >> SHIFT);
      vc[x >> 1] = (u8)((cbase + vr * sum_r + vg * sum_g + vb * sum_b) >> SHIFT);
    }
  }
}
