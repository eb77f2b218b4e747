// The screenshot tool row and the window picker as a user meets them, on a private display under
// a compositing manager, one run each:
// - Copy of a 3840x2160 picture with the default frame, from the real click on the tool row's
//   button to the success toast, beside renderScreenshot alone on the same picture in the same
//   page, timed warm just before (the rest is the transfer to the core and the clipboard);
// - the window picker, from its opening to the last of 14 windows' thumbnails shown.
// Needs a built `lumaquill`:
//   node bench/screenshot_tools.mjs
process.env.LQ_E2E_FILE_TIMEOUT_MS ??= String(30 * 60 * 1000);
const { makeHome, startApp, waitFor, waitForView } = await import("../tests/e2e/harness.mjs");
const { startPrivateDisplay } = await import("../tests/e2e/private_display.mjs");
const { TestWindows } = await import("../tests/e2e/test_windows.mjs");

const WINDOWS = 14;
const ms = (v) => `${v.toFixed(0).padStart(5)} ms`;

const screen = await startPrivateDisplay({ screen: "1920x1080x24", compositor: true });
const windows = new TestWindows(screen.env);
const home = makeHome();
let app;
try {
  for (let i = 0; i < WINDOWS; i++) {
    await windows.request({
      cmd: "create",
      name: `w${i}`,
      x: (i % 5) * 380,
      y: Math.floor(i / 5) * 340,
      w: 360,
      h: 300,
      pattern: "gradient",
      color: [0, 0, 10 * i],
      title: `Bench Window ${i + 1}`,
      class: ["bench", "Bench"],
    });
  }
  app = await startApp({ home, env: { DISPLAY: screen.display } });
  await waitForView(app, "main");
  const main = (body) => app.control.eval("main", body);
  await main(`document.querySelector("[data-lq-welcome]")
    ?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`);
  await waitFor("the test hooks", () => main(`return !!window.__LQ_CAPTURE_TEST__;`));
  await waitFor("the welcome card gone", () =>
    main(`return !document.querySelector("[data-lq-welcome-card]");`),
  );

  // A screen-like 4K picture in the editor.
  await main(`
    const editor = window.__LQ_CAPTURE_TEST__.editor();
    const n = 3840, h = 2160;
    const src = document.createElement("canvas"); src.width = n; src.height = h;
    const s = src.getContext("2d");
    s.fillStyle = "#f4f4f5"; s.fillRect(0, 0, n, h);
    s.fillStyle = "#1e293b"; s.fillRect(0, 0, 480, h);
    let seed = 7;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
    for (let y = 60; y < h - 40; y += 28) for (let x = 540; x < n - 900; ) {
      const w = 20 + rnd() * 90;
      s.fillStyle = rnd() < 0.1 ? "#2563eb" : "#27272a"; s.fillRect(x, y, w, 12); x += w + 10;
    }
    const g = s.createLinearGradient(n - 860, 0, n, h);
    g.addColorStop(0, "#f97316"); g.addColorStop(1, "#0ea5e9");
    s.fillStyle = g; s.fillRect(n - 860, 0, 860, h);
    const blob = await new Promise((res) => src.toBlob(res, "image/png"));
    editor.setImage(URL.createObjectURL(blob), blob);
    return true;`);
  await waitFor("the picture shown", () =>
    main(`return window.__LQ_CAPTURE_TEST__.editor().displayWidth > 0;`),
  );

  const render = await main(`
    const T = window.__LQ_CAPTURE_TEST__; const editor = T.editor();
    const request = () => T.renderScreenshot({ ...editor.frameStyle(), imageData: editor.imageData,
      blurs: [], arrows: [], stickers: [] });
    await request(); // warm, as the copy's own render is after this one
    const t0 = performance.now();
    await request();
    return performance.now() - t0;`);

  // The click's and the toast's moments, both seen in the page.
  const button = await main(`
    const b = document.querySelector("[data-lq-tool='copy']");
    window.__lqCopy = {};
    b.addEventListener("click", () => (window.__lqCopy.click = performance.now()), { capture: true });
    new MutationObserver((_, observer) => {
      if (window.__lqCopy.click && document.body.textContent.includes("Copied to clipboard!")) {
        window.__lqCopy.toast = performance.now();
        observer.disconnect();
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
  const xid = (await app.control.windows()).main.xid;
  const info = screen.x("xwininfo", "-id", xid);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  const sx = Math.round(field("Absolute upper-left X") + button.x);
  const sy = Math.round(field("Absolute upper-left Y") + button.y);
  screen.x("xdotool", "mousemove", sx, sy, "click", "1");
  const copy = await waitFor(
    "the success toast",
    () =>
      main(`return window.__lqCopy.toast ? window.__lqCopy.toast - window.__lqCopy.click : null;`),
    { timeout: 120000 },
  );
  // The picker, from the event that opens it to the last of the windows' thumbnails.
  const picker = await main(`
    const t0 = performance.now();
    await window.__LQ_BRIDGE__.invoke("plugin:event|emit", { event: "capture-bar-window", payload: {} });
    const shown = () => {
      const cards = [...document.querySelectorAll("[data-lq-window-card]")]
        .filter((c) => c.textContent.includes("Bench Window"));
      return cards.length === ${WINDOWS} && cards.every((c) => {
        const i = c.querySelector("img");
        return i && i.complete && i.naturalWidth > 0;
      });
    };
    while (!shown()) await new Promise((res) => setTimeout(res, 1));
    return performance.now() - t0;`);

  console.log(`copy, 3840x2160 with the default frame, click to toast  ${ms(copy)}`);
  console.log(`  renderScreenshot alone, same picture and page           ${ms(render)}`);
  console.log(`  the rest: transfer to the core and the clipboard          ${ms(copy - render)}`);
  console.log(`window picker, opening to the last of ${WINDOWS} thumbnails     ${ms(picker)}`);
} finally {
  await app?.stop();
  await windows.stop();
  home.remove();
  screen.stop();
}
