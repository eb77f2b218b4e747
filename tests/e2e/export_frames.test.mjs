// Exported frames in the real engine: the frame compositor and its painters drawn on small
// canvases and read at known pixels (background, webcam picture, blurred area, cursor, the size
// guards), the one shared WebGL context over a thousand animated frames, and an export frame
// set beside the preview of the same edited session at five times.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { openRecording, openVideoEditor } from "./video_editor_page.mjs";
import { ffmpeg } from "./media.mjs";
import { decodePng } from "./png.mjs";
import { webProcesses } from "./processes.mjs";

const W = 640;
const H = 360;
const FPS = 30;
const SECONDS = 10;

let app;
let work;
const shots = process.env.LQ_SNAPSHOT_DIR;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const X = T.exportFrames;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
const canvasOf = (w, h, paint) => {
  const c = document.createElement("canvas");
  c.width = w; c.height = h;
  if (paint) paint(c.getContext("2d"), w, h);
  return c;
};
const solid = (w, h, colour) => canvasOf(w, h, (ctx) => { ctx.fillStyle = colour; ctx.fillRect(0, 0, w, h); });
// Squares of 4 px, black and white: as much variance as a picture can have.
const checker = (w, h) => canvasOf(w, h, (ctx) => {
  for (let y = 0; y < h; y += 4) for (let x = 0; x < w; x += 4) {
    ctx.fillStyle = ((x + y) / 4) % 2 ? "#ffffff" : "#000000";
    ctx.fillRect(x, y, 4, 4);
  }
});
// This engine keeps a canvas's alpha whatever the context asks for: a frame starts see-through,
// and only what the compositor paints makes it opaque.
const frameOf = (w, h) => canvasOf(w, h).getContext("2d", { alpha: false });
const blackFrameOf = (w, h) => {
  const ctx = frameOf(w, h);
  ctx.fillStyle = "#000000"; ctx.fillRect(0, 0, w, h);
  return ctx;
};
const pixelsOf = (ctx) => {
  const { width: w, height: h } = ctx.canvas;
  const data = ctx.getImageData(0, 0, w, h).data;
  return { w, h, data, px: (x, y) => Array.from(data.subarray((y * w + x) * 4, (y * w + x) * 4 + 3)) };
};
const pngOf = (ctx) => ctx.canvas.toDataURL("image/png");
const ref = (value) => ({ value });
const motionOf = (fields = {}) => ({
  updateCursorPositionAtTime() {},
  cursorEnabled: ref(false), cursorVisible: ref(false), cursorX: ref(0.5), cursorY: ref(0.5),
  cursorClicking: ref(false), cursorStyle: ref("default"), keysEnabled: ref(false),
  activeKeys: ref([]), ...fields,
});
const PLAIN = {
  padding: 0, borderRadius: 0, background: "#000000", backgroundBlur: 0, shadowColor: "#000000",
  shadowBlur: 0, shadowOpacity: 0, shadowX: 0, shadowY: 0, shaderEnabled: false, shaderParams: null,
};
const snapshotOf = ({ style = {}, ...fields } = {}) => ({
  backgroundImage: null, video: { width: 320, height: 180 },
  zoom: { enabled: false, keyframes: [], deadZone: { radius: 0.15, falloff: 0.1 }, followStrength: 0.6 },
  overlays: [], cards: [], editList: [{ kind: "play", start: 0, end: 10 }], webcamOffset: 0,
  keys: { color: "light", size: "medium", position: "bottom-center" }, motion: motionOf(),
  ...fields, style: { ...PLAIN, ...style },
});
const overlayOf = (fields) => ({
  id: "o", start: 0, end: 10, fadeIn: 0, fadeOut: 0, x: 0, y: 0, w: 0.5, h: 0.5,
  color: "#ff3b30", strokeWidth: 4, filled: false, radius: 0, ...fields,
});
`;

const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

const near = (actual, expected, tolerance, what) =>
  assert.ok(
    actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance),
    `${what}: ${JSON.stringify(actual)} is not within ${tolerance} of ${JSON.stringify(expected)}`,
  );

// Saves a page-made PNG data URL into the snapshot folder, to be looked at.
function keep(name, dataUrl) {
  if (!shots || !dataUrl) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `export-${name}.png`), Buffer.from(dataUrl.split(",")[1], "base64"));
}

// A picture that names every place and moment: FFmpeg's test pattern with its moving parts.
function makeRecording(path) {
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `testsrc2=s=${W}x${H}:r=${FPS}:d=${SECONDS}`,
    "-vf",
    "format=yuv420p",
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-g",
    "30",
    "-movflags",
    "+faststart",
    `file:${path}`,
  ]);
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "lq-export-frames-"));
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await openVideoEditor(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("the background: painted as the text says, black where the canvas can paint nothing", async () => {
  const rows = await page(`
    const cases = [
      ["transparent", 0], ["no-such-colour", 0], ["#ff8800", 0], ["#ff8800", 8],
      ["linear-gradient(135deg, #667eea 0%, #764ba2 100%)", 0],
      ["linear-gradient(to right, #ff0000, #0000ff)", 0],
      ["linear-gradient(90deg, #ff0000 0%, #0000ff 100%)", 6],
    ];
    const out = [];
    for (const [background, backgroundBlur] of cases) {
      const ctx = frameOf(320, 180);
      const c = X.createFrameCompositor(snapshotOf({ style: { padding: 40, background, backgroundBlur } }));
      c.drawEditedFrame(ctx, solid(320, 180, "#00ff00"), 0, 0);
      const p = pixelsOf(ctx);
      out.push({ background, backgroundBlur, corner: p.px(0, 0), opaque: p.data.every((v, i) => i % 4 !== 3 || v === 255), end: p.px(319, 179),
        left: p.px(0, 90), right: p.px(319, 90), middle: p.px(160, 90), png: pngOf(ctx) });
      c.forget();
    }
    return out;`);
  const at = (background, blur = 0) =>
    rows.find((r) => r.background === background && r.backgroundBlur === blur);
  for (const r of rows) {
    keep(`background-${r.background.replace(/\W+/g, "-")}-${r.backgroundBlur}`, r.png);
    near(r.middle, [0, 255, 0], 0, `${r.background}: the video in the middle`);
  }
  for (const r of rows) assert.ok(r.opaque, `${r.background}: every pixel opaque`);
  near(at("transparent").corner, [0, 0, 0], 0, "transparent");
  near(at("no-such-colour").corner, [0, 0, 0], 0, "an unknown colour");
  near(at("#ff8800").corner, [255, 136, 0], 0, "a colour");
  // Blurred, a colour keeps its edges: nothing darkens them towards the black beyond.
  near(at("#ff8800", 8).corner, [255, 136, 0], 3, "a blurred colour at the corner");
  // As the preview's CSS runs it: 135 degrees from the top-left corner to the bottom-right one.
  const gradient = at("linear-gradient(135deg, #667eea 0%, #764ba2 100%)");
  near(gradient.corner, [0x66, 0x7e, 0xea], 3, "the default gradient's top-left");
  near(gradient.end, [0x76, 0x4b, 0xa2], 3, "the default gradient's bottom-right");
  const across = at("linear-gradient(to right, #ff0000, #0000ff)");
  near(across.left, [255, 0, 0], 3, "to right: the left edge");
  near(across.right, [0, 0, 255], 3, "to right: the right edge");
  const blurred = at("linear-gradient(90deg, #ff0000 0%, #0000ff 100%)", 6);
  near(blurred.left, [255, 0, 0], 8, "a blurred gradient's left edge");
  near(blurred.right, [0, 0, 255], 8, "a blurred gradient's right edge");
});

test("a background picture covers the frame, centred, and wins over the background text", async () => {
  const rows = await page(`
    // Wider than the frame: red, a white middle, blue; its ends beyond the frame's aspect cut.
    const image = canvasOf(400, 100, (ctx) => {
      ctx.fillStyle = "#ff0000"; ctx.fillRect(0, 0, 40, 100);
      ctx.fillStyle = "#ffffff"; ctx.fillRect(40, 0, 320, 100);
      ctx.fillStyle = "#0000ff"; ctx.fillRect(360, 0, 40, 100);
    });
    return [0, 6].map((backgroundBlur) => {
      const ctx = frameOf(320, 180);
      const c = X.createFrameCompositor(snapshotOf({ backgroundImage: image,
        style: { padding: 40, background: "#00ff00", backgroundBlur } }));
      c.drawEditedFrame(ctx, solid(320, 180, "#000000"), 0, 0);
      const p = pixelsOf(ctx);
      return { left: p.px(0, 0), right: p.px(319, 179), png: pngOf(ctx) };
    });`);
  keep("background-picture", rows[0].png);
  keep("background-picture-blurred", rows[1].png);
  // 400 × 100 cut to 178 × 100 in the middle: white to both edges, no red, blue or green.
  near(rows[0].left, [255, 255, 255], 0, "the cut picture's left edge");
  near(rows[0].right, [255, 255, 255], 0, "the cut picture's right edge");
  near(rows[1].left, [255, 255, 255], 3, "blurred, its corner keeps its colour");
});

test("the webcam picture: mirrored unless told, the last one kept when a frame has none", async () => {
  const r = await page(`
    const cam = canvasOf(64, 64, (ctx) => {
      ctx.fillStyle = "#ff0000"; ctx.fillRect(0, 0, 32, 64);
      ctx.fillStyle = "#0000ff"; ctx.fillRect(32, 0, 32, 64);
    });
    const webcam = (fields) => overlayOf({ type: "webcam", shape: "rounded", radius: 1, borderWidth: 0, shadow: false, ...fields });
    const sides = (overlay, frames) => {
      const ctx = frameOf(320, 180);
      const c = X.createFrameCompositor(snapshotOf({ overlays: [overlay] }));
      for (const extras of frames) c.drawEditedFrame(ctx, solid(320, 180, "#00ff00"), 1, 1, extras);
      const p = pixelsOf(ctx);
      return { left: p.px(10, 45), right: p.px(150, 45), png: pngOf(ctx) };
    };
    return {
      mirrored: sides(webcam({}), [{ webcam: cam }]),
      plain: sides(webcam({ mirror: false }), [{ webcam: cam }]),
      kept: sides(webcam({}), [{ webcam: cam }, {}, { webcam: null }]),
      never: sides(webcam({}), [{}, {}]),
      ellipse: sides(webcam({ shape: undefined }), [{ webcam: cam }]),
    };`);
  keep("webcam-mirrored", r.mirrored.png);
  keep("webcam-ellipse", r.ellipse.png);
  near(r.mirrored.left, [0, 0, 255], 2, "mirrored: blue on the left");
  near(r.mirrored.right, [255, 0, 0], 2, "mirrored: red on the right");
  near(r.plain.left, [255, 0, 0], 2, "mirror false: red on the left");
  near(r.plain.right, [0, 0, 255], 2, "mirror false: blue on the right");
  near(r.kept.right, [255, 0, 0], 2, "the previous picture reused");
  near(r.never.left, [0, 255, 0], 0, "no picture yet: the video shows");
  // Without a shape, an ellipse: its corner shows the video beneath.
  near(r.ellipse.left, [0, 0, 255], 2, "the ellipse's middle");
  const corner = await page(`
    const ctx = frameOf(320, 180);
    const cam = solid(64, 64, "#0000ff");
    X.drawWebcamPip(ctx, { x: 0, y: 0, w: 320, h: 180 }, overlayOf({ type: "webcam", borderWidth: 0 }), cam, 1);
    return [pixelsOf(ctx).px(2, 2), pixelsOf(ctx).px(80, 45)];`);
  near(corner[0], [0, 0, 0], 0, "outside the ellipse");
  near(corner[1], [0, 0, 255], 2, "inside the ellipse");
});

test("a blurred area: less variance inside its box than outside, on the zoomed picture", async () => {
  const r = await page(`
    const ctx = frameOf(320, 180);
    const c = X.createFrameCompositor(snapshotOf({
      overlays: [overlayOf({ type: "blur", x: 0.25, y: 0.25, w: 0.5, h: 0.5, radius: 8 })],
    }));
    c.drawEditedFrame(ctx, checker(320, 180), 1, 1);
    const p = pixelsOf(ctx);
    const variance = (x0, y0, x1, y1) => {
      let n = 0, sum = 0, sq = 0;
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) {
        const v = p.px(x, y)[1]; n++; sum += v; sq += v * v;
      }
      return sq / n - (sum / n) ** 2;
    };
    return { inside: variance(100, 60, 220, 120), outside: variance(10, 5, 310, 40), png: pngOf(ctx) };`);
  keep("blur-area", r.png);
  assert.ok(r.outside > 10000, `the checker's variance ${r.outside}`);
  assert.ok(r.inside < r.outside / 20, `inside ${r.inside}, outside ${r.outside}`);
});

test("the cursor: the arrow's tip on the point, smaller and haloed while clicking", async () => {
  const r = await page(`
    const at = (clicking, style) => {
      const ctx = blackFrameOf(200, 100);
      X.drawExportCursor(ctx, 50, 30, clicking, style);
      const p = pixelsOf(ctx);
      return { tip: p.px(51, 33), leftOfTip: p.px(45, 30), lowEdge: p.px(51, 46),
        halo: p.px(35, 30), beam: p.px(50, 22), png: pngOf(ctx),
        // How many rows of the I-beam's column are bright: its height.
        stem: Array.from({ length: 100 }, (_, y) => p.px(50, y)).filter(([r, g]) => r > 170 && g > 150).length };
    };
    return { arrow: at(false, "default"), clicking: at(true, "pointer"), text: at(false, "text"),
      textClicking: at(true, "text") };`);
  keep("cursor-arrow", r.arrow.png);
  keep("cursor-clicking", r.clicking.png);
  keep("cursor-text", r.text.png);
  assert.ok(
    r.arrow.tip.every((v) => v > 200),
    `the tip ${r.arrow.tip}`,
  );
  assert.ok(
    r.arrow.leftOfTip.every((v) => v < 60),
    `left of the tip ${r.arrow.leftOfTip}`,
  );
  assert.ok(
    r.arrow.lowEdge.every((v) => v > 200),
    `the arrow's low edge ${r.arrow.lowEdge}`,
  );
  // The halo lies over the cursor: its white turns warm.
  const [tr, tg, tb] = r.clicking.tip;
  assert.ok(tr > 190 && tg > 170 && tb < tr - 20, `clicking: the tip ${r.clicking.tip}`);
  assert.ok(!r.clicking.lowEdge.every((v) => v > 200), "clicking: the arrow shrinks");
  const [hr, hg, hb] = r.clicking.halo;
  assert.ok(hr > 50 && hr > hg && hg > hb, `a yellowish halo ${r.clicking.halo}`);
  assert.ok(
    r.text.beam.every((v) => v > 170),
    `the I-beam's stem ${r.text.beam}`,
  );
  console.log(`I-beam ${r.text.stem} px high, ${r.textClicking.stem} px while clicking`);
  assert.ok(r.text.stem >= 20, `the I-beam ${r.text.stem} px high`);
  assert.ok(Math.abs(r.textClicking.stem - r.text.stem) <= 1, "the I-beam keeps its size");
});

test("arrows, blurs and webcam boxes of no size or turned inside out draw nothing and throw nothing", async () => {
  const r = await page(`
    const ctx = frameOf(320, 180);
    ctx.drawImage(checker(320, 180), 0, 0);
    const before = pixelsOf(ctx).data.slice();
    const R = { x: 0, y: 0, w: 320, h: 180 };
    const overlays = [
      overlayOf({ type: "arrow", x: 0.5, y: 0.5, w: 0, h: 0 }),
      overlayOf({ type: "arrow", x: 0.5, y: 0.5, w: 0.001, h: 0 }),
      overlayOf({ type: "blur", x: 0.5, y: 0.5, w: 0, h: 0.2 }),
      overlayOf({ type: "blur", x: 0.5, y: 0.5, w: -0.2, h: -0.2 }),
      overlayOf({ type: "blur", x: 2, y: 2, w: 0.2, h: 0.2 }),
      overlayOf({ type: "text", text: "" }),
    ];
    X.drawExportOverlays(ctx, R, 1, overlays);
    X.drawWebcamPip(ctx, R, overlayOf({ type: "webcam", w: 0, h: 0.2, borderWidth: 4 }), checker(8, 8), 1);
    X.drawWebcamPip(ctx, R, overlayOf({ type: "webcam", w: -0.3, h: -0.3, borderWidth: 4 }), checker(8, 8), 1);
    X.drawWebcamPip(ctx, R, overlayOf({ type: "webcam", w: 0.003, h: 0.006, borderWidth: 40 }), checker(8, 8), 1);
    const after = pixelsOf(ctx).data;
    let changed = 0;
    for (let i = 0; i < after.length; i++) if (after[i] !== before[i]) changed++;
    return changed;`);
  assert.equal(r, 0);
});

test("a thousand animated shader frames at two sizes keep one WebGL context, released at the end", async () => {
  // The web processes' resident memory together: the page's is one of them.
  const rssKiB = () =>
    webProcesses(app.child.pid).reduce((sum, { pid }) => {
      try {
        const status = readFileSync(`/proc/${pid}/status`, "utf8");
        return sum + Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      } catch {
        return sum;
      }
    }, 0);
  const run = (frames) =>
    page(`
      const surface = T.sharedShaderSurface;
      const made = surface.contextsMade;
      const params = T.defaultShaderParams();
      const sizes = [[320, 180], [256, 144]];
      const frames = sizes.map(([w, h]) => frameOf(w, h));
      const c = X.createFrameCompositor(snapshotOf({ style: { padding: 16, shaderEnabled: true, shaderParams: params } }));
      const picture = checker(320, 180);
      for (let i = 0; i < ${frames}; i++) c.drawEditedFrame(frames[i % 2], picture, i / 30, i / 30);
      const live = surface.context !== null && !surface.context.gl.isContextLost();
      const gl = surface.context?.gl;
      const png = pngOf(frames[0]);
      c.forget();
      return { made: surface.contextsMade - made, live, lost: gl?.isContextLost() ?? null,
        forgotten: surface.context === null, png };`);
  assert.ok(webProcesses(app.child.pid).length > 0, "the web processes");
  const warm = await run(200);
  const before = rssKiB();
  const r = await run(1000);
  const after = rssKiB();
  keep("shader-frame", r.png);
  assert.equal(warm.made, 1);
  assert.equal(r.made, 1, "one context for the whole export, whatever the frame's size");
  assert.ok(r.live, "it stays live through the frames");
  assert.equal(r.lost, true, "lost once the export forgets it");
  assert.ok(r.forgotten);
  console.log(`web process RSS ${before} KiB before, ${after} KiB after 1000 frames`);
  assert.ok(after - before < 40 * 1024, `RSS grew by ${after - before} KiB`);
});

// Mean luminance of each cell of a cols × rows grid over a rectangle of an RGBA picture.
function cellMeans(rgba, width, rect, cols, rows) {
  const out = [];
  for (let j = 0; j < rows; j++) {
    for (let i = 0; i < cols; i++) {
      const x0 = Math.round(rect.x + (i * rect.w) / cols);
      const x1 = Math.round(rect.x + ((i + 1) * rect.w) / cols);
      const y0 = Math.round(rect.y + (j * rect.h) / rows);
      const y1 = Math.round(rect.y + ((j + 1) * rect.h) / rows);
      let sum = 0;
      let n = 0;
      // A pixel's margin inside each cell: the two pictures' edges are resampled differently.
      for (let y = y0 + 1; y < y1 - 1; y++) {
        for (let x = x0 + 1; x < x1 - 1; x++) {
          const k = (y * width + x) * 4;
          sum += 0.299 * rgba[k] + 0.587 * rgba[k + 1] + 0.114 * rgba[k + 2];
          n++;
        }
      }
      out.push(sum / n);
    }
  }
  return out;
}

// How far b is from a after the best gain and offset (the two paths may convert the video's
// colours a little differently): the largest cell's residue and the correlation.
function agreement(a, b) {
  const n = a.length;
  const ma = a.reduce((s, v) => s + v, 0) / n;
  const mb = b.reduce((s, v) => s + v, 0) / n;
  let sab = 0;
  let saa = 0;
  let sbb = 0;
  for (let i = 0; i < n; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) ** 2;
    sbb += (b[i] - mb) ** 2;
  }
  const gain = sab / saa;
  const worst = Math.max(...a.map((v, i) => Math.abs(mb + gain * (v - ma) - b[i])));
  return { correlation: sab / Math.sqrt(saa * sbb), gain, worst, meanGap: Math.abs(ma - mb) };
}

test("the export frame agrees with the preview's picture at five times of an edited session", async () => {
  const video = join(work, "recording_2026-01-01_00-00-00.mp4");
  makeRecording(video);
  await openRecording(app, { videoPath: video, fps: FPS });
  // Output: 0-4 plays, 4-6 holds source 4, 6-12 plays source 4-10 at twice the speed; one zoom
  // holds in the first part, another in the fast one.
  const chipFont = await page(`
    const frame = T.editor();
    Object.assign(frame, { padding: 40, borderRadius: 0, shadowOpacity: 0, shaderEnabled: false,
      backgroundImage: null, background: "#303030" });
    editor.pause();
    editor.captureCursor = false;
    editor.captureKeys = false;
    editor.editList = [
      { kind: "play", start: 0, end: 4 },
      { kind: "hold", source: 4, duration: 2 },
      { kind: "play", start: 4, end: 10, speed: 2 },
    ];
    editor.updateZoomSettings({ enabled: true, keyframes: [
      { id: "a", time: 1, x: 0.3, y: 0.35, scale: 2, duration: 2.5, easeIn: 0.4, easeOut: 0.4 },
      { id: "b", time: 7, x: 0.7, y: 0.6, scale: 1.6, duration: 3, easeIn: 0.4, easeOut: 0.4 },
    ] });
    const snap = await X.takeCompositorSnapshot({ editor, frame, motion: T.motion() });
    window.__lqExport = { compositor: X.createFrameCompositor(snap), next: 0, list: snap.editList };
    // The chips' font is the UI's own, loaded by the snapshot.
    return document.fonts.check('bold 14px "Geist Mono"');`);
  assert.equal(chipFont, true, "Geist Mono loaded for the key chips");
  // Rendered frames: before the zoom, in the first hold, in the edit's hold, in the second
  // zoom at double speed, after the zooms.
  for (const frameIndex of [15, 75, 150, 219, 261]) {
    const exported = await page(`
      const e = window.__lqExport;
      const c = e.compositor;
      const at = (i) => {
        const T_ = X.outputAtRendered(e.list, i / ${FPS});
        return { T: T_, S: Math.max(0, X.sourceAtTimeline(e.list, T_).source) };
      };
      // The frames before this one step the export's zoom spring as an export would.
      for (; e.next < ${frameIndex}; e.next++) c.exportFrameRect(${W}, ${H}, at(e.next).T);
      const { T: output, S: source } = at(${frameIndex});
      e.next = ${frameIndex} + 1;
      editor.seek(output);
      const el = $("[data-lq-preview-video]");
      const limit = performance.now() + 10000;
      while ((el.seeking || Math.abs(el.currentTime - source) > 0.02) && performance.now() < limit)
        await new Promise((r) => setTimeout(r, 20));
      // A zoom's jump blurs the preview's picture until it has stood still a moment.
      const layer = $(".video-zoom-container");
      const blurred = () => getComputedStyle(layer).filter !== "none";
      while (blurred() && performance.now() < limit)
        await new Promise((r) => setTimeout(r, 20));
      for (let k = 0; k < 3; k++) await new Promise((r) => requestAnimationFrame(r));
      const ctx = frameOf(${W}, ${H});
      c.drawEditedFrame(ctx, el, output, source, {});
      const box = $("[data-lq-frame]").getBoundingClientRect();
      const zoom = T.motion().currentZoom.value;
      return { output, source, seeked: Math.abs(el.currentTime - source) <= 0.02,
        box: { x: box.left, y: box.top, w: box.width, h: box.height }, zoom,
        page: { w: innerWidth, h: innerHeight }, png: pngOf(ctx) };`);
    assert.ok(exported.seeked, `the preview at source ${exported.source}`);
    const path = join(work, `preview-${frameIndex}.png`);
    await app.control.request("snapshot", { label: "main", path });
    const preview = decodePng(readFileSync(path));
    if (shots) {
      mkdirSync(shots, { recursive: true });
      writeFileSync(join(shots, `export-vs-preview-${frameIndex}-preview.png`), readFileSync(path));
    }
    keep(`vs-preview-${frameIndex}-export`, exported.png);
    const scale = preview.width / exported.page.w;
    const box = {
      x: exported.box.x * scale,
      y: exported.box.y * scale,
      w: exported.box.w * scale,
      h: exported.box.h * scale,
    };
    const ours = decodePng(Buffer.from(exported.png.split(",")[1], "base64"));
    // The video's unzoomed rectangle in the export: 640 × 360 with 40 px of padding.
    const inner = { w: W - 80, h: H - 80 };
    const fw = Math.min(inner.w, (inner.h * W) / H);
    const fh = (fw * H) / W;
    const F = { x: 40 + (inner.w - fw) / 2, y: 40 + (inner.h - fh) / 2, w: fw, h: fh };
    const a = cellMeans(preview.rgba, preview.width, box, 32, 18);
    const b = cellMeans(ours.rgba, ours.width, F, 32, 18);
    const fit = agreement(a, b);
    console.log(
      `frame ${frameIndex} (output ${exported.output.toFixed(3)} s, source ${exported.source.toFixed(3)} s, ` +
        `preview zoom ${exported.zoom.scale.toFixed(3)}): correlation ${fit.correlation.toFixed(4)}, ` +
        `gain ${fit.gain.toFixed(3)}, worst cell ${fit.worst.toFixed(1)}, mean gap ${fit.meanGap.toFixed(1)}`,
    );
    assert.ok(fit.correlation > 0.98, `frame ${frameIndex}: correlation ${fit.correlation}`);
    assert.ok(fit.worst < 20, `frame ${frameIndex}: a cell ${fit.worst} off`);
    assert.ok(fit.meanGap < 12, `frame ${frameIndex}: brightness ${fit.meanGap} apart`);
  }
  // Overlays and cards added in the editor are copied into a snapshot, later edits not.
  const copied = await page(`
    editor.addOverlay("rect");
    editor.addOverlay("text");
    const snap = await X.takeCompositorSnapshot({ editor, frame: T.editor(), motion: T.motion() });
    editor.updateOverlay(editor.overlays[0].id, { color: "#00ff00" });
    return { count: snap.overlays.length, color: snap.overlays[0].color };`);
  assert.deepEqual(copied, { count: 2, color: "#ff3b30" });
});

/** How many pixels of `box` (page pixels, scaled by `scale`) differ by more than 40 in a channel. */
function changedPixels(a, b, box, scale) {
  let changed = 0;
  const x0 = Math.max(0, Math.floor(box.x * scale));
  const y0 = Math.max(0, Math.floor(box.y * scale));
  const x1 = Math.min(a.width, Math.ceil((box.x + box.w) * scale));
  const y1 = Math.min(a.height, Math.ceil((box.y + box.h) * scale));
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * a.width + x) * 4;
      const d = Math.max(...[0, 1, 2].map((c) => Math.abs(a.rgba[i + c] - b.rgba[i + c])));
      if (d > 40) changed++;
    }
  }
  return changed;
}

test("every overlay type is drawn in the preview and in an exported frame", async () => {
  const video = join(work, "recording_2026-01-01_00-00-01.mp4");
  const webcam = join(work, "recording_2026-01-01_00-00-01_webcam.mp4");
  makeRecording(video);
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `color=c=0xff00ff:s=320x240:r=${FPS}:d=${SECONDS}`,
    "-pix_fmt",
    "yuv420p",
    `file:${webcam}`,
  ]);
  await openRecording(app, { videoPath: video, fps: FPS, webcamPath: webcam });
  await waitFor("the webcam's overlay, which comes with its recording", () =>
    page(`return editor.overlays.some((o) => o.type === "webcam");`),
  );
  // The export draws each frame over one fixed picture, the preview over the video's frame at 2 s.
  const types = await page(`
    Object.assign(T.editor(), { padding: 40, borderRadius: 0, shadowOpacity: 0, shaderEnabled: false,
      backgroundImage: null, background: "#303030" });
    editor.pause();
    editor.captureCursor = false;
    editor.captureKeys = false;
    window.__lqCam = editor.overlays.find((o) => o.type === "webcam");
    return [...X.overlayTypes];`);
  // Each type alone over the same frame, beside the frame without it; nothing selected, so that
  // only the overlay itself can change a pixel.
  const show = async (type) => {
    const shown = await page(`
      editor.overlays = [];
      const type = ${JSON.stringify(type)};
      if (type === "webcam") editor.overlays = [window.__lqCam];
      else if (type !== null) {
        editor.addOverlay(type);
      }
      editor.selectOverlay(null);
      if (type !== null) editor.updateOverlay(editor.overlays[0].id, { start: 0, end: ${SECONDS}, fadeIn: 0, fadeOut: 0 });
      editor.seek(2);
      const el = $("[data-lq-preview-video]");
      const limit = performance.now() + 10000;
      const cam = () => $("[data-lq-webcam-video]");
      while ((el.seeking || Math.abs(el.currentTime - 2) > 0.02 ||
              (type === "webcam" && !(cam()?.readyState >= 2))) && performance.now() < limit)
        await new Promise((r) => setTimeout(r, 20));
      for (let k = 0; k < 3; k++) await new Promise((r) => requestAnimationFrame(r));
      const snap = await X.takeCompositorSnapshot({ editor, frame: T.editor(), motion: T.motion() });
      const ctx = frameOf(${W}, ${H});
      X.createFrameCompositor(snap).drawEditedFrame(ctx, checker(${W}, ${H}), 2, 2, { webcam: solid(320, 240, "#ff00ff") });
      const box = $("[data-lq-frame]").getBoundingClientRect();
      const o = editor.overlays[0];
      return { box: { x: box.left, y: box.top, w: box.width, h: box.height }, page: innerWidth,
        g: o ? { x: o.x, y: o.y, w: o.w, h: o.h } : null, png: pngOf(ctx) };`);
    const path = join(work, `overlay-${type}.png`);
    await app.control.request("snapshot", { label: "main", path });
    return {
      ...shown,
      preview: decodePng(readFileSync(path)),
      exported: decodePng(Buffer.from(shown.png.split(",")[1], "base64")),
    };
  };
  const bare = await show(null);
  // The video's rectangle in the export: 640 × 360 with 40 px of padding.
  const inner = { w: W - 80, h: H - 80 };
  const fw = Math.min(inner.w, (inner.h * W) / H);
  const F = {
    x: 40 + (inner.w - fw) / 2,
    y: 40 + (inner.h - (fw * H) / W) / 2,
    w: fw,
    h: (fw * H) / W,
  };
  const within = (R, g) => {
    // An arrow's box may be a line: a margin of a few pixels takes in its stroke.
    const m = 6;
    return {
      x: R.x + g.x * R.w - m,
      y: R.y + g.y * R.h - m,
      w: g.w * R.w + 2 * m,
      h: g.h * R.h + 2 * m,
    };
  };
  for (const type of types) {
    const drawn = await show(type);
    keep(`overlay-${type}-export`, drawn.png);
    if (shots)
      writeFileSync(
        join(shots, `overlay-${type}-preview.png`),
        readFileSync(join(work, `overlay-${type}.png`)),
      );
    const scale = drawn.preview.width / drawn.page;
    const preview = changedPixels(drawn.preview, bare.preview, within(drawn.box, drawn.g), scale);
    const exported = changedPixels(drawn.exported, bare.exported, within(F, drawn.g), 1);
    console.log(`${type}: ${preview} preview pixels and ${exported} export pixels changed`);
    assert.ok(preview >= 20, `${type} in the preview: ${preview} pixels changed`);
    assert.ok(exported >= 20, `${type} in the export: ${exported} pixels changed`);
  }
});
