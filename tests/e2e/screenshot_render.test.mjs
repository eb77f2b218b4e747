// The screenshot renderer and the shader background in the real engine: the PNG that
// renderScreenshot makes, decoded and read at known pixels, and the WebGL scene against a
// reference computed here.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor, waitForView } from "./harness.mjs";

let app;
const shots = process.env.LQ_SNAPSHOT_DIR;

// Page helpers: fixtures drawn on a canvas, a render with a plain frame unless told otherwise,
// and the decoded PNG as {w, h, px(x, y) → [r, g, b, a]}.
const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const canvasOf = (w, h, paint) => {
  const c = document.createElement("canvas");
  c.width = w; c.height = h;
  if (paint) paint(c.getContext("2d"), w, h);
  return c;
};
const urlOf = (w, h, paint) => canvasOf(w, h, paint).toDataURL("image/png");
const solid = (w, h, colour) => urlOf(w, h, (ctx) => { ctx.fillStyle = colour; ctx.fillRect(0, 0, w, h); });
// Every pixel its own colour, so that any shift or resampling shows.
const pattern = (w, h) => urlOf(w, h, (ctx) => {
  const d = ctx.createImageData(w, h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const i = (y * w + x) * 4;
    d.data[i] = (x * 4) & 255; d.data[i + 1] = (y * 6) & 255; d.data[i + 2] = (x * y + 17) & 255; d.data[i + 3] = 255;
  }
  ctx.putImageData(d, 0, 0);
});
const pixelsOf = (source, w, h) => {
  const data = canvasOf(w, h, (ctx) => ctx.drawImage(source, 0, 0)).getContext("2d").getImageData(0, 0, w, h).data;
  return { w, h, data, px: (x, y) => Array.from(data.subarray((y * w + x) * 4, (y * w + x) * 4 + 4)) };
};
const decode = async (bytes) => {
  const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
  const img = new Image(); img.src = url; await img.decode();
  URL.revokeObjectURL(url);
  return pixelsOf(img, img.naturalWidth, img.naturalHeight);
};
const PLAIN = {
  padding: 0, borderRadius: 0, background: "transparent", backgroundImage: null, backgroundBlur: 0,
  shaderEnabled: false, shaderParams: null, shadowX: 0, shadowY: 0, shadowBlur: 0, shadowSpread: 0,
  shadowColor: "#000000", shadowOpacity: 0, shadowInset: false, blurs: [], arrows: [], stickers: [],
};
const render = async (fields) => decode(await T.renderScreenshot({ ...PLAIN, ...fields }));
const OFF = { enabled: false };
const shaderOf = (changes) => {
  const p = T.defaultShaderParams();
  for (const [k, v] of Object.entries(changes)) p[k] = typeof v === "object" ? { ...p[k], ...v } : v;
  return p;
};
const shaderPixels = (w, h, t, params) =>
  pixelsOf(canvasOf(w, h, (ctx) => T.drawShaderBackground(ctx, w, h, t, params)), w, h);
const b64 = (bytes) => { let s = ""; for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768)); return btoa(s); };
`;

const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

const near = (actual, expected, tolerance, what) =>
  assert.ok(
    actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance),
    `${what}: ${JSON.stringify(actual)} is not within ${tolerance} of ${JSON.stringify(expected)}`,
  );

before(async () => {
  app = await startApp();
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("padding 0 and radius 0 give the picture bit for bit; padding p gives (n+2p)×(r+2p)", async () => {
  const r = await page(`
    const src = pattern(60, 40);
    const img = new Image(); img.src = src; await img.decode();
    const want = pixelsOf(img, 60, 40);
    const out = await render({ imageData: src });
    let diff = 0;
    for (let i = 0; i < want.data.length; i++) if (want.data[i] !== out.data[i]) diff++;
    const padded = await render({ imageData: src, padding: 13, borderRadius: 4 });
    return { size: [out.w, out.h], diff, padded: [padded.w, padded.h],
             shifted: [padded.px(13 + 20, 13 + 10), want.px(20, 10)] };`);
  assert.deepEqual(r.size, [60, 40]);
  assert.equal(r.diff, 0);
  assert.deepEqual(r.padded, [86, 66]);
  assert.deepEqual(r.shifted[0], r.shifted[1]);
});

test("corners: the radius is clamped to half the short side, and the curve is quadratic", async () => {
  const r = await page(`
    const small = solid(60, 40, "#ff0000");
    const clamped = await T.renderScreenshot({ ...PLAIN, imageData: small, borderRadius: 50 });
    const twenty = await T.renderScreenshot({ ...PLAIN, imageData: small, borderRadius: 20 });
    const c = await decode(clamped);
    const big = await render({ imageData: solid(200, 200, "#ff0000"), borderRadius: 50 });
    return { same: b64(clamped) === b64(twenty), corner: c.px(2, 2)[3], inside: c.px(8, 8)[3],
             topMiddle: c.px(30, 0)[3], q13: big.px(13, 13), q10: big.px(10, 10)[3] };`);
  assert.equal(r.same, true, "radius 50 on 60×40 draws as 20");
  assert.equal(r.corner, 0);
  assert.equal(r.inside, 255);
  assert.equal(r.topMiddle, 255);
  // A quadratic corner of radius 50 passes (12.5, 12.5); a circular arc would leave (13, 13) clear.
  assert.deepEqual(r.q13, [255, 0, 0, 255]);
  assert.equal(r.q10, 0);
});

test("backgrounds: transparent, a colour, a gradient and fills the context refuses", async () => {
  const r = await page(`
    const imageData = solid(20, 20, "#00ff00");
    const margins = async (background) => {
      const o = await render({ imageData, padding: 40, background });
      return { left: o.px(1, 50), mid: o.px(50, 1), right: o.px(98, 50) };
    };
    return {
      transparent: await margins("transparent"),
      white: await margins("#ffffff"),
      gradient: await margins("linear-gradient(90deg, #000000 0%, #ffffff 100%)"),
      defaultAngle: await margins("linear-gradient(#000000, #ffffff)"),
      badStop: await margins("linear-gradient(90deg, notacolour, #ffffff)"),
      circle: await margins("radial-gradient(circle, #ff0000, #0000ff)"),
      badColour: await margins("definitely not a colour"),
    };`);
  assert.deepEqual(r.transparent.left, [0, 0, 0, 0]);
  assert.deepEqual(r.white.mid, [255, 255, 255, 255]);
  near(r.gradient.left, [1, 1, 1, 255], 3, "gradient left");
  near(r.gradient.mid, [128, 128, 128, 255], 3, "gradient middle");
  near(r.gradient.right, [254, 254, 254, 255], 3, "gradient right");
  // 135 degrees: the top middle and the left middle lie on one line across the gradient.
  near(r.defaultAngle.mid, r.defaultAngle.left, 3, "135° default");
  assert.ok(r.defaultAngle.right[0] > 150, "135° runs towards the bottom right");
  for (const bad of [r.badStop, r.circle, r.badColour]) {
    assert.deepEqual(bad.left, [0, 0, 0, 255]);
  }
});

test("the shadow falls below the picture; none with inset or opacity 0; no trace of its shape", async () => {
  const r = await page(`
    const imageData = solid(40, 40, "#ffffff");
    const base = { imageData, padding: 40, shadowY: 10, shadowOpacity: 0.5, shadowColor: "#ff0000" };
    const probe = (o) => ({ below: o.px(60, 85), above: o.px(60, 35), left: o.px(35, 60),
                            far: o.px(2, 60), inside: o.px(60, 60) });
    return {
      sharp: probe(await render(base)),
      soft: probe(await render({ ...base, shadowBlur: 20 })),
      spread: probe(await render({ ...base, shadowY: 0, shadowSpread: 8 })),
      noHash: probe(await render({ ...base, shadowColor: "red" })),
      inset: probe(await render({ ...base, shadowInset: true })),
      none: probe(await render({ ...base, shadowOpacity: 0 })),
    };`);
  near(r.sharp.below, [255, 0, 0, 128], 2, "shadow under the bottom edge");
  assert.deepEqual(r.sharp.above, [0, 0, 0, 0]);
  assert.deepEqual(r.sharp.left, [0, 0, 0, 0]);
  assert.deepEqual(r.sharp.far, [0, 0, 0, 0]);
  assert.deepEqual(r.sharp.inside, [255, 255, 255, 255]);
  assert.ok(r.soft.below[3] > 10 && r.soft.below[3] < 128, `soft ${r.soft.below}`);
  assert.ok(r.soft.left[3] > 0, "a blurred shadow reaches beside the picture");
  near(r.spread.left, [255, 0, 0, 128], 2, "spread shadow beside the picture");
  near(r.noHash.below, [0, 0, 0, 128], 2, "a colour without # is black");
  assert.deepEqual(
    [r.inset.below, r.none.below],
    [
      [0, 0, 0, 0],
      [0, 0, 0, 0],
    ],
  );
});

test("an opaque picture (JPEG) gives the same pixels as the same picture with an alpha channel", async () => {
  const r = await page(`
    const jpegUrl = canvasOf(300, 200, (ctx) => {
      const g = ctx.createLinearGradient(0, 0, 300, 200);
      g.addColorStop(0, "#10b981"); g.addColorStop(1, "#f43f5e");
      ctx.fillStyle = g; ctx.fillRect(0, 0, 300, 200);
    }).toDataURL("image/jpeg", 0.9);
    const img = new Image(); img.src = jpegUrl; await img.decode();
    // The decoded JPEG's very pixels, as a PNG with an alpha channel.
    const pngUrl = canvasOf(300, 200, (ctx) => ctx.drawImage(img, 0, 0)).toDataURL("image/png");
    const out = [];
    for (const style of [
      { padding: 40, borderRadius: 12, background: "linear-gradient(135deg, #667eea 0%, #764ba2 100%)",
        shadowBlur: 20, shadowOpacity: 0.5, shadowX: 5, shadowY: 10, shadowSpread: 3 },
      { padding: 17, borderRadius: 12.5, background: "#ffffff", shadowBlur: 0, shadowOpacity: 0.4, shadowY: -6 },
    ]) {
      const a = await render({ ...style, imageData: jpegUrl });
      const b = await render({ ...style, imageData: pngUrl });
      let diff = 0;
      for (let i = 0; i < a.data.length; i++) if (a.data[i] !== b.data[i]) diff++;
      out.push({ diff, size: [a.w, a.h] });
    }
    return out;`);
  assert.deepEqual(r, [
    { diff: 0, size: [380, 280] },
    { diff: 0, size: [334, 234] },
  ]);
});

test("pixelate: a 7×7 region is one sample, 25 pixels are two blocks, only inside the corner clip", async () => {
  const r = await page(`
    const src = pattern(60, 40);
    const img = new Image(); img.src = src; await img.decode();
    const want = pixelsOf(img, 60, 40);
    const seven = await render({ imageData: src, blurs: [{ x: 10, y: 10, w: 7, h: 7 }] });
    const sevenValues = new Set();
    for (let y = 10; y < 17; y++) for (let x = 10; x < 17; x++) sevenValues.add(seven.px(x, y).join());
    // Samples at x 6.25 and 18.75, y 4.5 (a height of 10 would sample on a pixel boundary).
    const wide = await render({ imageData: src, blurs: [{ x: 0, y: 0, w: 25, h: 9 }] });
    const row = Array.from({ length: 25 }, (_, x) => wide.px(x, 3).join());
    const corner = await render({ imageData: src, borderRadius: 15, padding: 5, blurs: [{ x: 0, y: 0, w: 20, h: 20 }] });
    return { sevenValues: [...sevenValues], sample: want.px(13, 13).join(), outside: [seven.px(17, 12).join(), want.px(17, 12).join()],
             row, a: want.px(6, 4).join(), b: want.px(18, 4).join(),
             cornerClear: corner.px(5, 5)[3], cornerInside: corner.px(15, 15)[3] };`);
  assert.deepEqual(r.sevenValues, [r.sample]);
  assert.equal(r.outside[0], r.outside[1]);
  assert.deepEqual(r.row.slice(0, 12), Array(12).fill(r.a));
  assert.deepEqual(r.row.slice(13), Array(12).fill(r.b));
  assert.equal(r.cornerClear, 0);
  assert.equal(r.cornerInside, 255);
});

test("an arrow: round cap, shaft and head, unclipped into the padding", async () => {
  const r = await page(`
    const o = await render({ imageData: solid(200, 100, "#ffffff"),
      arrows: [{ x1: 20, y1: 50, x2: 180, y2: 50, color: "#ff0000", width: 6 }] });
    const thin = await render({ imageData: solid(200, 100, "#ffffff"),
      arrows: [{ x1: 20, y1: 20, x2: 180, y2: 20, color: "#0000ff", width: 0 }] });
    const padded = await render({ imageData: solid(40, 40, "#ffffff"), padding: 20, borderRadius: 10,
      arrows: [{ x1: 10, y1: 20.5, x2: 48, y2: 20.5, color: "#ff0000", width: 4 }] });
    const at = (x, y) => o.px(x, y).slice(0, 3).join();
    return { cap: at(18, 50), beyondCap: at(15, 50), shaft: at(100, 50), shaftEdge: at(100, 52),
             outsideShaft: at(100, 55), head: at(170, 50), headSide: at(170, 54), outsideHead: at(170, 58),
             tip: at(175, 50), past: at(184, 50), widthFive: [thin.px(100, 21).slice(0, 3).join(), thin.px(100, 24).slice(0, 3).join()],
             inPadding: padded.px(20 + 46, 40).slice(0, 3).join() };`);
  const red = "255,0,0";
  const white = "255,255,255";
  assert.deepEqual(
    [r.cap, r.shaft, r.shaftEdge, r.head, r.headSide, r.tip],
    [red, red, red, red, red, red],
  );
  assert.deepEqual(
    [r.beyondCap, r.outsideShaft, r.outsideHead, r.past],
    [white, white, white, white],
  );
  assert.deepEqual(r.widthFive, ["0,0,255", white], "a zero width draws as 5");
  assert.equal(r.inPadding, red);
});

test("a sticker is coloured emoji ink centred where it is placed, 8% of the width high", async () => {
  const r = await page(`
    const o = await render({ imageData: solid(1000, 600, "#ffffff"),
      stickers: [{ id: "s", emoji: "🔥", x: 0.5, y: 0.5, size: 0.08, rotation: 0 }] });
    let minX = 1e9, maxX = -1, minY = 1e9, maxY = -1, coloured = 0;
    for (let y = 200; y < 400; y++) for (let x = 400; x < 600; x++) {
      const [rr, g, b] = o.px(x, y);
      if (rr === 255 && g === 255 && b === 255) continue;
      minX = Math.min(minX, x); maxX = Math.max(maxX, x); minY = Math.min(minY, y); maxY = Math.max(maxY, y);
      if (Math.max(rr, g, b) - Math.min(rr, g, b) > 80) coloured++;
    }
    return { box: [minX, minY, maxX, maxY], coloured };`);
  const [x0, y0, x1, y1] = r.box;
  assert.ok(r.coloured > 1000, `coloured ink: ${r.coloured} pixels`);
  assert.ok(Math.abs((x0 + x1) / 2 - 500) <= 8, `centred across: ${r.box}`);
  assert.ok(Math.abs((y0 + y1) / 2 - 300) <= 10, `centred down: ${r.box}`);
  assert.ok(y1 - y0 > 55 && y1 - y0 <= 100, `about 80 pixels high: ${r.box}`);
});

test("a custom background covers the canvas; its blur blurs; a broken one leaves transparency", async () => {
  const r = await page(`
    const imageData = solid(40, 40, "#000000");
    // Stripes 4 pixels wide: sharp gives only the two colours, a blur gives the grey between.
    // The canvas size (40 + 2·30), so that covering it does not resample.
    const stripes = urlOf(100, 100, (ctx) => { for (let x = 0; x < 100; x += 8) { ctx.fillStyle = "#ffffff"; ctx.fillRect(x, 0, 4, 100); ctx.fillStyle = "#0000ff"; ctx.fillRect(x + 4, 0, 4, 100); } });
    const row = (o) => Array.from({ length: 16 }, (_, i) => o.px(10 + i, 10).slice(0, 3).join());
    const sharp = await render({ imageData, padding: 30, backgroundImage: stripes });
    const blurred = await render({ imageData, padding: 30, backgroundImage: stripes, backgroundBlur: 6 });
    const broken = await render({ imageData, padding: 30, backgroundImage: "data:image/png;base64,AAAA", background: "#ff0000" });
    return { sharp: [...new Set(row(sharp))], blurred: [...new Set(row(blurred))], broken: broken.px(2, 2) };`);
  assert.deepEqual(r.sharp.sort(), ["0,0,255", "255,255,255"]);
  // Stripes 4 pixels wide under a blur of 6 mix to the colour halfway between.
  for (const value of r.blurred) near(value.split(",").map(Number), [128, 128, 255], 8, "blurred");
  assert.deepEqual(r.broken, [0, 0, 0, 0]);
});

test("failures: no image data, a picture that does not load", async () => {
  const r = await page(`
    const msg = (p) => p.then(() => "resolved", (e) => String(e?.message ?? e));
    return { empty: await msg(T.renderScreenshot({ ...PLAIN, imageData: "" })),
             broken: await msg(T.renderScreenshot({ ...PLAIN, imageData: "data:image/png;base64,AAAA" })) };`);
  assert.equal(r.empty, "No image data");
  assert.notEqual(r.broken, "resolved");
});

test("shader: flat base with layers off, the 92% cap, halftone dots and gaps", async () => {
  const r = await page(`
    const off = { blob1: OFF, blob2: OFF, swirl: OFF, halftone: OFF };
    const flat = shaderPixels(64, 48, 3, shaderOf({ ...off, baseColor: "#336699" }));
    const white = shaderPixels(64, 48, 3, shaderOf({ ...off, baseColor: "#ffffff" }));
    const spread = (p) => { let lo = [255, 255, 255], hi = [0, 0, 0];
      for (let i = 0; i < p.data.length; i += 4) for (let c = 0; c < 3; c++) { lo[c] = Math.min(lo[c], p.data[i + c]); hi[c] = Math.max(hi[c], p.data[i + c]); }
      return [lo, hi]; };
    const capped = shaderPixels(64, 64, 0, shaderOf({ ...off, baseColor: "#000000",
      blob1: { enabled: true, colorA: "#ffffff", colorB: "#ffffff", size: 100, deformation: 0 } }));
    const ht = shaderPixels(200, 100, 1, shaderOf({ ...off, baseColor: "#ffffff", halftone: { enabled: true, strength: 1, size: 20 } }));
    // Cell centres lie on pixel corners (multiples of 20 plus 10); the pixel at 10 is 0.5 off.
    return { flat: spread(flat), white: spread(white), capped: capped.px(32, 32),
             dot: ht.px(50, 50), dotUp: ht.px(50, 43), dotSide: ht.px(57, 50), gap: ht.px(60, 60) };`);
  near(r.flat[0], [51, 102, 153], 1, "layers off, lowest");
  near(r.flat[1], [51, 102, 153], 1, "layers off, highest");
  near(r.white[0], [255, 255, 255], 1, "white base");
  near(r.capped, [235, 235, 235, 255], 1, "92% towards a huge blob");
  near(r.dot, [255, 255, 255, 255], 1, "dot centre");
  // The dot reaches half a cell up and down, half a cell / aspect (2) to the side.
  near(r.dotUp, [255, 255, 255, 255], 1, "7 px above the centre");
  near(r.dotSide, [178, 178, 178, 255], 2, "7 px beside the centre");
  near(r.gap, [178, 178, 178, 255], 2, "between the dots");
});

test("shader: the live animator, the shared surface and a second draw agree at the same time", async () => {
  const r = await page(`
    const params = shaderOf({ halftone: { enabled: true, strength: 0.5, size: 8 } });
    const t = 7.25;
    const live = canvasOf(96, 64);
    const animator = new T.ShaderAnimator(live, params);
    animator.renderAt(t * params.speed);
    const a = pixelsOf(live, 96, 64);
    animator.destroy();
    const b = shaderPixels(96, 64, t, params);
    const c = shaderPixels(96, 64, t, params);
    const d = shaderPixels(96, 64, t + 5, params);
    let ab = 0, bc = 0, bd = 0;
    for (let i = 0; i < a.data.length; i++) {
      ab = Math.max(ab, Math.abs(a.data[i] - b.data[i]));
      bc = Math.max(bc, Math.abs(b.data[i] - c.data[i]));
      bd = Math.max(bd, Math.abs(b.data[i] - d.data[i]));
    }
    return { ab, bc, bd };`);
  assert.equal(r.ab, 0);
  assert.equal(r.bc, 0);
  assert.ok(r.bd > 10, "another time draws another scene");
});

test("shader: the scene matches a reference computed in JS (swirl off, deformation 0)", async () => {
  const r = await page(`
    const params = shaderOf({ swirl: OFF, blob1: { deformation: 0 }, blob2: { deformation: 0 }, baseColor: "#0a0812" });
    const W = 120, H = 80, seconds = 5.5, t = seconds * params.speed;
    const got = shaderPixels(W, H, seconds, params);
    const rgb = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
    const base = rgb(params.baseColor);
    const A = W / H;
    const blobs = [
      [params.blob1, 0.55, [(t) => [A * (0.30 + 0.32 * Math.sin(0.37 * t)), 0.35 + 0.30 * Math.cos(0.29 * t)],
                            (t) => [A * (0.70 + 0.28 * Math.cos(0.41 * t + 1.57)), 0.65 + 0.28 * Math.sin(0.33 * t + 2.09)]], [1, 0.85]],
      [params.blob2, 0.52, [(t) => [A * (0.50 + 0.30 * Math.cos(0.31 * t + 3.14)), 0.50 + 0.28 * Math.sin(0.43 * t + 1.05)],
                            (t) => [A * (0.38 + 0.24 * Math.sin(0.53 * t + 0.52)), 0.58 + 0.24 * Math.cos(0.61 * t + 3.67)]], [1, 0.9]],
    ];
    const scene = (u, v) => {
      const q = [A * u, v];
      let sc = [0, 0, 0], sw = 0;
      for (const [b, k, centres, scales] of blobs) {
        const rho = k * b.size;
        const colours = [rgb(b.colorA), rgb(b.colorB)];
        centres.forEach((c, j) => {
          const [cx, cy] = c(t);
          const rr = rho * scales[j];
          const w = Math.exp(-((q[0] - cx) ** 2 + (q[1] - cy) ** 2) / (0.5 * rr * rr));
          for (let i = 0; i < 3; i++) sc[i] += colours[j][i] * w;
          sw += w;
        });
      }
      let col = base.slice();
      if (sw > 0.001) { const m = Math.min(Math.max(0.6 * sw, 0), 0.92); col = col.map((x, i) => x + (sc[i] / sw - x) * m); }
      const lum = base[0] * 0.299 + base[1] * 0.587 + base[2] * 0.114;
      const vx = 2 * u - 1, vy = 2 * v - 1;
      const m = 0.18 * (vx * vx + vy * vy) * (1 - 0.6 * lum);
      return col.map((x, i) => Math.min(Math.max(x + (base[i] - x) * m, 0), 1) * 255);
    };
    let worst = 0, spread = 0;
    for (let y = 0; y < H; y += 3) for (let x = 0; x < W; x += 3) {
      // Row y from the top has its centre at H - y - 0.5 from the bottom: uv.y = 1 - that / H.
      const want = scene((x + 0.5) / W, 1 - (H - y - 0.5) / H);
      const have = got.px(x, y);
      for (let i = 0; i < 3; i++) worst = Math.max(worst, Math.abs(want[i] - have[i]));
      spread = Math.max(spread, Math.abs(want[0] - scene(0.5, 0.5)[0]));
    }
    return { worst, spread };`);
  assert.ok(r.spread > 20, "the fixture has structure to compare");
  assert.ok(r.worst <= 3, `largest channel difference ${r.worst}/255`);
});

test("renders at 20 sizes share one context and leave the live layer drawing", async () => {
  const r = await page(`
    T.releaseShaderBackground();
    const before = T.sharedShaderSurface.contextsMade;
    const live = canvasOf(64, 48);
    const params = shaderOf({ blob1: OFF, blob2: OFF, swirl: OFF, baseColor: "#204060" });
    const animator = new T.ShaderAnimator(live, params);
    const imageData = solid(30, 20, "#ffffff");
    for (let i = 0; i < 20; i++) {
      await T.renderScreenshot({ ...PLAIN, imageData, padding: 5 + i * 3, shaderEnabled: true, shaderParams: params });
    }
    animator.renderAt(1);
    const still = pixelsOf(live, 64, 48).px(32, 24);
    const lost = live.getContext("webgl2").isContextLost();
    animator.destroy();
    const lostAfterDestroy = live.getContext("webgl2").isContextLost();
    T.releaseShaderBackground();
    return { made: T.sharedShaderSurface.contextsMade - before, still, lost, lostAfterDestroy };`);
  assert.equal(r.made, 1);
  assert.equal(r.lost, false);
  near(r.still, [32, 64, 96, 255], 1, "the live layer after the renders");
  assert.equal(r.lostAfterDestroy, true, "destroy gives the context back");
});

test("renders of a real capture, written for a look", async (t) => {
  if (!shots) return t.skip("LQ_SNAPSHOT_DIR is not set");
  mkdirSync(shots, { recursive: true });
  const r = await page(`
    const png = await window.__LQ_BRIDGE__.invoke("capture_fullscreen", {});
    const imageData = URL.createObjectURL(new Blob([png], { type: "image/png" }));
    const style = { ...PLAIN, padding: 64, borderRadius: 12, shadowBlur: 20, shadowOpacity: 0.4, shadowY: 10 };
    const photo = urlOf(320, 200, (ctx) => {
      const g = ctx.createLinearGradient(0, 0, 320, 200); g.addColorStop(0, "#f97316"); g.addColorStop(1, "#0ea5e9");
      ctx.fillStyle = g; ctx.fillRect(0, 0, 320, 200);
      ctx.fillStyle = "#ffffff"; for (let i = 0; i < 12; i++) ctx.fillRect(i * 27, 40 + (i % 3) * 40, 14, 14);
    });
    const annotations = { blurs: [{ x: 0, y: 0, w: 220, h: 50 }],
      arrows: [{ x1: 300, y1: 300, x2: 120, y2: 120, color: "#ff0000", width: 6 }],
      stickers: [{ id: "a", emoji: "🎉", x: 0.8, y: 0.25, size: 0.08, rotation: -15 }] };
    const out = {};
    out.default = b64(await T.renderScreenshot({ ...style, ...annotations, imageData, background: "linear-gradient(135deg, #667eea 0%, #764ba2 100%)" }));
    out.preset = b64(await T.renderScreenshot({ ...style, imageData, background: "linear-gradient(135deg,#4158D0 0%,#C850C0 46%,#FFCC70 100%)" }));
    out.shader = b64(await T.renderScreenshot({ ...style, imageData, shaderEnabled: true, shaderParams: shaderOf({ halftone: { enabled: true } }) }));
    out.blurredImage = b64(await T.renderScreenshot({ ...style, imageData, backgroundImage: photo, backgroundBlur: 12 }));
    URL.revokeObjectURL(imageData);
    return out;`);
  for (const [name, data] of Object.entries(r)) {
    writeFileSync(join(shots, `screenshot-render-${name}.png`), Buffer.from(data, "base64"));
  }
});
