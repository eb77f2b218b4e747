import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { waitFor, waitForSettled } from "./harness.mjs";

// Page scripts and bridge calls in the windows of a running program, for the end-to-end tests.
// `app` is a function, so a test that restarts the program keeps one set of helpers.
export function pageTools(app) {
  const inPage = (label, body) => app().control.eval(label, body);
  const main = (body) => inPage("main", body);
  const invoke = (cmd, args = {}) =>
    main(
      `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
    );
  // Whether the window exists and is shown.
  const visible = async (label) =>
    (await invoke("plugin:window|get_all_windows")).includes(label) &&
    (await invoke("plugin:window|is_visible", { label }));
  // Opens the main window's window picker and waits for every card's thumbnail; the cards' texts.
  const openWindowPicker = async () => {
    await main(`await window.__LQ_BRIDGE__.invoke("plugin:event|emit",
      { event: "capture-bar-window", payload: {} }); return true;`);
    return waitFor("the picker with thumbnails", () =>
      main(`
        const cards = [...document.querySelectorAll("[data-lq-window-card]")];
        const ready = cards.length > 0 && cards.every((c) => {
          const i = c.querySelector("img");
          return i && i.complete && i.naturalWidth > 0;
        });
        return ready ? cards.map((c) => c.textContent.trim()) : null;`),
    );
  };
  return { inPage, main, invoke, visible, openWindowPicker };
}

// Saves a picture of a window's page into LQ_SNAPSHOT_DIR once its animations have ended, named
// `${prefix}${name}.png`; nothing when no folder is set. `app` is a function, as above.
export function snapshotter(app, prefix = "") {
  const folder = process.env.LQ_SNAPSHOT_DIR;
  return async (label, name) => {
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    await waitForSettled(app(), label);
    await app().control.request("snapshot", { label, path: join(folder, `${prefix}${name}.png`) });
  };
}
