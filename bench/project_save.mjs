// Saving a project whose recording is 2 GB: the time the core's copy takes and the main
// window's longest gap between two animation frames meanwhile (the page must keep drawing), beside
// `cp` copying the same file in the same run, as a ratio. The recording is a short MP4 with
// random bytes after it, so it probes as a video and copies as 2 GB of data.
// Run under a display:
//   bash scripts/with-display.sh node bench/project_save.mjs [GiB=2]
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, rmSync, writeSync } from "node:fs";
import { randomFillSync } from "node:crypto";
import { join } from "node:path";
import { startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";
import { makeTestVideo } from "../tests/e2e/media.mjs";

const gib = Number(process.argv[2] ?? 2);
const app = await startApp();
const page = (body) =>
  app.control.eval(
    "main",
    `const T = window.__LQ_CAPTURE_TEST__; const editor = T.videoEditor();
     const $ = (s) => document.querySelector(s);
     ${body}`,
  );

try {
  const rec = join(app.home.dir, "home", "rec");
  mkdirSync(rec, { recursive: true });
  const video = join(rec, "recording_2026-01-01_09-00-00.mp4");
  makeTestVideo(video, { seconds: 2 });
  const fd = openSync(video, "a");
  const piece = Buffer.alloc(64 << 20);
  for (let left = gib * 1024; left > 0; left -= 64) writeSync(fd, randomFillSync(piece));
  closeSync(fd);

  await waitForView(app, "main");
  await waitFor("the test hooks", () =>
    app.control.eval("main", "return !!window.__LQ_CAPTURE_TEST__"),
  );
  await page(
    `$("[data-lq-welcome]")?.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })); return true;`,
  );
  await waitFor("the welcome card gone", () => page(`return !$("[data-lq-welcome-card]");`));
  await page(`await editor.loadSession({ videoPath: ${JSON.stringify(video)}, audioSystemPath: "",
    audioMicPath: "", trackingPath: "", webcamPath: "", fps: 30 }); return true;`);

  // Both copies start from a cold page cache where the machine lets us drop it, else warm.
  const dropCache = () => {
    try {
      execFileSync("sh", ["-c", "sync; echo 1 > /proc/sys/vm/drop_caches"], { stdio: "ignore" });
    } catch {
      /* not root: both runs copy from a warm cache */
    }
  };

  dropCache();
  const folder = join(app.home.dir, "home", "projects", "Big");
  const saved = await page(`
    let last = performance.now(), gap = 0, running = true;
    const tick = (now) => { gap = Math.max(gap, now - last); last = now; if (running) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const t0 = performance.now();
    await editor.saveProject(${JSON.stringify(folder)}, "Big.lqp", "Big");
    const ms = performance.now() - t0;
    running = false;
    return { ms, gap };`);

  dropCache();
  const copy = join(app.home.dir, "cp-copy.mp4");
  const at = process.hrtime.bigint();
  execFileSync("cp", [video, copy]);
  const cpMs = Number(process.hrtime.bigint() - at) / 1e6;
  rmSync(copy);

  console.log(`recording: ${gib} GiB`);
  console.log(
    `save: ${(saved.ms / 1000).toFixed(2)} s, longest frame gap ${saved.gap.toFixed(0)} ms`,
  );
  console.log(`cp: ${(cpMs / 1000).toFixed(2)} s`);
  console.log(`save / cp: ${(saved.ms / cpMs).toFixed(2)}x`);
} finally {
  await app.stop();
  app.home.remove();
}
