// The export's frame compositor in the real engine: the cost of composing one 1920x1080 frame
// with every layer on (the default gradient or the animated shader behind, shadow, zoom,
// a rectangle, a text, an arrow, a blurred area, a webcam picture, the cursor, key chips and a
// card fading in), beside drawing the bare picture into the same canvas in the same run, as p50
// and p95 and their ratio; and the shader background's share (the same frames with the plain
// background). Each frame is read back one pixel, so the drawing is done when it is timed.
// Run under a display:
//   bash scripts/with-display.sh node bench/export_frames.mjs [frames=120]
import { startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const FRAMES = Number(process.argv[2] ?? 120);

const app = await startApp();
try {
  await waitForView(app, "main");
  await waitFor("the test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__?.exportFrames"),
  );
  const r = await app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__;
     const X = T.exportFrames;
     const W = 1920, H = 1080, frames = ${FRAMES};
     const canvasOf = (w, h, paint) => {
       const c = document.createElement("canvas"); c.width = w; c.height = h;
       if (paint) paint(c.getContext("2d"));
       return c;
     };
     // A screen-like picture: panels and lines of "text".
     const picture = canvasOf(W, H, (s) => {
       s.fillStyle = "#f4f4f5"; s.fillRect(0, 0, W, H);
       s.fillStyle = "#1e293b"; s.fillRect(0, 0, 300, H);
       for (let y = 40; y < H - 40; y += 24) for (let x = 340; x < W - 200; x += 130) {
         s.fillStyle = (x + y) % 7 ? "#27272a" : "#2563eb"; s.fillRect(x, y, 100, 10);
       }
     });
     const webcam = canvasOf(640, 480, (s) => {
       const g = s.createLinearGradient(0, 0, 640, 480);
       g.addColorStop(0, "#f97316"); g.addColorStop(1, "#0ea5e9");
       s.fillStyle = g; s.fillRect(0, 0, 640, 480);
     });
     const ref = (value) => ({ value });
     const motion = {
       updateCursorPositionAtTime() {},
       cursorEnabled: ref(true), cursorVisible: ref(true), cursorX: ref(0.4), cursorY: ref(0.45),
       cursorClicking: ref(true), cursorStyle: ref("default"), keysEnabled: ref(true),
       activeKeys: ref([{ key: "s", modifiers: ["Control"], pressed: true, timestamp: 1000 }]),
     };
     const base = { id: "", start: 0, end: 1000, fadeIn: 0, fadeOut: 0, color: "#ff3b30",
       strokeWidth: 4, filled: false, radius: 6 };
     const overlays = [
       { ...base, id: "r", type: "rect", x: 0.1, y: 0.1, w: 0.3, h: 0.2 },
       { ...base, id: "t", type: "text", x: 0.5, y: 0.1, w: 0.3, h: 0.1, text: "Export\\nframes",
         color: "#ffffff", bubble: "round", bubbleColor: "#000000", fontFamily: "Arial" },
       { ...base, id: "a", type: "arrow", x: 0.2, y: 0.6, w: 0.2, h: -0.15, strokeWidth: 6 },
       { ...base, id: "b", type: "blur", x: 0.55, y: 0.45, w: 0.3, h: 0.2, radius: 8, blurAmount: 12 },
       { ...base, id: "w", type: "webcam", x: 0.77, y: 0.63, w: 0.2, h: 0.34, shape: "circle",
         borderWidth: 3, borderColor: "#ffffff", shadow: true, mirror: true },
     ];
     const card = { id: "c", bgType: "gradient", bgColor: "#0a0a0a",
       bgGradient: { angle: 135, from: "#1e293b", to: "#0a0a0a" }, bgVideoInPoint: 0,
       bgVideoDuration: 0, bgVideoVolume: 0, bgVideoHasAudio: false, title: "Title",
       subtitle: "Subtitle", textColor: "#ffffff", fontFamily: "Arial", titleSize: 0.12,
       logoScale: 0.2, fadeIn: 1000, fadeOut: 0, audioGain: 1, audioFadeIn: 0, audioFadeOut: 0 };
     const styleOf = (shader) => ({ padding: 64, borderRadius: 12,
       background: "linear-gradient(135deg, #667eea 0%, #764ba2 100%)", backgroundBlur: 0,
       shadowColor: "#000000", shadowBlur: 20, shadowOpacity: 0.4, shadowX: 0, shadowY: 10,
       shaderEnabled: shader, shaderParams: shader ? T.defaultShaderParams() : null });
     const snapshotOf = (shader) => ({ style: styleOf(shader), backgroundImage: null,
       video: { width: W, height: H },
       zoom: { enabled: true, deadZone: { radius: 0.15, falloff: 0.1 }, followStrength: 0.6,
         keyframes: [{ id: "k", time: 0, x: 0.4, y: 0.45, scale: 1.6, duration: 1000, easeIn: 0.3, easeOut: 0.3 }] },
       overlays, cards: [card], editList: [{ kind: "card", cardId: "c", duration: 2000 }],
       webcamOffset: 0, keys: { color: "light", size: "medium", position: "bottom-center" }, motion });
     const out = canvasOf(W, H).getContext("2d", { alpha: false, desynchronized: true });
     const settle = () => out.getImageData(0, 0, 1, 1);
     const pct = (xs, p) => xs.slice().sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];
     const timed = (draw) => {
       for (let i = 0; i < 5; i++) { draw(i); settle(); }
       const xs = [];
       for (let i = 0; i < frames; i++) {
         const t0 = performance.now(); draw(i + 5); settle(); xs.push(performance.now() - t0);
       }
       return { p50: pct(xs, 0.5), p95: pct(xs, 0.95) };
     };
     const composed = (shader) => {
       const c = X.createFrameCompositor(snapshotOf(shader));
       const r = timed((i) => c.drawEditedFrame(out, picture, i / 30, i / 30, { webcam }));
       c.forget();
       return r;
     };
     const bare = timed(() => out.drawImage(picture, 0, 0, W, H));
     const shader = composed(true);
     const plain = composed(false);
     const bareAfter = timed(() => out.drawImage(picture, 0, 0, W, H));
     return { bare, bareAfter, shader, plain };`,
  );
  const f = (x) => x.toFixed(1).padStart(7);
  const row = (name, x, against) =>
    console.log(
      `${name.padEnd(34)} p50 ${f(x.p50)} ms  p95 ${f(x.p95)} ms` +
        (against
          ? `   ×${(x.p50 / against.p50).toFixed(1)} p50, ×${(x.p95 / against.p95).toFixed(1)} p95`
          : ""),
    );
  console.log(`1920x1080, ${FRAMES} frames each, every layer on`);
  row("bare picture (before)", r.bare);
  row("composed, shader background", r.shader, r.bare);
  row("composed, gradient background", r.plain, r.bare);
  row("bare picture (after)", r.bareAfter);
  const share = (r.shader.p50 - r.plain.p50) / r.shader.p50;
  console.log(`shader background's share of a composed frame (p50): ${(share * 100).toFixed(0)} %`);
} finally {
  await app.stop();
  app.home.remove();
}
