// The start's restore of the last session is not tried again after a start whose restore did
// not finish (the program died under it, reading the session's files): that start opens
// nothing, says so, and keeps the records; the start after a whole opening restores again.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { makeTestVideo } from "./media.mjs";

const home = makeHome();
let app;

after(async () => {
  await app?.stop();
  home.remove();
});

const page = (body) =>
  app.control.eval("main", `const editor = window.__LQ_CAPTURE_TEST__.videoEditor();\n${body}`);
const toasts = () =>
  page(`return [...document.querySelectorAll("[data-lq-toast]")].map((t) =>
    t.dataset.lqToast + ": " + t.querySelector("[data-lq-toast-message]").textContent.trim());`);

async function start() {
  app = await startApp({ home, env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  await waitForView(app, "main");
  await waitFor("the test hooks", () => page("return !!editor;"));
}

test(
  "a start after a restore that did not finish opens nothing and says so",
  { timeout: 300000 },
  async () => {
    const rec = join(home.dir, "home", "rec");
    mkdirSync(rec, { recursive: true });
    const video = join(rec, "recording_2026-01-01_09-00-00.mp4");
    makeTestVideo(video, { seconds: 2 });
    const tracking = join(rec, "tracking_2026-01-01_09-00-00.json");
    writeFileSync(tracking, '{"events":[]}');
    const record = JSON.stringify({ videoPath: video, trackingPath: tracking, fps: 30 });

    await start();
    // What a restore leaves when the program dies under it: the record and the restore's mark.
    await page(`
    localStorage.setItem("lumaquill-last-session", ${JSON.stringify(record)});
    localStorage.setItem("lumaquill-restore-running", ${JSON.stringify(video)});
    return true;`);
    await app.stop();

    await start();
    await waitFor("the notice of the skipped restore", async () =>
      (await toasts()).some((t) => t.startsWith("warning: The last session was not reopened")),
    );
    assert.equal(await page("return editor.session;"), null);
    assert.equal(
      await page(`return localStorage.getItem("lumaquill-last-session");`),
      record,
      "the record is kept for the user",
    );

    // The user opens it again; once it has opened whole, the next start restores it.
    await page(
      `await editor.loadSession(JSON.parse(localStorage.getItem("lumaquill-last-session"))); return true;`,
    );
    await waitFor("the restore's mark cleared by a whole opening", () =>
      page(
        `return !editor.isLoadingTracking && localStorage.getItem("lumaquill-restore-running") === null;`,
      ),
    );
    await app.stop();
    await start();
    await waitFor("the restored session", () => page("return editor.session?.videoPath ?? null;"), {
      timeout: 120000,
    }).then((path) => assert.equal(path, video));
  },
);
