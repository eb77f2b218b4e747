// The video editor's property panels: with each overlay kind and a card selected, at 1280×800
// and 1920×1050, the point at the centre of every control of the controls row is that control.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { makeTestVideo } from "./media.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";

let app;
const shots = process.env.LQ_SNAPSHOT_DIR;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

before(async () => {
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  const folder = join(app.home.dir, "home", "rec");
  mkdirSync(folder, { recursive: true });
  const video = join(folder, "recording_2026-01-01_09-00-00.mp4");
  makeTestVideo(video, { seconds: 6 });
  await openVideoEditor(app);
  await openVideoSession(app, { videoPath: video, fps: 30 });
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

async function resize(width, height) {
  await page(`await window.__LQ_BRIDGE__.invoke("plugin:window|set_size",
    { label: "main", value: { Logical: { width: ${width}, height: ${height} } } }); return true;`);
  await waitFor(`the page at ${width}×${height}`, () =>
    page(`return innerWidth === ${width} && innerHeight === ${height};`),
  );
}

// Each panel's opening: its selection, and the panel it shows.
const PANELS = [
  ...["rect", "text", "arrow", "blur"].map((type) => ({
    name: `${type} overlay`,
    open: `editor.selectCard(null); editor.seek(1); editor.addOverlay(${JSON.stringify(type)});`,
  })),
  { name: "intro card", open: `editor.addIntro(2);` },
  { name: "card at the playhead", open: `editor.seek(3); editor.addCardAtPlayhead(2);` },
];

// Every control of the controls row that the panel covers, by its label, and the panel's box.
const COVERED = `
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const controls = [...$("[data-lq-controls-row]").querySelectorAll("button, input, select, [role=slider], [data-lq-time-display]")]
    .filter((el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; });
  const covered = controls.filter((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !hit || !(el.contains(hit) || hit.contains(el));
  }).map((el) => el.getAttribute("aria-label") || el.title || el.textContent.trim() || el.tagName);
  const panel = [...document.querySelectorAll("[data-lq-overlay-properties], [data-lq-card-properties]")].map((p) => {
    const r = p.getBoundingClientRect();
    return [Math.round(r.top), Math.round(r.bottom)];
  });
  return { covered, count: controls.length, panel };`;

for (const [width, height] of [
  [1280, 800],
  [1920, 1050],
]) {
  test(`at ${width}×${height} no property panel covers a control of the controls row`, async () => {
    await resize(width, height);
    for (const panel of PANELS) {
      const r = await page(`${panel.open}\n${COVERED}`);
      if (shots) {
        mkdirSync(shots, { recursive: true });
        await app.control.request("snapshot", {
          label: "main",
          path: join(shots, `panels-${width}x${height}-${panel.name.replace(/ /g, "-")}.png`),
        });
      }
      assert.ok(r.count >= 8, `${panel.name}: ${r.count} controls found`);
      assert.equal(r.panel.length, 1, `${panel.name}: one panel open`);
      assert.deepEqual(r.covered, [], `${panel.name} (panel ${JSON.stringify(r.panel)})`);
      await page(`editor.selectOverlay(null); editor.selectCard(null); return true;`);
    }
  });
}
