// renderScreenshot of a 3840x2160 picture in the real engine, beside the least any render must
// do (the picture drawn on a canvas of the output size and encoded with toBlob as PNG), with the
// default gradient, the shader, and the shader with its halftone (the picture loaded from its
// URL in each), and the plain render of the same picture as a JPEG, whose header says it is
// opaque, so that only the margins get background and shadow; the shader pass timed alone;
// and the live shader layer's frame time at 1280x720 against one display frame (16.7 ms).
// Run under a display:
//   bash scripts/with-display.sh node bench/screenshot_render.mjs [runs=3]
import { startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const RUNS = Number(process.argv[2] ?? 3);

const app = await startApp();
try {
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  const r = await app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__;
     const runs = ${RUNS};
     const n = 3840, h = 2160, p = 64;
     // A screen-like picture: flat panels, lines of "text" and a photo-like gradient corner.
     const src = document.createElement("canvas");
     src.width = n; src.height = h;
     const s = src.getContext("2d");
     s.fillStyle = "#f4f4f5"; s.fillRect(0, 0, n, h);
     s.fillStyle = "#1e293b"; s.fillRect(0, 0, 480, h);
     let seed = 7;
     const rnd = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
     for (let y = 60; y < h - 40; y += 28) {
       for (let x = 540; x < n - 900; ) {
         const w = 20 + rnd() * 90;
         s.fillStyle = rnd() < 0.1 ? "#2563eb" : "#27272a";
         s.fillRect(x, y, w, 12);
         x += w + 10;
       }
     }
     const g = s.createLinearGradient(n - 860, 0, n, h);
     g.addColorStop(0, "#f97316"); g.addColorStop(1, "#0ea5e9");
     s.fillStyle = g; s.fillRect(n - 860, 0, 860, h);
     const png = await new Promise((res) => src.toBlob(res, "image/png"));
     const imageData = URL.createObjectURL(png);

     const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
     const time = async (fn) => {
       await fn(); // warm-up
       const xs = [];
       for (let i = 0; i < runs; i++) { const t0 = performance.now(); await fn(); xs.push(performance.now() - t0); }
       return median(xs);
     };
     const W = n + 2 * p, H = h + 2 * p;
     // The picture is loaded from its URL each time, as a render must.
     const baselineOf = (url) => time(async () => {
       const pic = new Image();
       await new Promise((res, rej) => { pic.onload = res; pic.onerror = rej; pic.src = url; });
       const c = document.createElement("canvas"); c.width = W; c.height = H;
       c.getContext("2d").drawImage(pic, p, p);
       await new Promise((res) => c.toBlob(res, "image/png"));
     });
     const baseline = await baselineOf(imageData);
     const style = { padding: p, borderRadius: 12, background: "linear-gradient(135deg, #667eea 0%, #764ba2 100%)",
       backgroundImage: null, backgroundBlur: 0, shaderEnabled: false, shaderParams: null,
       shadowX: 0, shadowY: 10, shadowBlur: 20, shadowSpread: 0, shadowColor: "#000000",
       shadowOpacity: 0.4, shadowInset: false, blurs: [], arrows: [], stickers: [], imageData };
     const shader = T.defaultShaderParams();
     const halftone = { ...T.defaultShaderParams(), halftone: { enabled: true, strength: 0.6, size: 6 } };
     const plain = await time(() => T.renderScreenshot(style));
     // The same picture as a JPEG, which says by its header that it is opaque.
     const jpeg = URL.createObjectURL(await new Promise((res) => src.toBlob(res, "image/jpeg", 0.92)));
     const jpegBaseline = await baselineOf(jpeg);
     const jpegPlain = await time(() => T.renderScreenshot({ ...style, imageData: jpeg }));
     URL.revokeObjectURL(jpeg);
     const withShader = await time(() => T.renderScreenshot({ ...style, shaderEnabled: true, shaderParams: shader }));
     const withHalftone = await time(() => T.renderScreenshot({ ...style, shaderEnabled: true, shaderParams: halftone }));
     // The shader pass alone: the scene drawn and copied to a 2D canvas, read back to be sure it ran.
     const pass = async (params) => time(async () => {
       const c = document.createElement("canvas"); c.width = W; c.height = H;
       const ctx = c.getContext("2d");
       T.drawShaderBackground(ctx, W, H, 3, params);
       ctx.getImageData(0, 0, 1, 1);
     });
     const shaderPass = await pass(shader);
     const halftonePass = await pass(halftone);
     // The live layer: one frame at 1280x720, finished on the GL side before the clock stops.
     const live = document.createElement("canvas"); live.width = 1280; live.height = 720;
     const animator = new T.ShaderAnimator(live, T.defaultShaderParams());
     const gl = live.getContext("webgl2");
     const px = new Uint8Array(4);
     const frame = (t) => { animator.renderAt(t); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); };
     frame(0);
     const frames = [];
     for (let i = 0; i < 20; i++) { const t0 = performance.now(); frame(i / 60); frames.push(performance.now() - t0); }
     animator.destroy();
     T.releaseShaderBackground();
     URL.revokeObjectURL(imageData);
     return { baseline, plain, jpegBaseline, jpegPlain, withShader, withHalftone, shaderPass, halftonePass, liveFrame: median(frames) };`,
  );
  const ms = (v) => `${v.toFixed(0)} ms`;
  const ratio = (v) => `${(v / r.baseline).toFixed(2)}x`;
  console.log(`baseline (drawImage + toBlob PNG, 3968x2288): ${ms(r.baseline)}`);
  console.log(`renderScreenshot, default gradient: ${ms(r.plain)} (${ratio(r.plain)})`);
  console.log(
    `the same picture as an opaque JPEG: baseline ${ms(r.jpegBaseline)}, default gradient ` +
      `${ms(r.jpegPlain)} (${(r.jpegPlain / r.jpegBaseline).toFixed(2)}x)`,
  );
  console.log(
    `renderScreenshot, shader: ${ms(r.withShader)} (${ratio(r.withShader)}), shader pass ${ms(r.shaderPass)}`,
  );
  console.log(
    `renderScreenshot, shader + halftone: ${ms(r.withHalftone)} (${ratio(r.withHalftone)}), shader pass ${ms(r.halftonePass)}`,
  );
  console.log(`live shader layer, 1280x720: ${r.liveFrame.toFixed(1)} ms a frame (budget 16.7 ms)`);
} finally {
  await app.stop();
  app.home.remove();
}
