// The screenshot history across many restarts: each start adds captures to the pictures stored
// by the one before, and every stored picture must come back whole and in order.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, waitFor, waitForView } from "./harness.mjs";

const home = makeHome();
let app;

const HELPERS = `
const T = window.__LQ_CAPTURE_TEST__;
const history = T.history();
`;
const page = (body) => app.control.eval("main", `${HELPERS}\n${body}`);

async function start() {
  app = await startApp({ home });
  await waitForView(app, "main");
  await waitFor("the capture test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await waitFor("the stored history", () => page(`return history.loaded;`));
}

// The stored pictures' widths, read from their bytes (each capture has its own width).
const storedWidths = () =>
  page(`
    const out = [];
    for (const e of history.history) {
      try { out.push((await createImageBitmap(e.data)).width); } catch (err) { out.push("broken: " + err); }
    }
    return out;`);

async function addCaptures(widths) {
  await page(`
    for (const w of ${JSON.stringify(widths)}) {
      const c = document.createElement("canvas"); c.width = w; c.height = 30;
      const ctx = c.getContext("2d"); ctx.fillStyle = "hsl(" + w * 37 + ", 80%, 50%)"; ctx.fillRect(0, 0, w, 30);
      const blob = await new Promise((r) => c.toBlob(r, "image/png"));
      const url = URL.createObjectURL(blob);
      await T.saveUrlToHistory(url);
      URL.revokeObjectURL(url);
    }
    await history.whenSaved();
    return true;`);
}

after(async () => {
  await app?.stop();
  home.remove();
});

test("captures taken over many restarts come back whole, newest first", async () => {
  let expected = [];
  let next = 40;
  const rounds = Number(process.env.LQ_HISTORY_ROUNDS) || 6;
  for (let round = 0; round < rounds; round++) {
    await start();
    assert.deepEqual(await storedWidths(), expected, `after restart ${round}`);
    const added = round % 2 === 0 ? [next] : [next, next + 1];
    next += added.length;
    await addCaptures(added);
    expected = [...added.reverse(), ...expected].slice(0, 5);
    assert.deepEqual(await storedWidths(), expected, `in session ${round}`);
    await app.stop();
  }
});
