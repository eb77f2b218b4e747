// The video timeline strip while the playhead is dragged with real pointer input (xdotool): the
// strip's draw (its animation-frame callback) and the work of each display frame (from the
// frame's start until the page has drawn it, the preview's part included) on an edit of a
// one-hour recording (20 thumbnails, tens of thousands of tracking events, cuts, freezes, speed
// regions and 200 keyframes), at the fit and at 40 times the fit, beside the same drag over an
// empty strip (a short recording with nothing on it) in the same run, as ratios.
// Run under a display:
//   bash scripts/with-display.sh node bench/timeline_strip.mjs [seconds=4]
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, waitFor, waitForView, x11 } from "../tests/e2e/harness.mjs";
import { makeTestVideo } from "../tests/e2e/media.mjs";

const SECONDS = Number(process.argv[2] ?? 4);
const xdo = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" });

const app = await startApp();
const page = (body) =>
  app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor();
     const $ = (s) => document.querySelector(s);
     ${body}`,
  );

async function windowOrigin() {
  const xid = (await app.control.windows()).main.xid;
  const info = x11("xwininfo", ["-id", String(xid)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y") };
}

const quantile = (xs, q) => xs.slice().sort((a, b) => a - b)[Math.floor(q * (xs.length - 1))];

// Each frame's work: a frame callback stamps the frame's start, a message posted from it runs
// once the frame is drawn.
async function dragPlayhead(origin) {
  const box = await page(
    `const r = $("[data-lq-strip-canvas]").getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width };`,
  );
  const before = await page(`return JSON.stringify(editor.editList);`);
  // The strip's draws: the frame callbacks that drew on its canvas.
  await page(`window.__draws = [];
    if (!window.__wrapped) {
      window.__wrapped = true;
      const strip = () => $("[data-lq-strip-canvas]");
      const P = CanvasRenderingContext2D.prototype;
      const clear = P.clearRect;
      P.clearRect = function (...a) { if (this.canvas === strip()) window.__drewStrip = true; return clear.apply(this, a); };
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (cb) => request((t) => {
        window.__drewStrip = false;
        const s = performance.now();
        cb(t);
        if (window.__drewStrip && window.__run) window.__draws.push(performance.now() - s);
      });
    }
    return true;`);
  await page(`window.__work = []; window.__run = true;
    const channel = new MessageChannel();
    let start = 0;
    channel.port1.onmessage = () => window.__work.push(performance.now() - start);
    const loop = () => {
      if (!window.__run) return;
      start = performance.now();
      channel.port2.postMessage(0);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    return true;`);
  const y = Math.round(origin.y + box.top + 30);
  const x = (f) => Math.round(origin.x + box.left + box.width * f);
  // Pressed on no edit and no grip, the drag scrubs.
  xdo("mousemove", x(0.05), y);
  xdo("mousedown", 1);
  const steps = SECONDS * 60;
  const t0 = Date.now();
  for (let i = 0; i <= steps; i++) {
    xdo("mousemove", x(0.05 + (0.85 * (i % 120)) / 120), y);
    const due = t0 + ((i + 1) * 1000) / 60 - Date.now();
    if (due > 0) await new Promise((r) => setTimeout(r, due));
  }
  xdo("mouseup", 1);
  const work = await page(`window.__run = false; return window.__work.slice(2);`);
  const draws = await page(`return window.__draws;`);
  const after = await page(`return JSON.stringify(editor.editList);`);
  if (after !== before) throw new Error("the drag changed the edit instead of moving the playhead");
  return {
    p50: quantile(work, 0.5),
    p95: quantile(work, 0.95),
    frames: work.length,
    draw50: quantile(draws, 0.5),
    draw95: quantile(draws, 0.95),
    draws: draws.length,
  };
}

async function open(video, extra) {
  await page(`
    if (!editor.videoElement) editor.setVideoElement(document.createElement("video"));
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, fps: 30 });
    ${extra}
    return true;`);
  await waitFor("the strip", () =>
    page(`return !!$("[data-lq-strip-canvas]") && !editor.isLoadingThumbnails;`),
  );
  // The one-time work of a new edit (indexing the events, the first layers) is not the drag's:
  // the page is settled once ten frames in a row come within 20 ms.
  await waitFor(
    "the page at rest",
    () =>
      page(`let last = await new Promise(requestAnimationFrame), quick = 0;
        for (let i = 0; i < 60 && quick < 10; i++) {
          const t = await new Promise(requestAnimationFrame);
          quick = t - last < 20 ? quick + 1 : 0;
          last = t;
        }
        return quick >= 10;`),
    { timeout: 60000 },
  );
}

// A one-hour edit over the short file's session: the strip draws from the store alone.
const HOUR = `
  editor.thumbnails = [];
  editor.videoInfo = { duration: 3600, width: 1920, height: 1080, fps: 30 };
  const c = document.createElement("canvas"); c.width = 160; c.height = 90;
  const g = c.getContext("2d");
  const thumbs = [];
  for (let i = 0; i < 20; i++) {
    g.fillStyle = "hsl(" + i * 18 + ", 60%, 45%)"; g.fillRect(0, 0, 160, 90);
    g.fillStyle = "#fff"; g.font = "40px sans-serif"; g.fillText(String(i), 50, 60);
    thumbs.push({ time: i * 180, data: c.toDataURL("image/jpeg").split(",")[1] });
  }
  editor.thumbnails = thumbs;
  const events = [];
  for (let ms = 0; ms < 3600000; ms += 33) events.push({ type: "move", timestamp: ms, x: (ms / 7) % 1920, y: (ms / 11) % 1080 });
  for (let ms = 500; ms < 3600000; ms += 1700) events.push({ type: "click", timestamp: ms, pressed: true, button: "Left" });
  for (let ms = 200; ms < 3600000; ms += 250) events.push({ type: "key", timestamp: ms, key: "a", pressed: true, modifiers: [] });
  events.sort((a, b) => a.timestamp - b.timestamp);
  editor.trackingEvents = events;
  editor.editList = [{ kind: "play", start: 30, end: 3600 }];
  // From 400 s on, so that the drag's press, near the strip's left end, lands on no edit.
  for (let i = 0; i < 20; i++) {
    editor.setSelectionRange(400 + i * 160, 410 + i * 160); editor.cutSelection();
    editor.setSelectionRange(440 + i * 150, 450 + i * 150); editor.setRangeSpeed(i % 2 ? 2 : 0.5, true);
    editor.seek(420 + i * 155); editor.freezeAtPlayhead(2);
  }
  editor.clearSelectionRange();
  editor.session.zoomSettings.keyframes = Array.from({ length: 200 }, (_, i) => ({
    id: "k" + i, time: 10 + i * 16, x: 0.5, y: 0.5, scale: 2, duration: 1, easeIn: 0.3, easeOut: 0.3 }));
`;

try {
  const video = join(app.home.dir, "clip.mp4");
  makeTestVideo(video, { size: "320x180", seconds: 5 });
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(`$("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
  await page(`$("[data-lq-mode='screenshot']")?.click(); return true;`);
  const origin = await windowOrigin();

  // The empty strip: a 5 s recording, its own thumbnails dropped, no tracking.
  await open(video, `editor.thumbnails = []; editor.trackingEvents = [];`);
  const empty = await dragPlayhead(origin);

  await open(video, HOUR);
  const fit = await dragPlayhead(origin);
  xdo("mousemove", origin.x + 5, origin.y + 5);
  for (let i = 0; i < 10; i++) xdo("key", "ctrl+equal");
  const zoomed = await dragPlayhead(origin);

  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : "n/a");
  const line = (name, r) =>
    `${name}: strip draw p50 ${r.draw50.toFixed(2)} ms, p95 ${r.draw95.toFixed(2)} ms (${r.draws} draws); ` +
    `frame work p50 ${r.p50.toFixed(2)} ms, p95 ${r.p95.toFixed(2)} ms (${r.frames} frames)` +
    (r === empty
      ? ""
      : `; p95 ${ratio(r.draw95, empty.draw95)} and ${ratio(r.p95, empty.p95)} the empty strip's`);
  console.log(line("empty strip", empty));
  console.log(line("one hour at the fit", fit));
  console.log(line("one hour at 40x", zoomed));
  console.log(`one 60 Hz frame: 16.67 ms`);
} finally {
  await app.stop();
  app.home.remove();
}
