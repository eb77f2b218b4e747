// The video editor's property panels and what they edit: with each overlay kind and a card
// selected, at 1280×800 and 1920×1050, the point at the centre of every control of the controls
// row is that control; an overlay and a card added at the playhead are drawn there at once; the
// preview frames the video as the export does; Close asks nothing of an edit saved with nothing
// changed since.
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

test("an overlay and a card added at the playhead are drawn there in the next frame", async () => {
  await resize(1280, 800);
  const r = await page(`
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    editor.pause();
    // The cards the panels' test added go first: an intro is added only where there is none.
    for (const c of [...editor.cards]) editor.deleteCard(c.id);
    const opacityOf = (id) => Number(getComputedStyle($('[data-lq-overlay="' + id + '"]')).opacity);
    const out = {};
    for (const [name, at] of [["middle", 2], ["start", 0], ["end", editor.duration]]) {
      editor.selectOverlay(null);
      editor.seek(at);
      const o = editor.addOverlay("rect");
      editor.selectOverlay(null);
      await nextFrame();
      out[name] = { playhead: editor.currentTime, span: [o.start, editor.overlays.find((x) => x.id === o.id).end],
        opacity: opacityOf(o.id) };
    }
    // The card's picture: the middle of its canvas is opaque once it is drawn.
    const cardAt = async () => {
      await nextFrame();
      const c = $("[data-lq-card-layer]");
      if (!c || c.width === 0 || getComputedStyle(c).display === "none") return 0;
      return c.getContext("2d").getImageData(c.width >> 1, c.height >> 1, 1, 1).data[3];
    };
    editor.seek(1);
    editor.addCardAtPlayhead(2);
    out.card = { playhead: editor.currentTime, alpha: await cardAt() };
    editor.selectCard(null);
    editor.seek(0);
    editor.addIntro(2);
    out.intro = { playhead: editor.currentTime, alpha: await cardAt() };
    editor.selectCard(null);
    return out;`);
  if (shots) {
    await app.control.request("snapshot", {
      label: "main",
      path: join(shots, "panels-added-intro.png"),
    });
  }
  for (const name of ["middle", "start", "end"]) {
    const o = r[name];
    assert.ok(o.span[1] - o.span[0] > 0.2, `the overlay added at the ${name}: span ${o.span}`);
    assert.ok(o.span[0] <= o.playhead && o.playhead <= o.span[1], `${name}: ${JSON.stringify(o)}`);
    assert.ok(o.opacity > 0.99, `the overlay added at the ${name}: ${JSON.stringify(o)}`);
  }
  assert.ok(r.card.alpha > 250, `the card added at the playhead: ${JSON.stringify(r.card)}`);
  assert.ok(r.intro.alpha > 250, `the intro: ${JSON.stringify(r.intro)}`);
});

test("the preview is the export's frame scaled: the padding is a share of the frame, as exported", async () => {
  for (const [width, height] of [
    [1280, 800],
    [1920, 1050],
  ]) {
    await resize(width, height);
    const r = await page(`
      Object.assign(T.editor(), { padding: 64 });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const outer = $("#video-target").getBoundingClientRect();
      const inner = $("[data-lq-frame]").getBoundingClientRect();
      return { outer: [outer.width, outer.height], inner: [inner.width, inner.height] };`);
    // The export of a 640 × 360 recording: the video fills 232 of the frame's 360 rows.
    const share = 232 / 360;
    const what = `${width}×${height}: ${JSON.stringify(r)}`;
    assert.ok(Math.abs(r.inner[0] / r.outer[0] - share) < 0.01, what);
    assert.ok(Math.abs(r.inner[1] / r.outer[1] - share) < 0.01, what);
    assert.ok(Math.abs(r.outer[0] / r.outer[1] - 640 / 360) < 0.01, what);
  }
});

test("Close asks nothing once the edit is saved and left alone", async () => {
  const folder = join(app.home.dir, "home", "projects", "Panels");
  await page(`await editor.saveProject(${JSON.stringify(folder)}, "Panels.lqp", "Panels");
    $('[data-lq-control="close"]').click();
    return true;`);
  // A question would hold the session open until it is answered.
  await waitFor(
    "the session closed without a question",
    () => page("return editor.session === null;"),
    {
      timeout: 20000,
    },
  );
});
