// The first show of a window created hidden (the capture bar), as shipped with a warm cache:
// from the show request made in the main window's page to the first animation frame of the
// bar's page, which a hidden page does not get. Its page is loaded after the main one while
// it is hidden, so showing it costs one frame; the figure is printed beside one frame at 60 Hz.
//   bash scripts/with-display.sh node bench/first_show.mjs [runs=5]
import { makeHome, startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const shipped = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, LIBGL_ALWAYS_SOFTWARE: undefined };
const FRAME_MS = 1000 / 60;
const BAR = "capture_toolbar";

async function firstShow(home) {
  const app = await startApp({ home, env: shipped });
  try {
    await waitForView(app, "main");
    await waitForView(app, BAR);
    // A user's first show comes after start-up: the main page has done its last start-up step.
    await waitFor("the main page's start-up", () =>
      app.control.eval(
        "main",
        `return performance.getEntriesByName("lq-history-loaded").length > 0 || null;`,
      ),
    );
    await app.control.eval(
      BAR,
      `window.__lqShown = null;
       requestAnimationFrame(() => (window.__lqShown = performance.timeOrigin + performance.now()));
       return document.hidden;`,
    );
    const asked = await app.control.eval(
      "main",
      `const t = performance.timeOrigin + performance.now();
       await window.__LQ_BRIDGE__.invoke("plugin:window|show", { label: "${BAR}" });
       return t;`,
    );
    const shown = await waitFor(
      "the bar's first frame",
      () => app.control.eval(BAR, `return window.__lqShown;`),
      { interval: 5 },
    );
    return shown - asked;
  } finally {
    await app.stop();
  }
}

const home = makeHome();
try {
  await firstShow(home); // warms the caches
  const times = [];
  for (let i = 0; i < runs; i++) {
    times.push(await firstShow(home));
    console.log(`run ${i + 1}: ${times.at(-1).toFixed(1)} ms`);
  }
  times.sort((a, b) => a - b);
  const median = times[times.length >> 1];
  console.log(
    `first show of the hidden capture bar: min ${times[0].toFixed(1)} / median ${median.toFixed(1)} / ` +
      `max ${times.at(-1).toFixed(1)} ms; ${(median / FRAME_MS).toFixed(2)} frames at 60 Hz`,
  );
} finally {
  home.remove();
}
process.exit(0);
