// Keys typed into a new card's title by real key input (xdotool type, 60 ms a key) right after
// the card is added from the card menu and the field clicked, while the preview plays: every key
// lands in the field and in the card. On a busy machine the engine hands the page the first keys
// before the click on the field. LQ_KEY_ROUNDS sets the rounds (3).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startApp, waitFor } from "./harness.mjs";
import { makeTestVideo } from "./media.mjs";
import { snapshotter } from "./pages.mjs";
import { clickElement, movePointer, windowOrigin, xdo } from "./pointer.mjs";
import { openRecording, openVideoEditor } from "./video_editor_page.mjs";

let app;
let origin;
/** Where the title field was last seen: later rounds click there before the panel is drawn. */
let titleAt = null;
const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const editor = T.videoEditor();
const $ = (s) => document.querySelector(s);
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);
const shoot = snapshotter(() => app, "card-title-");
const ROUNDS = Number(process.env.LQ_KEY_ROUNDS) || 3;
const TYPED = "My Demo";

before(async () => {
  app = await startApp({ env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  const video = join(app.home.dir, "recording_2026-01-01_09-00-00.mp4");
  makeTestVideo(video, { seconds: 30 });
  await openVideoEditor(app);
  await openRecording(app, { videoPath: video, fps: 30 });
  origin = await windowOrigin(app);
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

for (let round = 0; round < ROUNDS; round++) {
  test(`round ${round}: the title holds every key typed right after the card is added`, async () => {
    await page(`
      for (const c of [...editor.cards]) editor.deleteCard(c.id);
      editor.seek(2); editor.play(); return true;`);
    await waitFor("the preview playing", () => page(`return editor.isPlaying;`));
    // The order in which the page gets the presses and keys, with the times they were made.
    await page(`window.__lqEvents = [];
      if (!window.__lqEventsOn) {
        window.__lqEventsOn = true;
        const name = (t) => t === document.body ? "body" : Object.keys(t?.dataset ?? {}).join() || String(t);
        for (const type of ["mousedown", "keydown", "focusin"])
          addEventListener(type, (e) => window.__lqEvents.push([type, e.key ?? "", name(e.target),
            Math.round(performance.now()), Math.round(e.timeStamp)]), { capture: true });
      }
      return true;`);
    await clickElement(app, origin, "[data-lq-control='card']");
    await clickElement(app, origin, "[data-lq-card-add='here']");
    if (titleAt) {
      // As a user who knows where the field comes: at once, whether the panel is there or not.
      movePointer(origin, titleAt.x, titleAt.y);
      xdo("click", 1);
    } else {
      await clickElement(app, origin, "[data-lq-card-title]");
    }
    // No wait for the focus: a user types as soon as the field is clicked.
    xdo("type", "--delay", 60, TYPED);
    const log = [];
    let last = null;
    const seen = await waitFor(
      "the typed title",
      async () => {
        const s = await page(`const f = $("[data-lq-card-title]");
          return { field: f?.value ?? null, card: editor.selectedCard?.title ?? null,
            focused: document.activeElement === f,
            cards: editor.cards.length, playing: editor.isPlaying };`);
        const text = JSON.stringify(s);
        if (text !== last) log.push(text);
        last = text;
        return s.field === TYPED && s.card === TYPED ? s : null;
      },
      { timeout: 30000 },
    ).catch(async (error) => {
      const events = await page(`return window.__lqEvents;`);
      await shoot("main", `lost-${round}`);
      throw new Error(
        `${error.message}; states: ${log.join(" → ")}; events: ${JSON.stringify(events)}`,
      );
    });
    assert.equal(seen.cards, 1);
    titleAt = await page(`const r = $("[data-lq-card-title]").getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    // Whether the engine handed a key over before the click on the field, this round.
    const early = await page(`const e = window.__lqEvents;
      const press = e.findIndex(([type, , target]) => type === "mousedown" && target.includes("lqCardTitle"));
      return e.slice(0, press).filter(([type, key]) => type === "keydown" && key.length === 1).map(([, key]) => key).join("");`);
    console.log(`round ${round}: keys before the click "${early}"; ${log.join(" → ")}`);
    await page(`editor.pause(); return true;`);
  });
}
