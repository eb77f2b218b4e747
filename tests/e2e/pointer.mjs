// Real pointer input on the main window's page through xdotool on the private display.
import { waitFor, x11 } from "./harness.mjs";

export const xdo = (...args) => x11("xdotool", args.map(String));

/** The screen position of the main window's top-left corner. */
export async function windowOrigin(app) {
  const xid = (await app.control.windows()).main.xid;
  const info = x11("xwininfo", ["-id", String(xid)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y") };
}

/** Moves to a page point through one a pixel off, so that each call makes a motion event. */
export function movePointer(origin, x, y) {
  const sx = Math.max(0, Math.round(origin.x + x));
  const sy = Math.max(0, Math.round(origin.y + y));
  xdo("mousemove", sx + 1, sy + 1);
  xdo("mousemove", sx, sy);
}

/** A real click on the centre of the first element of the main window's page matching `selector`. */
export async function clickElement(app, origin, selector) {
  const at = await waitFor(`${selector} on the page`, () =>
    app.control.eval(
      "main",
      `const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
       return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
    ),
  );
  movePointer(origin, at.x, at.y);
  xdo("click", 1);
}
