// The screenshot history in the real web view: the five newest captures kept in IndexedDB with
// their pictures across a restart, shown in the panel in the same order, one loaded into the
// editor and one deleted.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";

const home = makeHome();
let app;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const history = T.history();
const $$ = (s) => [...document.querySelectorAll(s)];
const tiles = () => $$("[data-lq-history-item]");
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

async function start() {
  app = await startApp({ home });
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await waitFor("the stored history", () => page(`return history.loaded;`));
  await page(`
    document.querySelector("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return true;`);
}

// The widths of the tiles' pictures, once every one has been decoded; each capture has its own.
async function tileWidths() {
  await waitFor("the tiles' pictures", () =>
    page(`const imgs = $$("[data-lq-history-item] img");
          return imgs.length === tiles().length && imgs.every((i) => i.complete && i.naturalWidth > 0);`),
  );
  return page(`return $$("[data-lq-history-item] img").map((i) => i.naturalWidth);`);
}

const shoot = snapshotter(() => app, "screenshot-history-");
const snapshot = (name) => shoot("main", name);

after(async () => {
  await app?.stop();
  home.remove();
});

test("six captures keep the newest five, which a restart shows again in the same order", async () => {
  await start();
  assert.equal(
    await page(`return document.querySelector("[data-lq-history-empty]")?.textContent.trim();`),
    "History is empty",
  );
  await page(`
    for (let i = 0; i < 6; i++) {
      const c = document.createElement("canvas"); c.width = 40 + i; c.height = 30;
      const ctx = c.getContext("2d"); ctx.fillStyle = "hsl(" + i * 60 + ", 80%, 50%)"; ctx.fillRect(0, 0, c.width, c.height);
      const blob = await new Promise((r) => c.toBlob(r, "image/png"));
      const url = URL.createObjectURL(blob);
      await T.saveUrlToHistory(url);
      URL.revokeObjectURL(url);
    }
    await history.whenSaved();
    return true;`);
  assert.deepEqual(await tileWidths(), [45, 44, 43, 42, 41]);

  await page(`document.querySelector("[data-lq-history-toggle]").click(); return true;`);
  await snapshot("open");
  await app.stop();

  await start();
  assert.deepEqual(
    await page(`return history.history.map((e) => e.data instanceof Blob && e.data.type);`),
    Array(5).fill("image/png"),
  );
  assert.deepEqual(await tileWidths(), [45, 44, 43, 42, 41]);
});

test("a tile loads its screenshot into the editor and another is deleted with a toast", async () => {
  const loaded = await page(`
    const editor = T.editor();
    tiles()[1].querySelector("[data-lq-history-load]").click();
    return { same: editor.imageBlob === history.history[1].data, url: editor.imageData.slice(0, 5), count: history.history.length };`);
  assert.deepEqual(loaded, { same: true, url: "blob:", count: 5 });

  await page(`tiles()[0].querySelector("[data-lq-history-delete]").click(); return true;`);
  await waitFor("the deletion toast", () =>
    page(`return document.body.textContent.includes("Screenshot deleted");`),
  );
  assert.deepEqual(await tileWidths(), [44, 43, 42, 41]);
});
