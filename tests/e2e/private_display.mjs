// A private X display with the openbox window manager, for tests that need a window manager
// (minimising, moving, maximising). Both end with the test file, however it ends.
import { spawn, execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";

export async function startDisplayWithWindowManager({ screen = "1920x1080x24" } = {}) {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", screen, "+extension", "Composite", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  let openbox = null;
  process.once("exit", () => {
    openbox?.kill();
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
  openbox = spawn("openbox", ["--sm-disable"], {
    env: { ...process.env, DISPLAY: display },
    stdio: "ignore",
  });
  await waitFor("openbox", () => /window id/.test(x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")));
  return {
    display,
    x,
    stop() {
      openbox?.kill();
      xvfb.kill();
    },
  };
}
