// The main window's web process over editor sessions opened and closed, in the real web view:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/editor_sessions_memory.mjs [rounds=20] [seconds=30] [measures=editor,sound,plain,webcam,card,dropped,emptied,emptied4,reused,wavs]
//
// Each round opens a session on a 1280x720 recording of `seconds` with its webcam file (so the
// preview, the webcam box and the card's background video each hold a <video>), waits until
// every one of them has its first frame, and closes the session. The web process's resident
// memory is read after each close (the "sound" measure loads the system and microphone rows
// with a WAV each as well; "plain", "webcam" and "card" leave out the webcam and the card, the
// card, or the webcam, to tell what each part keeps); printed are the figure after the first round, after the
// last, and the growth per round between them. The anchors: the same file in one bare <video>
// made and dropped as often, once dropped as it is and once emptied first (what the engine
// itself keeps either way); the four files a session's elements play (the preview, the webcam
// box, the card's background and the strip's frame of it), a bare <video> each, emptied; and one
// <video> kept for every round, loaded and emptied (whether what the engine keeps goes with the
// elements made or with the loads); the sound rows' two WAVs, a bare <audio> each, emptied.
//
// Every measure runs in a program of its own (memory one measure left would serve the next),
// once with the allocator settings the shell gives the web processes and once with glibc's own
// (LQ_BENCH_ALLOCATOR=shell or glibc runs one of them); LQ_BENCH_COLLECT=1 has the page collect
// its garbage at once after each round, before the memory is read. After the last round the web process is
// asked, through gdb when it is installed, to hand back to the kernel what its allocator holds
// free (malloc_trim): what is left after that is still in use.
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { startApp } from "../tests/e2e/harness.mjs";
import { makeSineWav, makeTestVideo } from "../tests/e2e/media.mjs";
import { webProcesses } from "../tests/e2e/processes.mjs";
import { openAndCloseSession, openVideoEditor } from "../tests/e2e/video_editor_page.mjs";

const [
  roundsArg = "20",
  secondsArg = "30",
  measuresArg = "editor,sound,plain,webcam,card,dropped,emptied,emptied4,reused,wavs",
] = process.argv.slice(2);
const measures = new Set(measuresArg.split(","));
const rounds = Number(roundsArg);
const seconds = Number(secondsArg);
const allocators = {
  shell: {},
  // Set and empty: the shell keeps a value the user set, and glibc reads no tunable from it.
  glibc: { GLIBC_TUNABLES: "" },
};
const chosen = process.env.LQ_BENCH_ALLOCATOR;
// The page's garbage collected at once after each round (the web extension's function in test
// runs), so that what is left is what the page holds rather than what it has not collected yet.
const collect = process.env.LQ_BENCH_COLLECT === "1";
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
    const video = join(app.home.dir, "rec.mp4");
    const webcam = join(app.home.dir, "rec_webcam.mp4");
    makeTestVideo(video, { size: "1280x720", seconds });
    makeTestVideo(webcam, { size: "640x360", seconds });
    const wavs = {
      system: join(app.home.dir, "rec_system.wav"),
      mic: join(app.home.dir, "rec_mic.wav"),
    };
    makeSineWav(wavs.system, seconds);
    makeSineWav(wavs.mic, seconds);
    await openVideoEditor(app);
    const round = makeRound(app, video, webcam, wavs);
    const after = [];
    for (let r = 0; r < rounds; ++r) {
      await round();
      if (collect) await app.control.eval("main", "window.__LQ_COLLECT__(); return true;");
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
        `[GLIBC_TUNABLES ${tunablesOf(pid)}${collect ? ", collected each round" : ""}] (${load()})`,
    );
    return perRound;
  } finally {
    await app.stop();
    app.home.remove();
  }
}

// With `sound`, the system and microphone rows each load a WAV of the recording's length too.
// Without `webcam` or `card`, the session has no webcam box or no card: what each part keeps.
const editorSession =
  ({ sound = false, webcam: withWebcam = true, card = true } = {}) =>
  (app, video, webcam, wavs) =>
  () =>
    openAndCloseSession(
      app,
      { video, seconds, ...(withWebcam ? { webcam } : {}), ...(sound ? wavs : {}) },
      { card },
    );

// `files` picks the files a round plays, one bare <video> (or `tag`) each, one after another; `reuse` keeps
// one element for every round (emptied after each) instead of making one each time.
const bare =
  (empty, { files = (video) => [video], reuse = false, tag = "video" } = {}) =>
  (app, video, webcam, wavs) =>
  async () => {
    await app.control.eval(
      "main",
      `for (const file of ${JSON.stringify(files(video, webcam, wavs))}) {
      const v = ${reuse} ? (window.__lqBenchVideo ??= document.createElement("video"))
        : document.createElement(${JSON.stringify(tag)});
      v.muted = true; v.preload = "auto"; v.src = window.__LQ_BRIDGE__.mediaUrl(file);
      document.body.append(v);
      await new Promise((resolve) => { v.onloadeddata = resolve; v.onerror = resolve; });
      v.remove();
      if (${empty}) { v.removeAttribute("src"); v.load(); }
    }
    return true;`,
    );
  };
// The four files a session's elements play: the preview's, the webcam box's, the card's
// background and the strip's frame of it.
const sessionFiles = (video, webcam) => [video, webcam, webcam, webcam];

for (const run of runs) {
  const env = allocators[run];
  if (!env) throw new Error(`LQ_BENCH_ALLOCATOR is shell or glibc, not ${run}`);
  const figures = [];
  for (const [key, name, round] of [
    ["editor", "editor sessions", editorSession()],
    ["sound", "editor sessions with sound rows", editorSession({ sound: true })],
    [
      "plain",
      "editor sessions, the recording alone",
      editorSession({ webcam: false, card: false }),
    ],
    ["webcam", "editor sessions, no card", editorSession({ card: false })],
    ["card", "editor sessions, no webcam", editorSession({ webcam: false })],
    ["dropped", "bare <video> dropped", bare(false)],
    ["emptied", "bare <video> emptied", bare(true)],
    ["emptied4", "four bare <video> emptied", bare(true, { files: sessionFiles })],
    ["reused", "one <video> reused", bare(true, { reuse: true })],
    [
      "wavs",
      "two bare <audio> emptied (the sound rows' WAVs)",
      bare(true, { files: (video, webcam, wavs) => [wavs.system, wavs.mic], tag: "audio" }),
    ],
  ]) {
    if (measures.has(key))
      figures.push(`${name} ${(await measure(`${run}: ${name}`, env, round)).toFixed(1)}`);
  }
  console.log(`${run}: growth a round: ${figures.join(" / ")} MiB (${load()})`);
}
