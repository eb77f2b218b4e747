// The main window's first picture of the UI is the one it keeps: the window shows only once
// the UI has mounted, so no frame of the page comes before it, and the faces it draws with have
// loaded before the UI mounts, so no font swaps in after that frame, at the first start (with
// the welcome card) and at a later one. The shell waits for a page that is getting on, however
// busy the machine, and shows the window of a page stuck mid-start with what it has.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor, waitForView } from "./harness.mjs";

let app;
const main = (body) => app.control.eval("main", body);

before(async () => {
  app = await startApp();
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

// The faces in use once the page's start-up has ended, beside those that had loaded when the
// page marked its start faces loaded, and the UI's mount.
const FACES = `
  await document.fonts.ready;
  const at = (name) => performance.getEntriesByName(name)[0] ?? null;
  return { mounted: at("lq-mounted")?.startTime ?? null,
           painted: at("first-contentful-paint")?.startTime ?? null,
           fontsLoaded: at("lq-fonts-loaded")?.startTime ?? null,
           loadedThen: at("lq-fonts-loaded")?.detail ?? [],
           used: [...document.fonts].filter((f) => f.status !== "unloaded")
             .map((f) => ({ weight: f.weight, status: f.status })),
           welcome: !!document.querySelector("[data-lq-welcome-card]") };`;

async function startupFaces(welcome) {
  // The start-up has ended once the history has loaded; a face still loading then would swap in.
  await waitFor("the main page's start-up", () =>
    main(`return performance.getEntriesByName("lq-history-loaded").length > 0`),
  );
  const faces = await main(FACES);
  const facts = JSON.stringify(faces);
  assert.equal(faces.welcome, welcome);
  assert.ok(faces.mounted !== null && faces.fontsLoaded !== null, facts);
  assert.ok(faces.fontsLoaded <= faces.mounted, facts);
  // Every face the views use had loaded before the UI mounted.
  assert.ok(faces.used.length > 0, facts);
  for (const face of faces.used) {
    assert.equal(face.status, "loaded", facts);
    assert.ok(faces.loadedThen.includes(face.weight), `${face.weight} came late: ${facts}`);
  }
  return faces;
}

test("the main window shows the mounted UI as its first frame, in its own faces, at the first start and after it", async () => {
  const faces = await startupFaces(true);
  // Hidden until the UI was in place, the page painted nothing before it: the window was shown
  // for the page's word, not for the end of the wait, on a busy machine too.
  assert.ok(faces.painted !== null && faces.painted >= faces.mounted, JSON.stringify(faces));
  const { main: shown } = await app.control.windows();
  assert.equal(shown.mapped, true);
  assert.equal(shown.shownFor, "ready", app.output());

  await main(`localStorage.setItem("lumaquill-welcome-shown", "true");
    window.__lqOldPage = true; setTimeout(() => location.reload(), 0); return true;`);
  await waitFor("the reload", () => main("return !window.__lqOldPage"));
  await waitForView(app, "main");
  await startupFaces(false);
});

test("a page stuck mid-start, its UI's code never answered, has its window shown with the page's static shell", async () => {
  const stuck = await startApp({
    env: { LQ_TEST_APP_HOLD: "/assets/start-", LQ_TEST_READY_QUIET_MS: "300" },
  });
  try {
    const windows = await waitFor("the stuck page's window shown", async () => {
      const all = await stuck.control.windows();
      return all.main.mapped ? all : null;
    });
    assert.equal(windows.main.shownFor, "page silent", stuck.output());
    const page = await stuck.control.eval(
      "main",
      `const shell = document.getElementById("lq-shell");
       return { shell: !!shell && getComputedStyle(shell).display === "block",
                view: !!document.querySelector("[data-lq-view]") };`,
    );
    assert.deepEqual(page, { shell: true, view: false }, stuck.output());
    assert.match(stuck.output(), /main gave no sign of getting on after/);
  } finally {
    await stuck.stop();
    stuck.home.remove();
  }
});
