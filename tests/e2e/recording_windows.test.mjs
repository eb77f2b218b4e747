// The frame around an area being recorded and the controls pill, as the X server sees them: where
// they are, what they load, that clicks go through the frame, and that a stop leaves neither.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitFor, waitForView, x11 } from "./harness.mjs";
import { decodePng } from "./png.mjs";
import { startPrivateDisplay } from "./private_display.mjs";
import { TestWindows } from "./test_windows.mjs";

// The real X capture, its frames counted rather than encoded.
const env = (extra = {}) => ({
  LQ_ENCODER: "counting",
  LQ_AUDIO_CAPTURE: "fake",
  LQ_INPUT_HOOKS: "fake",
  ...extra,
});

const FRAME = "record_overlay";
const PILL = "record_controls";

const invoke = (app, cmd, args = {}) =>
  app.control.eval(
    "main",
    `return await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`,
  );

const start = (app, target, id, extra = {}) =>
  invoke(app, "start_recording", {
    target,
    id,
    fps: 10,
    warmup: true,
    enableSys: false,
    enableMic: false,
    videoOutputDir: join(app.home.dir, "rec"),
    ...extra,
  });

async function withApp(extraEnv, body) {
  const app = await startApp({ env: env(extraEnv) });
  try {
    await waitForView(app, "main");
    await body(app);
  } finally {
    await app.stop();
    app.home.remove();
  }
}

// The screen's colour at one point, as a screen capture sees it.
function screenPixel(x, y) {
  const out = x11("import", ["-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]);
  return out
    .match(/\((\d+),(\d+),(\d+)/)
    .slice(1, 4)
    .map(Number);
}

// Whether window `a` is stacked above window `b` among the root's children.
function above(a, b) {
  const order = [...x11("xwininfo", ["-root", "-children"]).matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map(
    ([, id]) => Number(id),
  );
  // xwininfo lists the children from the top of the stack down.
  return order.indexOf(Number(a)) >= 0 && order.indexOf(Number(a)) < order.indexOf(Number(b));
}

// What the X server says of one window.
function xwin(xid, displayEnv = process.env) {
  const out = x11("xwininfo", ["-id", String(xid)], displayEnv);
  const num = (name) => Number(out.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    rect: [num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height")],
    viewable: /Map State: IsViewable/.test(out),
    overrideRedirect: /Override Redirect State: yes/.test(out),
    depth: num("Depth"),
  };
}

// The recording windows the X server holds, by their role.
function recordingWindowsOnScreen() {
  const ids = [...x11("xwininfo", ["-root", "-tree"]).matchAll(/^\s+(0x[0-9a-f]+)\s/gm)];
  const found = [];
  for (const [, id] of ids) {
    let role;
    try {
      role = execFileSync("xprop", ["-id", id, "WM_WINDOW_ROLE"], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      continue; // gone meanwhile
    }
    const named = role.match(/= "(.*)"/)?.[1];
    if (named === FRAME || named === PILL) found.push(named);
  }
  return found;
}

// The window once the program has made it: its facts from the program and from the X server.
async function windowOf(app, label) {
  const w = await waitFor(`the ${label} window`, async () => (await app.control.windows())[label]);
  return { ...w, x: xwin(w.xid) };
}

async function waitForX(app, label, what, check) {
  return waitFor(`${label} ${what}`, async () => {
    const w = (await app.control.windows())[label];
    if (!w) return false;
    const x = xwin(w.xid);
    return check(x) ? x : false;
  });
}

async function waitForNone(app) {
  await waitFor("no recording window in the program", async () => {
    const windows = await app.control.windows();
    return !windows[FRAME] && !windows[PILL];
  });
  await waitFor(
    "no recording window on the X server",
    () => recordingWindowsOnScreen().length === 0,
  );
}

// The query of the page the window loaded, once its view is up.
async function pageQuery(app, label) {
  await waitForView(app, label);
  return app.control.eval(label, "return location.search");
}

test("an area's frame and the pill: placed, see-through, above the rest, hidden until confirm, clicks passing through, gone after a stop", async () => {
  await withApp({}, async (app) => {
    const below = new TestWindows();
    try {
      // Over the main window, under where the frame will be.
      const { id: belowXid } = await below.request({
        cmd: "create",
        name: "below",
        x: 150,
        y: 100,
        w: 800,
        h: 600,
        pattern: "solid",
        color: [30, 190, 60],
        title: "below",
      });
      const cases = [
        { id: "0:200,150,640,480", label: "above", rect: [198, 130, 644, 502], click: true },
        // The strip would stick out above the monitor: it goes inside, the border just off top.
        { id: "0:100,0,400,300", label: "inside", rect: [98, -2, 404, 304] },
      ];
      for (const c of cases) {
        await start(app, "area", c.id);
        const frame = await waitForX(app, FRAME, "shown at its place", (x) => x.viewable);
        assert.deepEqual(frame.rect, c.rect, c.id);
        assert.equal(frame.overrideRedirect, true);
        assert.equal(frame.depth, 32); // an RGBA visual: see-through where the page is
        assert.equal(
          await pageQuery(app, FRAME),
          `?overlay=true&label=${c.label}&border=2&strip=18`,
        );
        // Nothing composites here, yet the recorded pixels are the window's below: the frame
        // covers only its border and strip.
        assert.deepEqual(screenPixel(320, 250), [30, 190, 60], c.id);

        // The pill: made at once, and hidden through the warm-up.
        const pill = await windowOf(app, PILL);
        assert.equal(pill.x.viewable, false);
        assert.equal(pill.visible, false);
        assert.equal(pill.x.overrideRedirect, true);
        assert.equal(await pageQuery(app, PILL), "?record_controls=true");

        if (c.click) {
          // Inside the region and on the label strip: both reach the window below.
          for (const [x, y] of [
            [500, 400],
            [300, 135],
          ]) {
            x11("xdotool", ["mousemove", String(x), String(y), "click", "1"]);
          }
          await waitFor("both clicks at the window below", async () => {
            const { count } = await below.request({ cmd: "presses", name: "below" });
            assert.ok(count <= 2, `${count} presses`);
            return count === 2;
          });
        }

        await invoke(app, "confirm_recording");
        // Centred across the work area, just below its top.
        const shown = await waitForX(app, PILL, "shown by the confirm", (x) => x.viewable);
        assert.deepEqual(shown.rect, [844, 12, 232, 48]);
        await invoke(app, "stop_recording");
        await waitForNone(app);
        // The finished recording brings the main window to the front, over the window below;
        // once it has, the window below goes back on top for the next case.
        const mainXid = (await app.control.windows()).main.xid;
        await waitFor("the main window brought back", () => above(mainXid, belowXid));
        await below.request({ cmd: "raise", name: "below" });
        await below.request({ cmd: "sync" });
      }
      const out = app.output();
      assert.match(
        out,
        /\[rec-frame\] area 640x480 at \(200,150\) on monitor 0 \(scale 1\), label above/,
      );
      assert.match(out, /\[rec-frame\] could not exclude frame from capture: not supported on X11/);
    } finally {
      await below.stop();
    }
  });
});

test("a confirm or a stop right after the start: the pill shows, or neither window stays", async () => {
  await withApp({}, async (app) => {
    const backToBack = (second) =>
      app.control.eval(
        "main",
        `const invoke = window.__LQ_BRIDGE__.invoke;
         await invoke("start_recording", ${JSON.stringify({
           target: "area",
           id: "0:200,150,640,480",
           fps: 10,
           warmup: true,
           enableSys: false,
           enableMic: false,
           videoOutputDir: join(app.home.dir, "rec"),
         })});
         await invoke(${JSON.stringify(second)});
         return true;`,
      );

    await backToBack("confirm_recording");
    await waitForX(app, PILL, "shown by a confirm that came at once", (x) => x.viewable);
    await invoke(app, "stop_recording");
    await waitForNone(app);

    await backToBack("stop_recording");
    // The frame's task finds its recording over, whichever of its steps it was at.
    await waitFor("the frame task to end with its recording", () =>
      /\[rec-frame\] the recording has ended/.test(app.output()),
    );
    await waitForNone(app);
  });
});

test("with two monitors both windows go on the one that holds the recording, at its scale", async () => {
  await withApp({ LQ_VIRTUAL_MONITORS: "A:1280x720+0+0*,B:640x360+1280+0@1.5" }, async (app) => {
    // Scale 1.5: a 3 px border, a 27 px strip; a 348 x 72 pill 18 px below B's top.
    await start(app, "area", "1:100,50,300,200");
    const frame = await waitForX(app, FRAME, "shown", (x) => x.viewable);
    assert.deepEqual(frame.rect, [1377, 20, 306, 233]);
    assert.equal(await pageQuery(app, FRAME), "?overlay=true&label=above&border=3&strip=27");
    await windowOf(app, PILL);
    await invoke(app, "confirm_recording");
    const pill = await waitForX(app, PILL, "shown", (x) => x.viewable);
    assert.deepEqual(pill.rect, [1426, 18, 348, 72]);
    assert.match(
      app.output(),
      /\[rec-frame\] area 300x200 at \(1380,50\) on monitor 1 \(scale 1.5\), label above/,
    );
    await invoke(app, "stop_recording");
    await waitForNone(app);

    // A whole monitor: the pill only.
    await start(app, "screen", "1");
    await windowOf(app, PILL);
    await invoke(app, "confirm_recording");
    const alone = await waitForX(app, PILL, "shown", (x) => x.viewable);
    assert.deepEqual(alone.rect, [1426, 18, 348, 72]);
    assert.equal((await app.control.windows())[FRAME], undefined);
    await invoke(app, "stop_recording");
    await waitForNone(app);
  });
});

// The whole screen as a screen capture sees it, saved into LQ_SNAPSHOT_DIR when one is set.
function grabScreen(displayEnv, name) {
  const bytes = execFileSync("import", ["-window", "root", "png:-"], {
    env: displayEnv,
    maxBuffer: 64 << 20,
  });
  const folder = process.env.LQ_SNAPSHOT_DIR;
  if (folder) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${name}.png`), bytes);
  }
  const { width, rgba } = decodePng(bytes);
  const at = (x, y) => Array.from(rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
  return { at };
}

const isRed = ([r, g, b]) => r > 180 && g < 120 && b < 120;

test("at 100, 150 and 200 % the frame's four lines lie just outside the recorded area, in the screen's pixels", async () => {
  // The desktop's scale is its Xft.dpi; the area and the window below are in screen pixels.
  // WebKit zooms the page by Xft.dpi / 96; at 200 % the toolkit may scale instead (GDK_SCALE,
  // its fonts brought back by GDK_DPI_SCALE), which doubles devicePixelRatio.
  const [x0, y0, w, h] = [200, 300, 640, 480];
  const GREEN = [30, 190, 60];
  const cases = [
    { scale: 1, name: "100" },
    { scale: 1.5, name: "150" },
    { scale: 2, name: "200" },
    { scale: 2, name: "200-gdk-scale", toolkit: { GDK_SCALE: "2", GDK_DPI_SCALE: "0.5" } },
  ];
  for (const { scale, name, toolkit = {} } of cases) {
    const screen = await startPrivateDisplay({ resources: `Xft.dpi: ${96 * scale}\n` });
    const below = new TestWindows(screen.env);
    let app;
    try {
      app = await startApp({ env: env({ DISPLAY: screen.display, ...toolkit }) });
      await waitForView(app, "main");
      await below.request({
        cmd: "create",
        name: "below",
        x: x0 - 100,
        y: y0 - 100,
        w: w + 200,
        h: h + 200,
        pattern: "solid",
        color: GREEN,
        title: "below",
      });
      await below.request({ cmd: "sync" });
      await start(app, "area", `0:${x0},${y0},${w},${h}`);
      // A border of 2 px a step of the scale, and the strip above it, as the window was shaped.
      const b = Math.ceil(2 * scale);
      const strip = Math.ceil(18 * scale);
      const rect = [x0 - b, y0 - b - strip, w + 2 * b, h + 2 * b + strip];
      await waitFor(`the frame shown at ${rect} (${name})`, async () => {
        const frame = (await app.control.windows())[FRAME];
        if (!frame?.visible) return false;
        const x = xwin(frame.xid, screen.env);
        return x.viewable && String(x.rect) === String(rect);
      });
      // Drawn once the bottom line's first dash is on the screen.
      const grab = await waitFor("the frame's page drawn", () => {
        const g = grabScreen(screen.env, `recording-frame-${name}`);
        return isRed(g.at(x0, y0 + h)) ? g : false;
      });

      const share = (points) => points.filter((p) => isRed(grab.at(...p))).length / points.length;
      const row = (y, from = x0, to = x0 + w) =>
        Array.from({ length: to - from }, (_, i) => [from + i, y]);
      const col = (x) => Array.from({ length: h }, (_, i) => [x, y0 + i]);
      const lines = {
        top: (d) => row(y0 - 1 - d),
        bottom: (d) => row(y0 + h + d),
        left: (d) => col(x0 - 1 - d),
        right: (d) => col(x0 + w + d),
      };
      for (const [side, line] of Object.entries(lines)) {
        // Every one of the b pixel lines just outside the area is dashed, the first line past
        // them holds no dash (the tag sits above the top line's left end, so that one is
        // looked at from the middle on), and the area's own edge is the window below.
        for (let d = 0; d < b; d++) {
          const red = share(line(d));
          assert.ok(red > 0.3, `${side} line ${d} px out at ${name}: ${red} red`);
        }
        const past = side === "top" ? row(y0 - 1 - b, x0 + w / 2) : line(b);
        assert.equal(share(past), 0, `${side}, ${b} px out at ${name}`);
        const edge = line(-1);
        assert.ok(
          edge.every((p) => String(grab.at(...p)) === String(GREEN)),
          `${side} edge of the area at ${name}`,
        );
      }
      assert.match(app.output(), new RegExp(`on monitor 0 \\(scale ${scale}\\)`));
      await invoke(app, "stop_recording");
      await waitFor("the frame gone", async () => !(await app.control.windows())[FRAME]);
    } finally {
      await app?.stop();
      app?.home.remove();
      await below.stop();
      screen.stop();
    }
  }
});
