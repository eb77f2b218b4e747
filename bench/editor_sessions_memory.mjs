// The main window's web process over editor sessions opened and closed, in the real web view:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/editor_sessions_memory.mjs [rounds=20] [seconds=30] [measures=editor,dropped,emptied]
//
// Each round opens a session on a 1280x720 recording of `seconds` with its webcam file (so the
// preview, the webcam box and the card's background video each hold a <video>), waits until
// every one of them has its first frame, and closes the session. The web process's resident
// memory is read after each close; printed are the figure after the first round, after the
// last, and the growth per round between them. The anchors: the same file in one bare <video>
// made and dropped as often, once dropped as it is and once emptied first (what the engine
// itself keeps either way).
//
// Every measure runs in a program of its own (memory one measure left would serve the next),
// once with the allocator settings the shell gives the web processes and once with glibc's own
// (LQ_BENCH_ALLOCATOR=shell or glibc runs one of them). After the last round the web process is
// asked, through gdb when it is installed, to hand back to the kernel what its allocator holds
// free (malloc_trim): what is left after that is still in use.
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { makeTestVideo } from "../tests/e2e/media.mjs";
import { webProcesses } from "../tests/e2e/processes.mjs";
import { openVideoEditor } from "../tests/e2e/video_editor_page.mjs";

const [roundsArg = "20", secondsArg = "30", measuresArg = "editor,dropped,emptied"] =
  process.argv.slice(2);
const measures = new Set(measuresArg.split(","));
const rounds = Number(roundsArg);
const seconds = Number(secondsArg);
const allocators = {
  shell: {},
  // Set and empty: the shell keeps a value the user set, and glibc reads no tunable from it.
  glibc: { GLIBC_TUNABLES: "" },
};
const chosen = process.env.LQ_BENCH_ALLOCATOR;
const runs = chosen ? [chosen] : Object.keys(allocators);
const load = () =>
  execFileSync("uptime")
    .toString()
    .trim()
    .replace(/.*load/, "load");

/** The largest web process below the program: its id and resident MiB. */
function webProcess(app) {
  let most = { pid: 0, rss: 0 };
  for (const { pid } of webProcesses(app.child.pid)) {
    try {
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
      if (kb / 1024 > most.rss) most = { pid, rss: kb / 1024 };
    } catch {} // gone meanwhile
  }
  return most;
}

// glibc cuts the variable after its first tunable in place once it has read them all, so only
// that one shows in /proc.
const tunablesOf = (pid) =>
  readFileSync(`/proc/${pid}/environ`, "utf8")
    .split("\0")
    .find((e) => e.startsWith("GLIBC_TUNABLES="))
    ?.slice("GLIBC_TUNABLES=".length) || "none";

/** Resident MiB after the process's allocator gave back its free memory; null without gdb. */
function trimmed(pid) {
  try {
    execFileSync(
      "gdb",
      ["-p", String(pid), "-batch", "-nx", "-ex", "call (int) malloc_trim(0)", "-ex", "detach"],
      { stdio: "ignore", timeout: 180000 },
    );
  } catch {
    return null;
  }
  const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  return kb / 1024;
}

async function measure(name, env, makeRound) {
  const app = await startApp({ env });
  try {
    const page = (body) =>
      app.control.eval(
        "main",
        `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
      );
    const video = join(app.home.dir, "rec.mp4");
    const webcam = join(app.home.dir, "rec_webcam.mp4");
    makeTestVideo(video, { size: "1280x720", seconds });
    makeTestVideo(webcam, { size: "640x360", seconds });
    await openVideoEditor(app);
    const round = makeRound(page, video, webcam);
    const after = [];
    for (let r = 0; r < rounds; ++r) {
      await round();
      after.push(webProcess(app).rss);
    }
    const { pid } = webProcess(app);
    const perRound = (after.at(-1) - after[0]) / Math.max(1, rounds - 1);
    const kept = trimmed(pid);
    const trimText =
      kept === null
        ? "no gdb to trim"
        : `${kept.toFixed(0)} MiB once trimmed (${(after.at(-1) - kept).toFixed(0)} MiB free in the allocator)`;
    console.log(
      `${name}: ${after[0].toFixed(0)} MiB after round 1, ${after.at(-1).toFixed(0)} MiB after ` +
        `round ${rounds}, ${perRound.toFixed(1)} MiB a round; ${trimText} ` +
        `[GLIBC_TUNABLES ${tunablesOf(pid)}] (${load()})`,
    );
    return perRound;
  } finally {
    await app.stop();
    app.home.remove();
  }
}

const loaded = (selector) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].some((v) => v.readyState >= 2)`;

const editorSession = (page, video, webcam) => async () => {
  await page(`await editor.loadSession({ videoPath: ${JSON.stringify(video)},
    webcamPath: ${JSON.stringify(webcam)}, fps: 30 });
  editor.addIntro(1);
  editor.updateCard(editor.cards[0].id, { bgType: "video", bgVideoPath: ${JSON.stringify(webcam)},
    bgVideoInPoint: 0, bgVideoDuration: ${seconds} });
  editor.seek(0.5);
  return true;`);
  await waitFor(
    "the preview, webcam and card videos loaded",
    () =>
      page(`editor.seek(editor.currentTime < 1 ? 1.5 : 0.5);
      return ${loaded("[data-lq-preview-video]")} && ${loaded("[data-lq-webcam-video]")};`),
    { timeout: 120000, interval: 250 },
  );
  await page("editor.closeSession(); return true;");
  await waitFor("the preview gone", () => page(`return !$("[data-lq-preview-video]");`));
};

const bare = (empty) => (page, video) => async () => {
  await page(`const v = document.createElement("video");
    v.muted = true; v.preload = "auto"; v.src = window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(video)});
    document.body.append(v);
    await new Promise((resolve) => { v.onloadeddata = resolve; v.onerror = resolve; });
    v.remove();
    if (${empty}) { v.removeAttribute("src"); v.load(); }
    return true;`);
};

for (const run of runs) {
  const env = allocators[run];
  if (!env) throw new Error(`LQ_BENCH_ALLOCATOR is shell or glibc, not ${run}`);
  const figures = [];
  for (const [key, name, round] of [
    ["editor", "editor sessions", editorSession],
    ["dropped", "bare <video> dropped", bare(false)],
    ["emptied", "bare <video> emptied", bare(true)],
  ]) {
    if (measures.has(key))
      figures.push(`${name} ${(await measure(`${run}: ${name}`, env, round)).toFixed(1)}`);
  }
  console.log(`${run}: growth a round: ${figures.join(" / ")} MiB (${load()})`);
}
