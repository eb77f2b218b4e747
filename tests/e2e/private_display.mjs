// A private X display, with the openbox window manager for tests that need one (minimising,
// moving, maximising) and optionally the xcompmgr compositing manager. All of them end with the
// test file, however it ends.
import { spawn, execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";

// The owner of the compositing manager's selection on screen 0, 0 when none runs.
const CM_OWNER = `
import ctypes, ctypes.util
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
print(x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)))
`;

export function startDisplayWithWindowManager({ screen = "1920x1080x24" } = {}) {
  return startPrivateDisplay({ screen, windowManager: true });
}

export async function startPrivateDisplay({
  screen = "1920x1080x24",
  windowManager = false,
  compositor = false,
  resources = "",
} = {}) {
  // Xvfb resets when its last client leaves, which would drop resources loaded before the
  // program connects.
  const xvfb = spawn(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-screen",
      "0",
      screen,
      "+extension",
      "Composite",
      "-nolisten",
      "tcp",
      ...(resources ? ["-noreset"] : []),
    ],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  let openbox = null;
  let xcompmgr = null;
  process.once("exit", () => {
    openbox?.kill();
    xcompmgr?.kill();
    xvfb.kill();
  });
  let number = "";
  let ended = null;
  xvfb.stdio[3].on("data", (d) => (number += d));
  xvfb.once("exit", (code) => (ended = code));
  const display = await waitFor("the X display", () => {
    if (ended !== null) throw new Error(`Xvfb ended with ${ended}`);
    return number.endsWith("\n") ? `:${number.trim()}` : null;
  });
  const x = (tool, ...args) =>
    execFileSync(tool, args.map(String), {
      encoding: "utf8",
      env: { ...process.env, DISPLAY: display },
    });
  const env = { ...process.env, DISPLAY: display };
  // The screen's X resources, as a desktop sets them (Xft.dpi for its scale, say).
  if (resources) {
    execFileSync("xrdb", ["-nocpp", "-merge"], { input: resources, env });
  }
  if (windowManager) {
    openbox = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
    await waitFor("openbox", () =>
      /window id/.test(x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")),
    );
  }
  if (compositor) {
    xcompmgr = spawn("xcompmgr", [], { env, stdio: "ignore" });
    // A compositing manager owns the screen's _NET_WM_CM_S0 selection.
    await waitFor("xcompmgr", () => x("python3", "-c", CM_OWNER).trim() !== "0");
  }
  return {
    display,
    env,
    x,
    stop() {
      openbox?.kill();
      xcompmgr?.kill();
      xvfb.kill();
    },
  };
}
