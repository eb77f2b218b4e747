// Cards over the video editor's preview in the real main window: a 3 s intro fades in and out
// over the recording, and a card's background video plays from its in-point and loops there.
// The background video is a bright bar moving 6 px a frame at 10 fps (60 px a second), so the
// bar's edge in the drawn card names the background's time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { ffmpeg } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { openVideoEditor } from "./video_editor_page.mjs";

const W = 640;
const H = 360;

let app;
let work;
let background;
const snapshot = snapshotter(() => app, "cards-");

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
// The card layer's pixel at a fraction of its canvas, as [r, g, b, a].
const cardPixel = (fx, fy) => {
  const c = $("[data-lq-card-layer]");
  if (!c || c.style.display === "none" || c.width === 0) return null;
  const ctx = c.getContext("2d", { willReadFrequently: true });
  return [...ctx.getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data];
};
// The bar's left edge in the middle row of the card layer, in pixels of the background video.
const barEdge = () => {
  const c = $("[data-lq-card-layer]");
  const ctx = c.getContext("2d", { willReadFrequently: true });
  const row = ctx.getImageData(0, Math.floor(c.height / 2), c.width, 1).data;
  for (let x = 0; x < c.width; ++x) if (row[x * 4 + 1] > 0x90) return (x * ${W}) / c.width;
  return -1;
};
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

before(async () => {
  work = mkdtempSync(join(tmpdir(), "lq-cards-"));
  const video = join(work, "recording_2026-01-01_00-00-00.mp4");
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `color=c=0x404040:s=${W}x${H}:r=30:d=10`,
    "-pix_fmt",
    "yuv420p",
    video,
  ]);
  background = join(work, "background.mp4");
  ffmpeg([
    ...["-f", "lavfi", "-i", `color=c=0x101010:s=${W}x${H}:r=10:d=10`],
    ...["-f", "lavfi", "-i", `color=c=0xe0e0e0:s=${W}x${H}:r=10:d=10`],
    ...["-filter_complex", "[0][1]overlay=x='6*n':eval=frame:shortest=1,format=yuv420p"],
    ...["-c:v", "libx264", "-g", "5", background],
  ]);
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await openVideoEditor(app);
  await page(`
    await editor.loadSession({ videoPath: ${JSON.stringify(video)}, fps: 30 });
    return true;`);
  await waitFor(
    "the recording open in the preview",
    () => page(`const v = $("[data-lq-preview-video]"); return !!v && v.readyState >= 2;`),
    { timeout: 30000 },
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("a 3 s intro fades in over 0.4 s, shows whole, and fades out over its last 0.4 s", async () => {
  await page(`editor.addIntro(3);
    editor.updateCard(editor.cards[0].id, { bgColor: "#ff0000", title: "Intro", fadeIn: 0.4, fadeOut: 0.4 });
    editor.selectCard(null);
    return true;`);
  // A corner of the card: its colour alone, no text there.
  for (const { at, alpha } of [
    { at: 0.2, alpha: 128 },
    { at: 1.5, alpha: 255 },
    { at: 2.8, alpha: 128 },
  ]) {
    await page(`editor.seek(${at}); return true;`);
    const pixel = await waitFor(`the card at ${at} s`, async () => {
      const p = await page(`return cardPixel(0.05, 0.05);`);
      return p && Math.abs(p[3] - alpha) <= 3 ? p : null;
    });
    const [r, g, b] = pixel;
    assert.ok(r >= 252 && g <= 3 && b <= 3, `at ${at} s the card's pixel is ${pixel}`);
    await snapshot("main", `intro-${at}s`);
  }
  await page(`editor.seek(3.5); return true;`);
  await waitFor("the card layer hidden past the card", () =>
    page(`return $("[data-lq-card-layer]").style.display === "none";`),
  );
  // The title is drawn in the card's middle.
  await page(`editor.seek(1.5); return true;`);
  const title = await waitFor("the title drawn", () =>
    page(`const c = $("[data-lq-card-layer]"); const ctx = c.getContext("2d");
      const row = ctx.getImageData(0, Math.floor(c.height * 0.47), c.width, 1).data;
      let white = 0;
      for (let x = 0; x < c.width; ++x) if (row[x * 4] > 200 && row[x * 4 + 1] > 200) white++;
      return white > 0 ? white : null;`),
  );
  assert.ok(title > 10, `${title} white pixels on the title's line`);
});

test("a 10 s background video with in-point 4 loops over 4..10 during a 15 s card", async () => {
  await page(`const id = editor.cards[0].id;
    editor.updateCard(id, { title: "", bgType: "video", bgVideoPath: ${JSON.stringify(background)},
      bgVideoInPoint: 4, bgVideoDuration: 10, fadeIn: 0, fadeOut: 0 });
    editor.setCardDuration(id, 15);
    return true;`);
  // Local card time → the background's time: in + (t mod 6).
  for (const { at, time } of [
    { at: 0.5, time: 4.5 },
    { at: 5.5, time: 9.5 },
    { at: 6.5, time: 4.5 },
    { at: 13, time: 5 },
  ]) {
    await page(`editor.seek(${at}); return true;`);
    let seen = null;
    const shown = await waitFor(
      `the background at card time ${at} s`,
      async () => {
        const state = (seen = await page(`const v = $("[data-lq-card-video]");
          return { time: v.currentTime, ready: v.readyState, seeking: v.seeking, edge: barEdge() };`));
        const settled = state.ready >= 2 && !state.seeking && Math.abs(state.time - time) < 0.05;
        // 60 px a second, at 10 frames a second: within a frame of the wanted time.
        return settled && Math.abs(state.edge - 60 * time) <= 8 ? state : null;
      },
      { timeout: 10000 },
    ).catch((error) => {
      throw new Error(`${error.message}: the layer showed ${JSON.stringify(seen)}`);
    });
    assert.ok(shown);
    await snapshot("main", `background-${at}s`);
  }
});
