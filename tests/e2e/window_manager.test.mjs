// The frameless main window under a real window manager (openbox on a private X display):
// resizing from its border, moving it from the bar, and maximising it with a double click.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, waitFor, waitForView, xGeometry } from "./harness.mjs";
import { startDisplayWithWindowManager } from "./private_display.mjs";

let display;
let screen;
let app;

const x = (tool, ...args) =>
  execFileSync(tool, args, { encoding: "utf8", env: { ...process.env, DISPLAY: display } });
const pointer = (...args) => x("xdotool", ...args.map(String));

const geometry = (xid) => xGeometry(xid, { ...process.env, DISPLAY: display });

const windows = () => app.control.windows();
const mainXid = async () => (await windows()).main.xid;

// Moves the pointer to a point through one a pixel off, so that every call makes motion
// events whoever holds the pointer, and the pointer ends exactly on the point.
function nudge([px, py], [ox, oy] = [1, 1]) {
  pointer("mousemove", px + ox, py + oy);
  pointer("mousemove", px, py);
}

// Holds the left button from `from`, drags to `to` until `done()` holds, and lets go. The
// window manager takes the pointer some time after the press; the drag repeats until it has.
async function drag(from, to, what, done) {
  nudge(from);
  pointer("mousedown", 1);
  try {
    return await waitFor(what, () => {
      nudge(to);
      return done();
    });
  } finally {
    pointer("mouseup", 1);
  }
}

// A point of the bar where the page's element under the pointer is a drag region itself;
// with `skip`, the first such point that many pixels further right.
async function barPoint(skip = 0) {
  const [cx, cy] = (await app.control.eval(
    "main",
    `const bar = document.querySelector("[data-lq-navbar]").getBoundingClientRect();
     const y = Math.round(bar.top + bar.height / 2);
     for (let x = Math.round(bar.left) + 10 + ${skip}; x < bar.right; x += 4) {
       if (document.elementFromPoint(x, y)?.hasAttribute("data-lq-drag-region")) return [x, y];
     }
     return null;`,
  )) ?? [NaN, NaN];
  if (Number.isNaN(cx)) throw new Error("no empty spot on the bar");
  const g = geometry(await mainXid());
  return [g.x + cx, g.y + cy];
}

const presses = () => app.control.eval("main", `return window.__presses`);
// Whether the page has seen the pointer at the screen point `at`.
async function pageSaw([px, py]) {
  const g = geometry(await mainXid());
  const moves = await app.control.eval("main", `return window.__moves`);
  return moves.some(([cx, cy]) => cx === px - g.x && cy === py - g.y);
}

// Double-clicks an empty spot of the bar. On a busy machine the two clicks can come too far
// apart to be one double click: when the page got both presses but no double press, it tries
// again at another spot, so that no try adds to the last one's click count.
async function doubleClickBar() {
  for (let attempt = 0; attempt < 5; attempt++) {
    await app.control.eval("main", `window.__presses = []; return true;`);
    const doubleClick = ["click", "--repeat", 2, "--delay", 120, 1];
    pointer("mousemove", ...(await barPoint(attempt * 12)), ...doubleClick);
    const seen = await waitFor("both presses in the page", async () => {
      const list = await presses();
      return list.length >= 2 ? list : null;
    });
    if (seen.includes(2)) return;
  }
  throw new Error("no double click reached the page");
}

before(async () => {
  screen = await startDisplayWithWindowManager();
  ({ display } = screen);
  app = await startApp({ env: { DISPLAY: display } });
  await waitForView(app, "main");
  // The first start's welcome card covers the bar.
  await app.control.eval(
    "main",
    `const card = document.querySelector("[data-lq-welcome]");
     card?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
     return true;`,
  );
  await waitFor("the bar uncovered", barPoint);
  // What of the pointer reaches the page: the click count of each press, and where it moves.
  await app.control.eval(
    "main",
    `window.__presses = [];
     window.__moves = [];
     document.addEventListener("mousedown", (e) => window.__presses.push(e.detail), true);
     document.addEventListener("mousemove", (e) => window.__moves.push([e.clientX, e.clientY]), true);
     return true;`,
  );
  await app.control.eval(
    "main",
    `await window.__LQ_BRIDGE__.invoke("plugin:window|set_position",
       { label: "main", value: { Physical: { x: 300, y: 150 } } });
     return true;`,
  );
  await waitFor("main placed", async () => {
    const g = geometry(await mainXid());
    return g.x === 300 && g.y === 150;
  });
});

after(async () => {
  await app?.stop();
  app?.home.remove();
  screen?.stop();
});

test("the border of the main window shows resize cursors and resizes it from each edge and corner", async () => {
  // Where on the border, how far the pointer goes, and what the window's border does: the
  // left and top edges move with the pointer, the right and bottom ones follow it.
  const cases = [
    ["e-resize", ["right", "middle"], [60, 0]],
    ["s-resize", ["middle", "bottom"], [0, 40]],
    ["w-resize", ["left", "middle"], [-60, 0]],
    ["n-resize", ["middle", "top"], [0, -40]],
    ["se-resize", ["right", "bottom"], [30, 30]],
    ["nw-resize", ["left", "top"], [-30, -30]],
    ["ne-resize", ["right", "top"], [30, -30]],
    ["sw-resize", ["left", "bottom"], [-30, 30]],
  ];
  const xid = await mainXid();
  for (const [cursor, [h, v], [dx, dy]] of cases) {
    const g = geometry(xid);
    const at = [
      { left: g.x + 1, middle: g.x + Math.floor(g.width / 2), right: g.x + g.width - 2 }[h],
      { top: g.y + 1, middle: g.y + Math.floor(g.height / 2), bottom: g.y + g.height - 2 }[v],
    ];
    const inward = [h === "right" ? -1 : 1, v === "bottom" ? -1 : 1];
    await waitFor(`the ${cursor} cursor`, async () => {
      nudge(at, inward);
      return (await windows()).main.edgeCursor === cursor;
    });
    const want = {
      x: h === "left" ? g.x + dx : g.x,
      y: v === "top" ? g.y + dy : g.y,
      width: g.width + (h === "left" ? -dx : h === "right" ? dx : 0),
      height: g.height + (v === "top" ? -dy : v === "bottom" ? dy : 0),
    };
    await drag(at, [at[0] + dx, at[1] + dy], `the ${cursor} drag`, () => {
      const now = geometry(xid);
      return JSON.stringify(now) === JSON.stringify(want) ? now : null;
    });
  }
  // Inside the border the page has the pointer back, with its own cursor.
  const g = geometry(xid);
  await waitFor("the page's cursor", async () => {
    nudge([g.x + 200, g.y + 200]);
    return (await windows()).main.edgeCursor === null;
  });
});

test("a press on the bar moves the window once the pointer moves, and a double click maximises and restores it", async () => {
  const xid = await mainXid();
  const before = geometry(xid);
  const from = await barPoint();
  const by = ([dx, dy]) => [from[0] + dx, from[1] + dy];
  await app.control.eval("main", `window.__presses = []; return true;`);
  nudge(from);
  pointer("mousedown", 1);
  try {
    await waitFor("the press in the page", async () => (await presses()).length === 1);
    // A few pixels with the button held are still the page's: the window stays.
    await waitFor("the page following the pointer", () => {
      nudge(by([3, 2]), [1, 0]);
      return pageSaw(by([3, 2]));
    });
    assert.deepEqual(geometry(xid), before);
    // Further, the window moves with the pointer from where the press was.
    await waitFor("the move", () => {
      nudge(by([120, 80]));
      const now = geometry(xid);
      return now.x === before.x + 120 && now.y === before.y + 80;
    });
  } finally {
    pointer("mouseup", 1);
  }
  const moved = geometry(xid);
  assert.deepEqual([moved.width, moved.height], [before.width, before.height]);

  const wmState = () => x("xprop", "-id", String(xid), "_NET_WM_STATE");
  await doubleClickBar();
  await waitFor("main maximised", async () => (await windows()).main.maximized);
  assert.match(wmState(), /_NET_WM_STATE_MAXIMIZED_VERT/);
  assert.match(wmState(), /_NET_WM_STATE_MAXIMIZED_HORZ/);
  assert.deepEqual(geometry(xid), { x: 0, y: 0, width: 1920, height: 1080 });

  // Maximised, the window has no border to resize: the page gets the pointer there.
  await waitFor("the page seeing the screen's edge", () => {
    nudge([1918, 500], [-1, 0]);
    return pageSaw([1918, 500]);
  });
  assert.equal((await windows()).main.edgeCursor, null);

  await doubleClickBar();
  await waitFor("main restored", async () => !(await windows()).main.maximized);
  await waitFor(
    "the size from before",
    () => JSON.stringify(geometry(xid)) === JSON.stringify(moved),
  );
  assert.doesNotMatch(wmState(), /MAXIMIZED/);
});
