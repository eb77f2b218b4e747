// The main window's navigation bar under real Tab presses (xdotool on a private display with a
// window manager): in each mode only the controls one can see take the focus.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor, waitForSettled, waitForView } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";
import { startDisplayWithWindowManager } from "./private_display.mjs";

let screen;
let app;
const main = (body) => app.control.eval("main", body);
const xdotool = (...args) => screen.x("xdotool", ...args);
const snapshot = snapshotter(() => app, "navbar-focus-");

// What a control is called, for the messages: its label, else its text.
const NAME = `(el) => el.getAttribute("aria-label") || el.getAttribute("title") ||
  el.textContent.trim().slice(0, 30) || el.tagName`;

// Whether one sees an element and a screen reader reaches it: laid out, nothing above it
// see-through or hidden from the accessibility tree, and not cut away by an ancestor that
// clips its overflow.
const SEEN = `(el) => {
  const box = el.getBoundingClientRect();
  if (box.width < 1 || box.height < 1) return false;
  if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return false;
  if (el.closest('[aria-hidden="true"], [inert]')) return false;
  for (let up = el.parentElement; up; up = up.parentElement) {
    if (getComputedStyle(up).overflow === "visible") continue;
    const clip = up.getBoundingClientRect();
    if (box.right <= clip.left || box.left >= clip.right || box.bottom <= clip.top ||
        box.top >= clip.bottom) return false;
  }
  return true;
}`;

// The navigation bar's controls one can see and use, in document order.
const seenControls = () =>
  main(`
    const seen = ${SEEN}, name = ${NAME};
    const controls = document.querySelectorAll(
      '[data-lq-navbar] :is(button, a[href], input, select, textarea, [tabindex])');
    return [...controls]
      .filter((el) => !el.disabled && el.tabIndex >= 0 && seen(el))
      .map(name);`);

// The element holding the focus now: its name, whether it is in the bar and seen.
const focused = () =>
  main(`
    const el = document.activeElement, seen = ${SEEN}, name = ${NAME};
    if (!el || el === document.body) return { name: "body", inBar: false, seen: true };
    return { name: name(el), inBar: !!el.closest("[data-lq-navbar]"), seen: seen(el) };`);

// Real Tab presses from the top of the page until the focus has gone through the bar and left
// it: the stops inside it, in order. Each press is read once the page has had its key-up, after
// the focus moved on its key-down.
async function tabStops() {
  await main(`
    document.activeElement?.blur();
    window.__lqTabs = 0;
    if (!window.__lqCountsTabs) {
      window.__lqCountsTabs = true;
      document.addEventListener("keyup", (e) => { if (e.key === "Tab") window.__lqTabs++; }, true);
    }
    return true;`);
  const stops = [];
  for (let press = 1; press <= 40; press++) {
    xdotool("key", "Tab");
    await waitFor(`Tab press ${press} in the page`, () =>
      main(`return window.__lqTabs >= ${press}`),
    );
    const now = await focused();
    if (now.inBar) stops.push(now);
    else if (stops.length > 0) return stops;
  }
  throw new Error(`the focus never left the bar: ${JSON.stringify(stops)}`);
}

before(async () => {
  screen = await startDisplayWithWindowManager();
  app = await startApp({ env: { DISPLAY: screen.display } });
  await waitForView(app, "main");
  // The welcome card holds the focus until it is closed: Enter closes it.
  await waitFor("the welcome card's button focused", () =>
    main(`return document.activeElement === document.querySelector("[data-lq-welcome-start]")`),
  );
  const { xid } = (await app.control.windows()).main;
  xdotool("windowactivate", "--sync", String(xid));
  xdotool("key", "Return");
  await waitFor("the welcome card gone", () =>
    main(`return !document.querySelector("[data-lq-welcome]")`),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  screen?.stop();
});

test("in screenshot and in video mode only the bar's visible controls take the focus, each once, in order", async (t) => {
  for (const mode of ["screenshot", "video"]) {
    const inVideo = await main(
      `return document.querySelector('[data-lq-mode="video"]').getAttribute("aria-hidden") === "false"`,
    );
    if (inVideo !== (mode === "video")) {
      await main(`document.querySelector('[data-lq-mode-switch] button[tabindex="0"]').click();
                  return true;`);
    }
    await waitFor(`${mode} mode`, () =>
      main(`return document.querySelector('[data-lq-mode="${mode}"]').tabIndex === 0`),
    );
    await waitForSettled(app, "main");
    await snapshot("main", mode);
    const seen = await seenControls();
    const stops = await tabStops();
    t.diagnostic(`${mode}: ${stops.length} Tab stops: ${stops.map((s) => s.name).join(", ")}`);
    const hidden = stops.filter((s) => !s.seen).map((s) => s.name);
    assert.deepEqual(hidden, [], `${mode}: focus on controls one cannot see`);
    assert.deepEqual(
      stops.map((s) => s.name),
      seen,
      `${mode}: the Tab stops are the visible controls, in order`,
    );
  }
});
