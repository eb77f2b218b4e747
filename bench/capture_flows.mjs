// A screenshot from the key press to the picture on the editor's canvas, on a private display
// under a compositing manager with a screen of known pixels:
// - the fullscreen shortcut at 1920x1080 with the main window shown (the wait that keeps it out
//   of the picture is inside) and hidden, split into the key's way to the page, the wait, the
//   capture command, the reply's transfer (the same number of bytes made by a test command, in
//   the same page), the picture's load and its drawing; beside ImageMagick's
//   `import -window root` writing the same screen to a PNG, the tool a user would run instead;
// - the region shortcut up to the overlay showing its frozen picture, at 1080p and 4K;
// - the main web process's resident memory after 30 4K captures over that after 1.
// One run of each flow is printed per line, then the medians. Needs a built `lumaquill`:
//   node bench/capture_flows.mjs [runs=5]
process.env.LQ_E2E_FILE_TIMEOUT_MS ??= String(60 * 60 * 1000);
const { execFileSync } = await import("node:child_process");
const { readFileSync, rmSync } = await import("node:fs");
const { join } = await import("node:path");
const { tmpdir } = await import("node:os");
const { makeHome, startApp, waitFor, waitForView, sleep } =
  await import("../tests/e2e/harness.mjs");
const { startPrivateDisplay } = await import("../tests/e2e/private_display.mjs");
const { TestWindows } = await import("../tests/e2e/test_windows.mjs");
const { descendants } = await import("../tests/e2e/processes.mjs");

const runs = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const ms = (v) => `${v.toFixed(0).padStart(4)} ms`;

async function withScreen(size, body) {
  const [w, h] = size;
  const screen = await startPrivateDisplay({ screen: `${w}x${h}x24`, compositor: true });
  const windows = new TestWindows(screen.env);
  const home = makeHome();
  let app;
  try {
    await windows.request({
      cmd: "create",
      name: "pattern",
      x: 0,
      y: 0,
      w,
      h,
      pattern: "gradient",
      color: [0, 0, 77],
      managed: false,
    });
    app = await startApp({ home, env: { DISPLAY: screen.display } });
    await waitForView(app, "main");
    const main = (body) => app.control.eval("main", body);
    await main(`document.querySelector("[data-lq-welcome]")
      ?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`);
    await waitFor("the shortcuts", () =>
      main(`return await window.__LQ_BRIDGE__.invoke("plugin:global-shortcut|is_registered",
        { shortcut: "Shift+PrintScreen" });`),
    );
    return await body({ app, screen, main });
  } finally {
    await app?.stop();
    await windows.stop();
    home.remove();
    screen.stop();
  }
}

// The epoch time of the newest mark of that name in a page, or null.
const markAt = (name) => `
  const m = performance.getEntriesByName(${JSON.stringify(name)}, "mark").at(-1);
  return m ? performance.timeOrigin + m.startTime : null;`;

const visible = (main, label) =>
  main(`const b = window.__LQ_BRIDGE__;
    return (await b.invoke("plugin:window|get_all_windows")).includes(${JSON.stringify(label)}) &&
      await b.invoke("plugin:window|is_visible", { label: ${JSON.stringify(label)} });`);

// One fullscreen shortcut: the times of its steps, in ms from the key press.
async function fullscreenOnce({ screen, main }, hidden) {
  await main(`performance.clearMarks(); return true;`);
  if (hidden) {
    await main(
      `await window.__LQ_BRIDGE__.invoke("plugin:window|hide", { label: "main" }); return true;`,
    );
    await waitFor("the main window hidden", async () => !(await visible(main, "main")));
  }
  const pressed = Date.now();
  screen.x("xdotool", "key", "Print");
  const painted = await waitFor("the picture painted", () => main(markAt("lq-picture-painted")), {
    interval: 5,
  });
  const marks = {};
  for (const name of ["start", "hidden", "bytes"])
    marks[name] = await main(markAt(`lq-capture-${name}`));
  marks.decoded = await main(markAt("lq-picture-decoded"));
  const size = await main(`return window.__LQ_CAPTURE_TEST__.editor().imageBlob.size;`);
  // The same reply size made by a test command: the transfer alone.
  const transfer = await main(`
    const t0 = performance.now();
    await window.__LQ_BRIDGE__.invoke("lq_test_make_bytes", { length: ${size} });
    return performance.now() - t0;`);
  await waitFor("the main window back", () => visible(main, "main"));
  await sleep(300); // the copy that follows the capture
  const call = marks.bytes - marks.hidden;
  return {
    key: marks.start - pressed,
    wait: marks.hidden - marks.start,
    command: call - transfer,
    transfer,
    load: marks.decoded - marks.bytes,
    paint: painted - marks.decoded,
    total: painted - pressed,
  };
}

function importRoot(display) {
  const file = join(tmpdir(), `lq-bench-import-${process.pid}.png`);
  const t0 = performance.now();
  execFileSync("import", ["-window", "root", file], { env: { ...process.env, DISPLAY: display } });
  const took = performance.now() - t0;
  rmSync(file, { force: true });
  return took;
}

// The region shortcut up to the overlay's picture on the screen.
async function regionOnce({ app, screen, main }) {
  const overlay = (body) => app.control.eval("region_overlay", body);
  const pressed = Date.now();
  screen.x("xdotool", "key", "shift+Print");
  await waitFor("the overlay", () => visible(main, "region_overlay"), { interval: 5 });
  const shown = await waitFor(
    "the overlay's picture",
    async () => {
      const at = await overlay(markAt("lq-region-picture-shown")).catch(() => null);
      return at !== null && at > pressed ? at : null;
    },
    { interval: 5 },
  );
  await main(`await window.__LQ_BRIDGE__.invoke("plugin:event|emit",
    { event: "region-overlay-cancel", payload: null }); return true;`);
  await waitFor("the main window back", () => visible(main, "main"));
  await waitFor("the overlay hidden", async () => !(await visible(main, "region_overlay")));
  return shown - pressed;
}

function webRssMiB(pid) {
  return descendants(pid)
    .filter((p) => p.name === "WebKitWebProcess")
    .map((p) => {
      try {
        const status = readFileSync(`/proc/${p.pid}/status`, "utf8");
        return Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]) / 1024;
      } catch {
        return 0;
      }
    })
    .reduce((a, b) => Math.max(a, b), 0);
}

async function captureViaBar(main) {
  await main(`performance.clearMarks(); return true;`);
  await main(`await window.__LQ_BRIDGE__.invoke("plugin:event|emit",
    { event: "capture-bar-fullscreen", payload: {} }); return true;`);
  await waitFor("the picture painted", () => main(markAt("lq-picture-painted")), { interval: 20 });
  await waitFor("the main window back", () => visible(main, "main"));
}

const phases = ["key", "wait", "command", "transfer", "load", "paint", "total"];

await withScreen([1920, 1080], async (ctx) => {
  await fullscreenOnce(ctx, false); // warms the caches and the overlay-free path
  for (const hidden of [false, true]) {
    const rows = [];
    for (let i = 0; i < runs; i++) rows.push(await fullscreenOnce(ctx, hidden));
    const label = hidden ? "main window hidden " : "main window visible";
    for (const r of rows)
      console.log(
        `1080p fullscreen, ${label}: ${phases.map((p) => `${p} ${ms(r[p])}`).join(", ")}`,
      );
    const med = Object.fromEntries(phases.map((p) => [p, median(rows.map((r) => r[p]))]));
    console.log(
      `1080p fullscreen, ${label}, median: ${phases.map((p) => `${p} ${ms(med[p])}`).join(", ")}`,
    );
    const anchor = median(Array.from({ length: runs }, () => importRoot(ctx.screen.display)));
    console.log(
      `  beside import -window root (median ${ms(anchor)}): ` +
        `key to painted ${(med.total / anchor).toFixed(2)}x, without the wait ${((med.total - med.wait) / anchor).toFixed(2)}x`,
    );
  }
  await regionOnce(ctx);
  const region = [];
  for (let i = 0; i < runs; i++) region.push(await regionOnce(ctx));
  console.log(
    `1080p region shortcut to the overlay's picture: median ${ms(median(region))} (min ${ms(Math.min(...region))}, max ${ms(Math.max(...region))})`,
  );
});

await withScreen([3840, 2160], async (ctx) => {
  await regionOnce(ctx);
  const region = [];
  for (let i = 0; i < runs; i++) region.push(await regionOnce(ctx));
  console.log(
    `4K region shortcut to the overlay's picture: median ${ms(median(region))} (min ${ms(Math.min(...region))}, max ${ms(Math.max(...region))})`,
  );

  await captureViaBar(ctx.main);
  await sleep(2000);
  const after1 = webRssMiB(ctx.app.child.pid);
  for (let i = 1; i < 30; i++) await captureViaBar(ctx.main);
  await sleep(2000);
  const after30 = webRssMiB(ctx.app.child.pid);
  console.log(
    `4K captures, web process resident memory: ${after1.toFixed(0)} MiB after 1, ` +
      `${after30.toFixed(0)} MiB after 30 (${(after30 / after1).toFixed(2)}x)`,
  );
});
process.exit(0);
