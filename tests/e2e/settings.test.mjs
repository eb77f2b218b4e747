// The settings page, the global shortcuts and the update check in the real program, with a
// loopback HTTPS site standing in for the maker's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appVersion, makeHome, sleep, startApp, waitFor, waitForView } from "./harness.mjs";
import { snapshotter } from "./pages.mjs";
import { startHttpsSite } from "./https_server.mjs";
import { startGrabber } from "./key_grabber.mjs";

let app;
let site;
let openerLog;
const shots = process.env.LQ_SNAPSHOT_DIR;

// What the site's manifest answers next.
let manifest = { status: 200, body: {}, delayMs: 0 };

const main = (body) => app.control.eval("main", body);

const shoot = snapshotter(() => app, "");
const snapshot = (name) => shoot("main", name);

function openerLines() {
  if (!existsSync(openerLog)) return [];
  return readFileSync(openerLog, "utf8").trim().split("\n").filter(Boolean).map(JSON.parse);
}

async function reload() {
  await main("window.__lqOldPage = true; setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reload", () => main("return !window.__lqOldPage"));
  await waitForView(app, "main");
}

async function openSettings(tab) {
  await main(`document.querySelector("[data-lq-settings-back]")?.click(); return true;`);
  await waitFor("the editor", () =>
    main(`return !!document.querySelector("[data-lq-open-settings]")`),
  );
  await main(`document.querySelector("[data-lq-open-settings]").click(); return true;`);
  await waitFor("the settings page", () =>
    main(`return !!document.querySelector("[data-lq-page='settings'] [data-lq-tab]")`),
  );
  await main(`document.querySelector("[data-lq-tab='${tab}']").click(); return true;`);
  await waitFor(`the ${tab} tab`, () =>
    main(
      `return document.querySelector("[data-lq-tab='${tab}']").getAttribute("aria-selected") === "true"`,
    ),
  );
}

// The texts of the toasts shown now, as "type: title | message".
const toasts = () =>
  main(`return [...document.querySelectorAll("[data-lq-toast]")].map((t) =>
    t.dataset.lqToast + ": " + (t.querySelector("p:not([data-lq-toast-message])")?.textContent.trim() ?? "") +
    " | " + t.querySelector("[data-lq-toast-message]").textContent.trim());`);

async function clearToasts() {
  await main(
    `document.querySelectorAll("[data-lq-toast-close]").forEach((b) => b.click()); return true;`,
  );
  await waitFor("no toasts", async () => (await toasts()).length === 0);
}

const invokeIn = (cmd, args) =>
  main(
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );

before(async () => {
  site = await startHttpsSite(async (req, res) => {
    if (req.url.split("?")[0] !== "/version.json") return false;
    const { status, body, delayMs } = manifest;
    if (delayMs) await sleep(delayMs);
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(typeof body === "string" ? body : JSON.stringify(body));
  });
  manifest = {
    status: 200,
    body: {
      version: "1.9.0",
      notes: "Faster exports <b>bold</b>",
      download_url: "https://evil.example/Lumaquill-1.9.0.deb",
    },
    delayMs: 0,
  };
  const home = makeHome();
  openerLog = join(home.dir, "opener.log");
  app = await startApp({ home, env: { ...site.env, LQ_TEST_OPENER_LOG: openerLog } });
  await waitForView(app, "main");
  // The page asks the stand-in site, as the core admits only that one in a test run.
  await main(`localStorage.setItem("lumaquill-test-maker-origin", ${JSON.stringify(site.origin)});
              localStorage.setItem("lumaquill-welcome-shown", "true"); return true;`);
  site.requests.length = 0;
  await reload();
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  await site?.close();
});

test("the start-up check announces a newer version quietly, with its notes as plain text", async () => {
  const shown = await waitFor(
    "the update toast",
    async () => (await toasts()).find((t) => t.startsWith("update:")),
    { timeout: 15000 },
  );
  assert.equal(
    shown,
    "update: Update Available | Version 1.9.0 is available. Faster exports <b>bold</b>",
  );
  assert.equal(await main(`return !!document.querySelector("[data-lq-toast] b")`), false);
  assert.equal(site.requests.length, 1);
  assert.match(site.requests[0].url, /^\/version\.json\?t=\d{13}$/);
  assert.equal(site.requests[0].accept, "application/json");
  await snapshot("update-toast");

  // A download address off the allowed domains is replaced by the site's root page.
  await main(`[...document.querySelectorAll("[data-lq-toast='update'] button")]
                .find((b) => b.textContent.trim() === "Download").click(); return true;`);
  await waitFor("the link opened", () => openerLines().some((l) => l.kind === "url"));
  assert.deepEqual(openerLines(), [{ kind: "url", target: `${site.origin}/` }]);
  await clearToasts();
});

test("the settings page checks on demand: one request per press, up to date and failure shown", async () => {
  await openSettings("about");
  assert.equal(
    await main(`return document.querySelector("[data-lq-version]").textContent.trim()`),
    appVersion,
  );
  manifest = { status: 200, body: { version: appVersion }, delayMs: 800 };
  const before = site.requests.length;
  const during = await main(`
    const button = document.querySelector("[data-lq-check-updates]");
    button.click();
    await new Promise((r) => setTimeout(r, 50));
    button.click();
    await new Promise((r) => setTimeout(r, 50));
    return { text: button.textContent.trim(), disabled: button.disabled,
             spinning: !!button.querySelector("svg.animate-spin") };`);
  assert.deepEqual(during, { text: "Checking…", disabled: true, spinning: true });
  await waitFor("the answer", async () => (await toasts()).length > 0);
  assert.deepEqual(await toasts(), ["success:  | You’re on the latest version."]);
  assert.equal(site.requests.length - before, 1);
  await snapshot("settings-about");
  await clearToasts();

  manifest = { status: 404, body: "missing", delayMs: 0 };
  await main(`document.querySelector("[data-lq-check-updates]").click(); return true;`);
  await waitFor("the failure", async () => (await toasts()).length > 0);
  assert.deepEqual(await toasts(), ["error:  | Couldn’t check for updates."]);
  await clearToasts();
});

test("a problem report reveals the diagnostics file, then opens one mail", async () => {
  await openSettings("about");
  const before = openerLines().length;
  await main(
    `const b = document.querySelector("[data-lq-send-report]"); b.click(); b.click(); return true;`,
  );
  await waitFor("the mail", () =>
    openerLines()
      .slice(before)
      .some((l) => l.kind === "url"),
  );
  // The button is enabled again once the report's launches are done.
  await waitFor("the report to end", () =>
    main(`return !document.querySelector("[data-lq-send-report]").disabled`),
  );
  const [reveal, mail, ...rest] = openerLines().slice(before);
  assert.deepEqual(rest, []);
  assert.equal(reveal.kind, "reveal");
  assert.equal(reveal.target.length, 1);
  assert.match(reveal.target[0], /\/com\.lumaquill\.app\/logs\/Lumaquill-diagnostics\.txt$/);
  assert.ok(existsSync(reveal.target[0]));
  const url = new URL(mail.target);
  assert.equal(url.protocol + url.pathname, "mailto:support@lumaquill.app");
  assert.equal(url.searchParams.get("subject"), `Lumaquill v${appVersion} diagnostics`);
  assert.equal(
    url.searchParams.get("body"),
    "Describe what went wrong here:\n\n\n----\n" +
      `Please attach the file just highlighted in your file manager:\n${reveal.target[0]}\n`,
  );
});

test("a shortcut changed on the page is the one the desktop answers to", async () => {
  // Listen in the page as any window would.
  await main(`
    window.__lqFired = [];
    const b = window.__LQ_BRIDGE__;
    const handler = b.callback((e) => window.__lqFired.push(e.payload ?? null));
    await b.invoke("plugin:event|listen",
      { event: "shortcut-record-fullscreen", target: { kind: "Any" }, handler });
    return true;`);
  const fired = () => main(`return window.__lqFired.filter((p) => p !== "mark").length`);
  // Presses `keys`, which must set off nothing, then a combination the test holds itself,
  // whose press emits the watched event marked as such. X delivers presses in order, so once
  // the mark has arrived anything `keys` set off would have arrived before it.
  const pressIgnored = async (keys) => {
    const marks = () => main(`return window.__lqFired.filter((p) => p === "mark").length`);
    const before = await marks();
    await main(`
      const b = window.__LQ_BRIDGE__;
      const handler = b.callback((e) => e.state === "Pressed" && b.invoke("plugin:event|emit",
        { event: "shortcut-record-fullscreen", payload: "mark" }));
      await b.invoke("plugin:global-shortcut|register", { shortcuts: ["Alt+F12"], handler });
      return true;`);
    execFileSync("xdotool", ["key", keys]);
    execFileSync("xdotool", ["key", "alt+F12"]);
    await waitFor("the mark", async () => (await marks()) > before);
    await invokeIn("plugin:global-shortcut|unregister", { shortcuts: ["Alt+F12"] });
  };

  // The default combination works before the change.
  await waitFor("the default shortcuts", () =>
    invokeIn("plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" }),
  );
  execFileSync("xdotool", ["key", "shift+F9"]);
  await waitFor("the default shortcut", async () => (await fired()) === 1);

  await openSettings("hotkeys");
  const keys = (action) =>
    main(`return [...document.querySelectorAll("[data-lq-hotkey='${action}'] kbd")]
            .map((k) => k.textContent.trim())`);
  assert.deepEqual(await keys("recordFullscreen"), ["Shift", "F9"]);

  // While the page captures, the desktop's presses do nothing.
  await main(`document.querySelector("[data-lq-hotkey='recordFullscreen']").click(); return true;`);
  assert.equal(
    await main(
      `return document.querySelector("[data-lq-hotkey='recordFullscreen']").textContent.trim()`,
    ),
    "Recording...",
  );
  await pressIgnored("shift+F9");
  assert.equal(await fired(), 1);
  await snapshot("hotkeys-capturing");

  await main(`window.dispatchEvent(new KeyboardEvent("keydown",
      { key: "F6", code: "F6", altKey: true, bubbles: true, cancelable: true })); return true;`);
  await waitFor(
    "the new combination",
    async () => (await keys("recordFullscreen")).join("+") === "Alt+F6",
  );
  // The page shows the combination before the desktop holds it.
  await waitFor("the new combination registered", () =>
    invokeIn("plugin:global-shortcut|is_registered", { shortcut: "Alt+F6" }),
  );
  assert.equal(
    await main(`return JSON.parse(localStorage.getItem("shortcuts")).recordFullscreen`),
    "Alt+F6",
  );
  assert.deepEqual(
    [
      await invokeIn("plugin:global-shortcut|is_registered", { shortcut: "Alt+F6" }),
      await invokeIn("plugin:global-shortcut|is_registered", { shortcut: "Shift+F9" }),
    ],
    [true, false],
  );

  execFileSync("xdotool", ["key", "alt+F6"]);
  await waitFor("the changed shortcut", async () => (await fired()) === 2);
  await pressIgnored("shift+F9");
  assert.equal(await fired(), 2, "the old combination is released");

  // A combination another action holds is refused: the row shakes red and the toast says why.
  await main(`document.querySelector("[data-lq-hotkey='recordWindow']").click();
    window.dispatchEvent(new KeyboardEvent("keydown",
      { key: "F10", code: "F10", shiftKey: true, bubbles: true, cancelable: true })); return true;`);
  await waitFor("the refusal", () =>
    main(
      `return document.querySelector("[data-lq-hotkey='recordWindow']").classList.contains("lq-hotkey-failed")`,
    ),
  );
  if (shots) {
    await app.control.request("snapshot", {
      label: "main",
      path: join(shots, "hotkeys-refused.png"),
    });
  }
  assert.deepEqual(await toasts(), [
    "error:  | Failed to register Shift+F10. The key might be assigned to a system function.",
  ]);
  assert.deepEqual(await keys("recordWindow"), ["Shift", "F11"]);
  await waitFor("the flash to end", () =>
    main(
      `return !document.querySelector("[data-lq-hotkey='recordWindow']").classList.contains("lq-hotkey-failed")`,
    ),
  );
  await clearToasts();
});

test("a combination another X client holds shows as not active, and its start tells it once", async () => {
  const failedRows = () =>
    main(`return [...document.querySelectorAll("[data-lq-hotkey-row]")]
            .filter((r) => r.querySelector("[data-lq-hotkey-error]"))
            .map((r) => [r.dataset.lqHotkeyRow,
                         r.querySelector("[data-lq-hotkey-error]").textContent.trim()])`);
  const shortcutToasts = async () => (await toasts()).filter((t) => t.includes("shortcuts"));
  // The table as the Hotkeys tab shows it, with what earlier tests changed.
  const shownTable = () =>
    main(`return Object.fromEntries([...document.querySelectorAll("[data-lq-hotkey]")].map((b) =>
            [b.dataset.lqHotkey, [...b.querySelectorAll("kbd")]
              .map((k) => k.textContent.trim() === "Ctrl" ? "CommandOrControl" : k.textContent.trim())
              .join("+")]))`);
  const held = (accelerators) =>
    Promise.all(
      accelerators.map((shortcut) =>
        invokeIn("plugin:global-shortcut|is_registered", { shortcut }),
      ),
    );

  const grabber = startGrabber();
  try {
    assert.equal(await grabber.ready, "ready");
    // The other client takes PrintScreen before the page's start-up, as a desktop binding it does.
    await invokeIn("plugin:global-shortcut|unregister_all", {});
    assert.equal(await grabber.ask("grab Print 0"), "ok");
    await reload();
    await openSettings("hotkeys");
    const marked = await waitFor("the refused row", async () => {
      const rows = await failedRows();
      return rows.length ? rows : null;
    });
    assert.deepEqual(marked, [
      ["fullscreen", "Not active: PrintScreen: grabbed by another client"],
    ]);
    const table = await shownTable();
    assert.equal(table.fullscreen, "PrintScreen");
    const others = Object.values(table).filter((a) => a !== "PrintScreen" && a !== "");
    assert.equal(others.length, 9);
    assert.deepEqual(await held(["PrintScreen", ...others]), [false, ...others.map(() => true)]);
    assert.deepEqual(await shortcutToasts(), [
      "error: Some shortcuts are not active | PrintScreen could not be registered. Settings → Hotkeys shows why.",
    ]);
    await snapshot("hotkeys-unavailable");
    await clearToasts();

    // The next start still marks the row but does not say it again.
    await reload();
    await openSettings("hotkeys");
    await waitFor("the refused row again", async () => (await failedRows()).length === 1);
    assert.deepEqual(await shortcutToasts(), []);
  } finally {
    await grabber.stop();
  }

  // Once the other client has let go, the next start registers it and the mark is gone.
  await reload();
  await waitFor("PrintScreen registered", async () => (await held(["PrintScreen"]))[0]);
  await openSettings("hotkeys");
  assert.deepEqual(await failedRows(), []);
});

test("close-to-tray switched on the page decides what closing the main window does", async () => {
  // The page tells the core late in its start-up, after the view is up: each step waits for
  // the flag the core holds, which is what decides a close.
  const inCore = async () => (await app.control.request("close_to_tray")).enabled;
  await invokeIn("set_close_to_tray", { enabled: true });
  await reload();
  await waitFor("the start-up to pass on the stored setting", async () => !(await inCore()));

  await openSettings("general");
  const box = `document.querySelector("[data-lq-setting='close-to-tray']")`;
  assert.equal(await main(`return ${box}.checked`), false);
  await main(`${box}.click(); return true;`);
  assert.equal(await main(`return localStorage.getItem("closeToTray")`), "true");
  await waitFor("the flag in the core", inCore);
  await snapshot("settings-general");

  await app.control.request("close", { label: "main" });
  await waitFor("main hidden", async () => !(await app.control.windows()).main.visible);
  assert.equal(app.child.exitCode, null);

  // Each start tells the core again: a core that forgot the flag learns it from the page.
  await invokeIn("plugin:window|show", { label: "main" });
  await waitFor("main shown", async () => (await app.control.windows()).main.visible);
  await invokeIn("set_close_to_tray", { enabled: false });
  await reload();
  await waitFor("the page to tell the core again", inCore);
  await app.control.request("close", { label: "main" });
  await waitFor("main hidden again", async () => !(await app.control.windows()).main.visible);
  assert.equal(app.child.exitCode, null);

  // Switched off, closing the main window ends the program.
  await invokeIn("plugin:window|show", { label: "main" });
  await waitFor("main shown", async () => (await app.control.windows()).main.visible);
  await openSettings("general");
  await main(`${box}.click(); return true;`);
  assert.equal(await main(`return localStorage.getItem("closeToTray")`), "false");
  await waitFor("the flag cleared in the core", async () => !(await inCore()));
  await app.control.request("close", { label: "main" });
  const { code } = await app.waitForExit();
  assert.equal(code, 0);
});
