// The web UI's frame in the real program: language from storage, toasts, the welcome card,
// the main window's start-up and the empty hidden overlay.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { sleep, startApp, waitFor, waitForView } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";

let app;

const evalIn = (label, body) => app.control.eval(label, body);
const main = (body) => evalIn("main", body);

async function reload(label = "main") {
  // A mark on the old page tells it apart from the new one, which starts without it.
  await evalIn(
    label,
    "window.__lqOldPage = true; setTimeout(() => location.reload(), 0); return true;",
  );
  await waitFor(`the reload of ${label}`, () => evalIn(label, "return !window.__lqOldPage"));
  await waitForView(app, label);
}

const shoot = snapshotter(() => app, "");
const snapshot = (name) => shoot("main", name);

before(async () => {
  app = await startApp();
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

test("the first start greets with the welcome card, which stays dismissed after a reload", async () => {
  const first = await main(`
    const card = document.querySelector("[data-lq-welcome-card]");
    return { card: !!card, title: card?.querySelector("h2")?.textContent.trim(),
             flag: localStorage.getItem("lumaquill-welcome-shown"),
             logo: card?.querySelector("img")?.alt };`);
  assert.deepEqual(first, {
    card: true,
    title: "Welcome to Lumaquill",
    flag: "false",
    logo: "Lumaquill Logo",
  });
  await snapshot("main-welcome-en");
  // Its button has the focus, and it says what closing does by default: the program quits.
  await waitFor("the start button focused", () =>
    main(`return document.activeElement === document.querySelector("[data-lq-welcome-start]")`),
  );
  assert.match(
    await main(`return document.querySelector("[data-lq-welcome-close-hint]").textContent`),
    /^Closing the window quits Lumaquill\./,
  );

  // A press on the card itself keeps it; the start button dismisses it for good.
  await main(`document.querySelector("[data-lq-welcome-card] h2")
    .dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`);
  assert.equal(await main(`return !!document.querySelector("[data-lq-welcome-card]")`), true);
  await main(`document.querySelector("[data-lq-welcome-start]").click(); return true;`);
  await waitFor("the card to leave", () =>
    main(`return !document.querySelector("[data-lq-welcome]")`),
  );
  assert.equal(await main(`return localStorage.getItem("lumaquill-welcome-shown")`), "true");

  // The card is decided as the view mounts, which the reload waits for.
  await reload();
  assert.equal(await main(`return !!document.querySelector("[data-lq-welcome]")`), false);
  await snapshot("main-editor");
});

test("the main window speaks the stored language after a reload", async () => {
  await main(`localStorage.setItem("locale", "de");
              localStorage.setItem("lumaquill-welcome-shown", "false"); return true;`);
  await reload();
  const texts = await main(`
    return { lang: document.documentElement.lang,
             title: document.querySelector("[data-lq-welcome-card] h2")?.textContent.trim(),
             start: document.querySelector("[data-lq-welcome-start]")?.textContent.trim() };`);
  assert.deepEqual(texts, { lang: "de", title: "Willkommen bei Lumaquill", start: "Los geht’s" });
  await snapshot("main-welcome-de");

  // The settings page follows the same language.
  await main(`document.querySelector("[data-lq-welcome-start]").click();
              document.querySelector("[data-lq-open-settings]").click(); return true;`);
  const heading = await waitFor("the settings page", () =>
    main(`return document.querySelector("[data-lq-page='settings'] h1")?.textContent.trim()`),
  );
  assert.equal(heading, "Einstellungen");
  await snapshot("main-settings-de");
  await main(`document.querySelector("[data-lq-settings-back]").click(); return true;`);
  await waitFor("the editor page", () =>
    main(`return !!document.querySelector("[data-lq-page='editor']")`),
  );

  // A stored tag that is not a supported code is corrected in storage when the page loads.
  await main(`localStorage.setItem("locale", "pt"); return true;`);
  await reload();
  assert.deepEqual(
    await main(`return [document.documentElement.lang, localStorage.getItem("locale")]`),
    ["pt-BR", "pt-BR"],
  );
  await main(`localStorage.setItem("locale", "de"); return true;`);
  await reload();
});

test("a recording error from the core is reported as a toast that expires", async () => {
  // The core reports a recording that failed on its own with this event; the main window's
  // recording store answers with its error notification.
  const sentAt = await main(`
    await window.__LQ_BRIDGE__.invoke("plugin:event|emit", {
      event: "video-error", payload: { error: "Der Bildschirm ist nicht mehr verfügbar" } });
    return Date.now();`);
  const toast = await waitFor("the toast", () =>
    main(`const t = document.querySelector("[data-lq-toast]");
          return t && { type: t.dataset.lqToast,
                        text: t.querySelector("[data-lq-toast-message]").textContent.trim(),
                        // The message is cut after two lines; this one must fit whole.
                        cut: (m => m.scrollHeight > m.clientHeight + 1)(
                          t.querySelector("[data-lq-toast-message]")),
                        count: document.querySelectorAll("[data-lq-toast]").length };`),
  );
  assert.deepEqual(toast, {
    type: "error",
    text: "Aufnahmefehler: Der Bildschirm ist nicht mehr verfügbar",
    cut: false,
    count: 1,
  });
  await snapshot("main-toast-de");

  await waitFor(
    "the toast to expire",
    () => main(`return document.querySelectorAll("[data-lq-toast]").length === 0`),
    { timeout: 8000 },
  );
  const gone = await main("return Date.now()");
  assert.ok(gone - sentAt >= 3000, `the toast lasted ${gone - sentAt} ms, not 3 s`);
});

test("only main runs the start-up: HWID line once per load, reload keys blocked", async () => {
  const lines = app.output().split("\n");
  const started = lines.filter((l) => /App Started\. HWID: \S+/.test(l));
  const loaded = lines.filter((l) => l.includes("App Started. HWID loaded"));
  const failed = lines.filter((l) => l.includes("Failed to generate HWID: "));
  // Five page loads of main so far (start and four reloads); the other windows log nothing.
  assert.equal(started.length + failed.length, 5, app.output());
  assert.equal(loaded.length, started.length);

  const blocked = (label) =>
    evalIn(
      label,
      `const e = new KeyboardEvent("keydown", { key: "F5", cancelable: true, bubbles: true });
       document.dispatchEvent(e); return e.defaultPrevented;`,
    );
  assert.equal(await blocked("main"), true);
  await waitForView(app, "capture_toolbar");
  assert.equal(await blocked("capture_toolbar"), false);
});

// At start-up the main window shows only once the UI has mounted (startup_picture.test.mjs);
// a page loaded again in the shown window (the reloads above) paints its shell first.
test("the shown main window's page paints its start-up shell before the UI mounts; no other window shows it", async () => {
  const marks = await main(`
    const paint = performance.getEntriesByName("first-contentful-paint")[0];
    const mounted = performance.getEntriesByName("lq-mounted")[0];
    return { paint: paint?.startTime ?? null, mounted: mounted?.startTime ?? null,
             window: document.documentElement.dataset.lqWindow,
             shellLeft: !!document.querySelector("#lq-shell") };`);
  assert.equal(marks.window, "main");
  assert.ok(marks.paint !== null && marks.mounted !== null, JSON.stringify(marks));
  assert.ok(
    marks.paint < marks.mounted,
    `painted at ${marks.paint} ms, mounted at ${marks.mounted} ms`,
  );
  // The UI took the shell's place.
  assert.equal(marks.shellLeft, false);
  await waitForView(app, "capture_toolbar");
  assert.deepEqual(
    await evalIn(
      "capture_toolbar",
      `return { window: document.documentElement.dataset.lqWindow,
                shown: (() => { const d = document.createElement("div"); d.id = "lq-shell";
                                document.body.append(d); const v = getComputedStyle(d).display;
                                d.remove(); return v; })() };`,
    ),
    { window: "capture_toolbar", shown: "none" },
  );
});

test("the hidden overlay window mounts nothing", async () => {
  await waitFor("the overlay page", () =>
    evalIn("overlay", "return document.readyState === 'complete'"),
  );
  // Its subscription is refused, so the bootstrap never mounts; give it time to be sure.
  const refused = await evalIn(
    "overlay",
    `try { await window.__LQ_BRIDGE__.invoke("plugin:event|listen",
             { event: "video-session-ready", target: { kind: "Any" }, handler: 0 });
           return null; } catch (e) { return String(e); }`,
  );
  assert.ok(refused, "the overlay may not listen");
  await sleep(1500);
  assert.deepEqual(
    await evalIn(
      "overlay",
      // Only the main window's start-up shell is in the page, and it stays hidden here.
      `const root = document.querySelector("#app");
       return { exists: !!root, views: root.querySelectorAll("[data-lq-view]").length,
                children: [...root.children].map((c) => c.id),
                shown: [...root.children].some((c) => getComputedStyle(c).display !== "none") };`,
    ),
    { exists: true, views: 0, children: ["lq-shell"], shown: false },
  );
});
