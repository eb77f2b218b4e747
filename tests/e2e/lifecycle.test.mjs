import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { executable, makeHome, startApp, waitFor, waitForView } from "./harness.mjs";

const stateFile = (home) =>
  join(home.env.XDG_CONFIG_HOME, "com.lumaquill.app", ".window-state.json");
const logFile = (home) =>
  join(home.env.XDG_DATA_HOME, "com.lumaquill.app", "logs", "Lumaquill.log");

function gdbus(args) {
  return execFileSync("gdbus", ["call", "--session", ...args], { encoding: "utf8" });
}

async function trayCall(app, path, method, ...args) {
  const { busName } = await app.control.request("tray");
  return gdbus(["--dest", busName, "--object-path", path, "--method", method, "--", ...args]);
}

const invoke = (app, label, cmd, args = {}) =>
  app.control.eval(
    label,
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );

test("closing main with close-to-tray off saves its state and ends the program; the next start restores it", async () => {
  const home = makeHome();
  try {
    const first = await startApp({ home });
    await waitForView(first, "main");
    await invoke(first, "main", "plugin:window|set_position", {
      label: "main",
      value: { Physical: { x: 210, y: 130 } },
    });
    await invoke(first, "main", "plugin:window|set_size", {
      label: "main",
      value: { Physical: { width: 1300, height: 760 } },
    });
    await waitFor("the move and the resize", async () => {
      const { x, width } = (await first.control.windows()).main;
      return x === 210 && width === 1300;
    });
    await first.control.request("close", { label: "capture_toolbar" }); // only hides
    await first.control.request("close", { label: "main" });
    assert.deepEqual(await first.waitForExit(), { code: 0, signal: null });
    const saved = JSON.parse(readFileSync(stateFile(home), "utf8"));
    assert.deepEqual(Object.keys(saved), ["main"]);
    assert.deepEqual(saved.main, { x: 210, y: 130, width: 1300, height: 760, maximized: false });

    const second = await startApp({ home });
    await waitForView(second, "main");
    const main = (await second.control.windows()).main;
    assert.deepEqual(
      [main.x, main.y, main.width, main.height, main.visible],
      [210, 130, 1300, 760, true],
    );
    await second.stop();
  } finally {
    home.remove();
  }
});

test("with close-to-tray on, main hides; the tray brings it back and Quit ends the program", async () => {
  const app = await startApp();
  try {
    await waitForView(app, "main");
    // The first page's start-up sends its setting (off) too: it is let finish, registering the
    // shortcuts last, so that its word cannot reach the core after the reloaded page's.
    await waitFor("the first page's start-up done", () =>
      /registered shortcut/i.test(app.output()),
    );
    // Through the stored setting, which the settings store sends to the core at every start.
    await app.control.eval(
      "main",
      `localStorage.setItem("closeToTray", "true"); window.__beforeReload = true;
       setTimeout(() => location.reload(), 50); return true;`,
    );
    await waitFor("the reloaded page", () =>
      app.control
        .eval(
          "main",
          `return !window.__beforeReload && document.querySelector('[data-lq-view="main"]') !== null`,
        )
        .catch(() => false),
    );
    // The page tells the core late in its start-up, after the view is up.
    await waitFor(
      "the flag in the core",
      async () => (await app.control.request("close_to_tray")).enabled,
    );
    await app.control.request("close", { label: "main" });
    await waitFor("main hidden", async () => !(await app.control.windows()).main.visible);

    // The menu as a tray host reads it: "Show Editor" first, then "Quit".
    const layout = await trayCall(
      app,
      "/MenuBar",
      "com.canonical.dbusmenu.GetLayout",
      "0",
      "-1",
      "[]",
    );
    assert.ok(layout.indexOf("'Show Editor'") < layout.indexOf("'Quit'"), layout);
    const item = await trayCall(
      app,
      "/StatusNotifierItem",
      "org.freedesktop.DBus.Properties.Get",
      "org.kde.StatusNotifierItem",
      "ItemIsMenu",
    );
    assert.match(item, /false/);

    // A left click (Activate) shows and focuses main.
    await trayCall(app, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "10", "10");
    await waitFor("main shown again", async () => (await app.control.windows()).main.visible);
    await invoke(app, "main", "plugin:window|hide", { label: "main" });
    await waitFor("main hidden", async () => !(await app.control.windows()).main.visible);
    // "Show Editor" does the same from the menu.
    await trayCall(app, "/MenuBar", "com.canonical.dbusmenu.Event", "1", "clicked", "<''>", "0");
    await waitFor("main shown by the menu", async () => (await app.control.windows()).main.visible);

    await invoke(app, "main", "plugin:window|hide", { label: "main" });
    await trayCall(app, "/MenuBar", "com.canonical.dbusmenu.Event", "2", "clicked", "<''>", "0");
    assert.deepEqual(await app.waitForExit(), { code: 0, signal: null });
    assert.ok(existsSync(stateFile(app.home)), "Quit saves the window state");
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("the tray item names the program and its menu answers group calls as the menu protocol says", async () => {
  const app = await startApp();
  try {
    await waitForView(app, "main");
    const itemProperty = (name) =>
      trayCall(
        app,
        "/StatusNotifierItem",
        "org.freedesktop.DBus.Properties.Get",
        "org.kde.StatusNotifierItem",
        name,
      );
    assert.equal(await itemProperty("Title"), "(<'Lumaquill'>,)\n");
    assert.equal(await itemProperty("Id"), "(<'com.lumaquill.app'>,)\n");

    // Ids 0 (the root), 1 ("Show Editor") and 2 ("Quit"); 7 is no item.
    const menu = (method, ...args) => trayCall(app, "/MenuBar", method, ...args);
    const groupIds = async (ids) =>
      [
        ...(await menu("com.canonical.dbusmenu.GetGroupProperties", ids, "[]")).matchAll(
          /\((\d+), \{/g,
        ),
      ].map((m) => Number(m[1]));
    for (const [ids, want] of [
      ["@ai []", [0, 1, 2]],
      ["[2, 7, 1]", [2, 1]],
    ]) {
      assert.deepEqual(await groupIds(ids), want, ids);
    }
    const all = await menu("com.canonical.dbusmenu.GetGroupProperties", "@ai []", "[]");
    assert.ok(all.indexOf("'Show Editor'") < all.indexOf("'Quit'"), all);

    assert.equal(
      await menu(
        "com.canonical.dbusmenu.EventGroup",
        "[(1, 'hovered', <''>, 0), (7, 'hovered', <''>, 0)]",
      ),
      "([7],)\n",
    );
    assert.equal(
      await menu("com.canonical.dbusmenu.AboutToShowGroup", "[0, 7, 9]"),
      "(@ai [], [7, 9])\n",
    );
    // When none of the events names an item, the call fails.
    await assert.rejects(
      menu("com.canonical.dbusmenu.EventGroup", "[(7, 'clicked', <''>, 0)]"),
      /com\.canonical\.dbusmenu\.Error/,
    );
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("a second start hands over to the running instance and leaves its log alone", async () => {
  const app = await startApp();
  try {
    await waitForView(app, "main");
    await invoke(app, "main", "plugin:window|hide", { label: "main" });
    await waitFor("main hidden", async () => !(await app.control.windows()).main.visible);
    const logBefore = readFileSync(logFile(app.home), "utf8");

    const second = spawn(executable, [], {
      env: { ...process.env, ...app.home.env },
      stdio: "pipe",
    });
    let output = "";
    second.stdout.on("data", (d) => (output += d));
    second.stderr.on("data", (d) => (output += d));
    const code = await new Promise((resolve) => second.once("exit", resolve));
    assert.equal(code, 0, output);
    assert.equal(output, "");
    await waitFor(
      "main shown by the second start",
      async () => (await app.control.windows()).main.visible,
    );
    assert.equal(readFileSync(logFile(app.home), "utf8").length >= logBefore.length, true);
    assert.doesNotMatch(
      readFileSync(logFile(app.home), "utf8").slice(logBefore.length),
      /starting/,
    );
  } finally {
    await app.stop();
    app.home.remove();
  }
});

test("a main window saved off every monitor comes back centred on the primary one", async () => {
  const home = makeHome();
  mkdirSync(join(home.env.XDG_CONFIG_HOME, "com.lumaquill.app"), { recursive: true });
  writeFileSync(
    stateFile(home),
    JSON.stringify({ main: { x: 3000, y: 1000, width: 1280, height: 800, maximized: false } }),
  );
  const app = await startApp({
    home,
    env: { LQ_VIRTUAL_MONITORS: "A:1024x768+0+0,B:1920x1080+1024+0*", LQ_SCREEN: "2944x1080x24" },
  });
  try {
    await waitForView(app, "main");
    const main = await waitFor("the placement", async () => {
      const w = (await app.control.windows()).main;
      return w.x !== 3000 ? w : null;
    });
    // B is primary: x = 1024 + (1920 - 1280) / 2, y = (1080 - 800) / 2.
    assert.deepEqual([main.x, main.y], [1344, 140]);
  } finally {
    await app.stop();
    home.remove();
  }
});
