// The screenshot editor canvas in the real engine: redrawing its image canvas for a 3840x2160
// picture with 20 blur regions and 10 arrows, beside drawing the picture alone on the same canvas
// (both read back one pixel, so the drawing has finished); and the page's frame rate while the
// view is panned with the middle button (real pointer input, xdotool) over the live shader
// background, beside its rate at rest without the shader.
// Run under a display:
//   bash scripts/with-display.sh node bench/editor_canvas.mjs [runs=5]
import { execFileSync } from "node:child_process";
import { startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const xdotool = (args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" });

const app = await startApp();
const page = (body) =>
  app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__; const editor = T.editor(); const viewport = T.viewport();
     const $ = (s) => document.querySelector(s);
     ${body}`,
  );

// The page's animation frames over `ms`, while `during` runs in this process.
async function frameRate(ms, during = () => {}) {
  await page(`window.__frames = []; window.__moves = 0;
    const obs = new MutationObserver(() => window.__moves++);
    obs.observe($("#capture-target"), { attributes: true, attributeFilter: ["style"] });
    window.__stopFrames = () => obs.disconnect();
    const loop = (t) => { window.__frames.push(t); if (window.__frames.length < 100000) window.__frame = requestAnimationFrame(loop); };
    window.__frame = requestAnimationFrame(loop);
    return true;`);
  const t0 = Date.now();
  during();
  const left = ms - (Date.now() - t0);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
  return page(`cancelAnimationFrame(window.__frame); window.__stopFrames();
    const f = window.__frames; const span = (f[f.length - 1] - f[0]) / 1000;
    return { fps: (f.length - 1) / span, updates: window.__moves };`);
}

try {
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(
    `$("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`,
  );
  const redraw = await page(`
    const n = 3840, h = 2160, runs = ${RUNS};
    const src = document.createElement("canvas"); src.width = n; src.height = h;
    const s = src.getContext("2d");
    s.fillStyle = "#f4f4f5"; s.fillRect(0, 0, n, h);
    let seed = 7;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
    for (let y = 60; y < h - 40; y += 28) for (let x = 40; x < n - 40; ) {
      const w = 20 + rnd() * 90; s.fillStyle = rnd() < 0.1 ? "#2563eb" : "#27272a"; s.fillRect(x, y, w, 12); x += w + 10;
    }
    const url = URL.createObjectURL(await new Promise((res) => src.toBlob(res, "image/png")));
    editor.setImage(url, null);
    const image = new Image(); image.src = url; await image.decode();
    for (let i = 0; i < 20; i++) editor.addBlur({ x: rnd() * (n - 400), y: rnd() * (h - 300), w: 60 + rnd() * 340, h: 40 + rnd() * 260 });
    for (let i = 0; i < 10; i++) editor.addArrow({ x1: rnd() * n, y1: rnd() * h, x2: rnd() * n, y2: rnd() * h, color: "#ff0000", width: 5 });
    const canvas = $("[data-lq-image-canvas]");
    const ctx = canvas.getContext("2d");
    const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
    const time = (fn) => {
      fn();
      const xs = [];
      for (let i = 0; i < runs; i++) { const t0 = performance.now(); fn(); ctx.getImageData(0, 0, 1, 1); xs.push(performance.now() - t0); }
      return median(xs);
    };
    const plain = time(() => { ctx.clearRect(0, 0, n, h); ctx.drawImage(image, 0, 0); });
    const full = time(() => T.drawAnnotatedPicture(ctx, image, editor.blurs, editor.arrows));
    return { plain, full, size: [canvas.width, canvas.height] };`);
  console.log(
    `image canvas ${redraw.size.join("x")}: drawImage alone ${redraw.plain.toFixed(1)} ms, ` +
      `with 20 blurs and 10 arrows ${redraw.full.toFixed(1)} ms (${(redraw.full / redraw.plain).toFixed(2)}x)`,
  );

  const rest = await frameRate(2000);
  await page(`editor.shaderEnabled = true; return true;`);
  await waitFor("the shader layer", () => page(`return !!$("#capture-target .shader-bg-canvas");`));
  const shaderRest = await frameRate(2000);
  const box = await page(
    `const r = $("#capture-target").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
  );
  const xid = (await app.control.windows()).main.xid;
  const info = execFileSync("xwininfo", ["-id", String(xid)], { encoding: "utf8" });
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  const [sx, sy] = [
    field("Absolute upper-left X") + Math.round(box[0]),
    field("Absolute upper-left Y") + Math.round(box[1]),
  ];
  // 150 moves of 2 px, one every 16 ms, in one xdotool run.
  const moves = [];
  for (let i = 1; i <= 150; i++) moves.push("mousemove", sx + 2 * i, sy, "sleep", 0.016);
  const panning = await frameRate(3000, () =>
    xdotool(["mousemove", sx, sy, "mousedown", 2, ...moves, "mouseup", 2]),
  );
  await page(`editor.shaderEnabled = false; viewport.reset(); return true;`);
  console.log(
    `frame rate at rest without the shader (the display's rate here): ${rest.fps.toFixed(1)} fps`,
  );
  console.log(`frame rate at rest over the live shader: ${shaderRest.fps.toFixed(1)} fps`);
  console.log(
    `frame rate while panning over the live shader: ${panning.fps.toFixed(1)} fps, ` +
      `${panning.updates} transform updates for 150 pointer moves`,
  );
} finally {
  await app.stop();
  app.home.remove();
}
