// Start-up and idle memory of Lumaquill beside a minimal WebKitGTK program (bench/
// minimal_webview.cpp: one static page in three related views) in the same run, on a private
// display of its own under a compositing manager:
//   - first paint: the main page's first contentful paint, as the page itself dates it, from
//     the moment the program was launched (the reference dates its page the same way);
//   - the page's own marks: navigation start, UI mounted;
//   - the screen's picture, grabbed at 60 Hz (bench/screen_frames.mjs): when the window first
//     shows, when the picture last changes (from there it is still) and how many pictures it
//     went through;
//   - idle PSS of the process tree (the sum of Pss from /proc/PID/smaps_rollup over the program
//     and every web and network process under it) after 10 s.
// Both run as shipped (compositing as a user has it) with a warm cache: one home folder for
// all runs, and a first run of each that is not counted. Lumaquill starts as it does for a
// returning user, the welcome card dismissed; --first-start keeps the card.
// --keep DIR writes each changed picture of each run to DIR/<program>-<run>/<ms>.png.
// --busy[=N] runs N busy processes (1 unless given) on each CPU this bench may use, beside both
// programs.
// Each run's line gives the load average at its start and, for Lumaquill, why the shell showed
// the main window (its page's word that the UI is in place, or the wait for it ending).
// --stages adds, under each Lumaquill run, its page's marks in ms from its navigation (the
// start's stages, the UI's code in, the mount): where the time to the mount goes.
//   node bench/startup.mjs [runs=5] [--first-start] [--keep DIR] [--busy[=N]] [--stages]
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { executable, makeHome, startApp, waitFor, sleep } from "../tests/e2e/harness.mjs";
import { startPrivateDisplay } from "../tests/e2e/private_display.mjs";
import { changedPictures, pictureTimes, watchScreen } from "./screen_frames.mjs";
import { treePssKiB } from "./tree_pss.mjs";

const reference = join(dirname(executable), "bench", "lumaquill_minimal_webview");
const IDLE_MS = 10000;
// The picture is watched until it has been still this long after the page has painted.
const STILL_FOR_MS = 3000;

const args = process.argv.slice(2);
const runs = Number(args.find((a) => /^\d+$/.test(a)) ?? 5);
const firstStart = args.includes("--first-start");
const keepRoot = args.includes("--keep") ? args[args.indexOf("--keep") + 1] : null;
const busyArg = args.find((a) => /^--busy(=\d+)?$/.test(a));
const busy = busyArg ? Number(busyArg.split("=")[1] ?? 1) : 0;
const stages = args.includes("--stages");

const load = () => Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);

// The CPUs this process may run on ("10-13,15"), one busy process pinned to each.
function usableCpus() {
  const list = /Cpus_allowed_list:\s*(\S+)/.exec(readFileSync("/proc/self/status", "utf8"))[1];
  return list.split(",").flatMap((part) => {
    const [from, to = from] = part.split("-").map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
}
const hogs = usableCpus().flatMap((cpu) =>
  Array.from({ length: busy }, () =>
    spawn("taskset", ["-c", String(cpu), "sh", "-c", "while :; do :; done"], { stdio: "ignore" }),
  ),
);
process.on("exit", () => hogs.forEach((h) => h.kill("SIGKILL")));

// The size of the main window, on a desktop-coloured background.
const screen = await startPrivateDisplay({ screen: "1280x800x24", compositor: true });
screen.x("xsetroot", "-solid", "#2e3440");
// As shipped: no test-only compositing setting.
const shipped = {
  WEBKIT_DISABLE_COMPOSITING_MODE: undefined,
  LIBGL_ALWAYS_SOFTWARE: undefined,
  DISPLAY: screen.display,
};

const now = () => performance.timeOrigin + performance.now();

// Watches the screen through one start: `start(launched)` launches the program and gives what
// the page dated; the watch ends once the picture has been still for STILL_FOR_MS since then.
async function watched(name, start) {
  const keep = keepRoot && name ? join(keepRoot, name) : null;
  if (keep) mkdirSync(keep, { recursive: true });
  const watch = await watchScreen(screen.display, { keep });
  const launched = now();
  let frames;
  let result;
  try {
    result = await start(launched);
    await waitFor(
      "a still picture",
      () => now() - Math.max(watch.lastChange(), result.paintedAt) > STILL_FOR_MS,
      { interval: 200 },
    );
  } finally {
    frames = await watch.stop();
  }
  if (keep) changedPictures(keep, launched);
  return { ...result, picture: pictureTimes(frames, launched) };
}

async function lumaquill(home, name) {
  let app;
  try {
    const started = await watched(name, async (launched) => {
      app = await startApp({ home, env: shipped });
      const marks = await waitFor(
        "the main view's first paint",
        () =>
          app.control.eval(
            "main",
            `const fcp = performance.getEntriesByName("first-contentful-paint")[0];
           const mounted = performance.getEntriesByName("lq-mounted")[0];
           if (!fcp || !mounted) return null;
           return { origin: performance.timeOrigin, fcp: fcp.startTime, mounted: mounted.startTime };`,
          ),
        { interval: 20 },
      );
      return { launched, marks, paintedAt: marks.origin + marks.mounted };
    });
    const { launched, marks, picture } = started;
    const pageMarks = stages ? await marksOf(app) : undefined;
    const shownFor = (await app.control.windows()).main.shownFor ?? "?";
    await sleep(Math.max(0, launched + IDLE_MS - now()));
    return {
      shownFor,
      pageMarks,
      firstPaint: marks.origin + marks.fcp - launched,
      navigation: marks.origin - launched,
      mounted: marks.origin + marks.mounted - launched,
      picture,
      pssMiB: treePssKiB(app.child.pid) / 1024,
    };
  } finally {
    await app?.stop();
  }
}

// The warm-up start of Lumaquill, which also sets the welcome card as the runs want it.
async function warmUp(home) {
  const app = await startApp({ home, env: shipped });
  try {
    await waitFor("the main view", () =>
      app.control.eval("main", `return !!document.querySelector('[data-lq-view="main"]');`),
    );
    await app.control.eval(
      "main",
      `localStorage.setItem("lumaquill-welcome-shown", ${JSON.stringify(String(!firstStart))});
       return true;`,
    );
    await sleep(2000); // lets the caches fill
  } finally {
    await app.stop();
  }
}

// The page's own marks ("lq-stage-code" 104 ms from the navigation, say), in their order.
// The page's resource timing has nothing to add: the engine keeps none for the app scheme.
function marksOf(app) {
  return app.control.eval(
    "main",
    `return performance.getEntriesByType("mark").map((m) => [m.name, m.startTime]);`,
  );
}

async function minimal(home, name) {
  let child;
  let out = "";
  try {
    const started = await watched(name, async (launched) => {
      child = spawn(reference, [], {
        env: { ...process.env, ...home.env, NO_AT_BRIDGE: "1", DISPLAY: screen.display },
        stdio: ["ignore", "pipe", "inherit"],
      });
      child.stdout.on("data", (d) => (out += d));
      const painted = await waitFor("the reference's first paint", () => {
        const m = /first-paint ([\d.]+) navigation ([\d.]+)/.exec(out);
        return m ? { paint: Number(m[1]), navigation: Number(m[2]) } : null;
      });
      return { launched, painted, paintedAt: painted.paint };
    });
    const { launched, painted, picture } = started;
    await sleep(Math.max(0, launched + IDLE_MS - now()));
    return {
      firstPaint: painted.paint - launched,
      navigation: painted.navigation - launched,
      picture,
      pssMiB: treePssKiB(child.pid) / 1024,
    };
  } finally {
    child?.kill("SIGKILL");
  }
}

const ms = (x) => (x === undefined ? "-" : `${x.toFixed(0)} ms`);
const runLine = (name, r) =>
  `${name}: load ${r.load.toFixed(1)}, navigation ${ms(r.navigation)}` +
  (r.mounted === undefined ? "" : `, mounted ${ms(r.mounted)}`) +
  `, first paint ${ms(r.firstPaint)}, shown ${ms(r.picture?.shown)}` +
  `, still ${ms(r.picture?.still)}, pictures ${r.picture?.changes ?? 0}` +
  (r.shownFor === undefined ? "" : `, shown for ${r.shownFor}`) +
  (r.pageMarks === undefined
    ? ""
    : `\n  marks: ${r.pageMarks.map(([n, t]) => `${n.replace(/^lq-/, "")} ${t.toFixed(0)}`).join(", ")}`);

const home = makeHome();
const ours = [];
const theirs = [];
try {
  await warmUp(home); // warms the caches (GStreamer registry, web storage, shaders)
  await minimal(home, null);
  for (let i = 0; i < runs; i++) {
    let at = load();
    ours.push({ load: at, ...(await lumaquill(home, `lumaquill-${i + 1}`)) });
    console.log(runLine(`lumaquill ${i + 1}`, ours.at(-1)));
    at = load();
    theirs.push({ load: at, ...(await minimal(home, `reference-${i + 1}`)) });
    console.log(runLine(`reference ${i + 1}`, theirs.at(-1)));
  }
} finally {
  home.remove();
  screen.stop();
  hogs.forEach((h) => h.kill("SIGKILL"));
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s.at(-1) };
};
const show = (label, xs, unit) => {
  const { min, median, max } = stats(xs);
  console.log(
    `${label}: min ${min.toFixed(0)} ${unit}, median ${median.toFixed(0)} ${unit}, max ${max.toFixed(0)} ${unit}`,
  );
  return median;
};
console.log(
  `${runs} runs each, warm cache, as shipped, ${firstStart ? "first start (welcome card)" : "returning user"}` +
    `${busy ? `, ${busy} busy process(es) on each of CPUs ${usableCpus().join(",")}` : ""}`,
);
show(
  "load average at the runs' starts",
  [...ours, ...theirs].map((r) => r.load),
  "",
);
const paint = show(
  "Lumaquill first paint",
  ours.map((r) => r.firstPaint),
  "ms",
);
show(
  "  navigation start",
  ours.map((r) => r.navigation),
  "ms",
);
show(
  "  UI mounted",
  ours.map((r) => r.mounted),
  "ms",
);
const refPaint = show(
  "reference first paint",
  theirs.map((r) => r.firstPaint),
  "ms",
);
show(
  "  navigation start",
  theirs.map((r) => r.navigation),
  "ms",
);
// A start whose picture never changed after the launch counts as not shown at all.
const pictures = (rs, key) => rs.map((r) => r.picture?.[key] ?? Infinity);
show("Lumaquill window shown", pictures(ours, "shown"), "ms");
const still = show("  picture still", pictures(ours, "still"), "ms");
show("  pictures", pictures(ours, "changes"), "");
show("reference window shown", pictures(theirs, "shown"), "ms");
const refStill = show("  picture still", pictures(theirs, "still"), "ms");
show("  pictures", pictures(theirs, "changes"), "");
const pss = show(
  "Lumaquill idle PSS of the tree",
  ours.map((r) => r.pssMiB),
  "MiB",
);
const refPss = show(
  "reference idle PSS of the tree",
  theirs.map((r) => r.pssMiB),
  "MiB",
);
console.log(
  `ratios of the medians: first paint ${(paint / refPaint).toFixed(2)}x, ` +
    `still picture ${(still / refStill).toFixed(2)}x, PSS ${(pss / refPss).toFixed(2)}x`,
);
