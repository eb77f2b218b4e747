// Start-up and idle memory of Lumaquill beside a minimal WebKitGTK program (bench/
// minimal_webview.cpp: one static page in three related views) in the same run:
//   - first paint: the main page's first contentful paint, as the page itself dates it, from
//     the moment the program was launched (the reference dates its page the same way);
//   - the page's own marks: navigation start, UI mounted;
//   - idle PSS of the process tree (the sum of Pss from /proc/PID/smaps_rollup over the program
//     and every web and network process under it) after 10 s.
// Both run as shipped (compositing as a user has it) with a warm cache: one home folder for
// all runs, and a first run of each that is not counted.
//   bash scripts/with-display.sh node bench/startup.mjs [runs=5]
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { executable, makeHome, startApp, waitFor, sleep } from "../tests/e2e/harness.mjs";
import { treePssKiB } from "./tree_pss.mjs";

const reference = join(dirname(executable), "bench", "lumaquill_minimal_webview");
const IDLE_MS = 10000;

// As shipped: no test-only compositing setting.
const shipped = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, LIBGL_ALWAYS_SOFTWARE: undefined };

async function lumaquill(home) {
  const launched = performance.timeOrigin + performance.now();
  const app = await startApp({ home, env: shipped });
  try {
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
    await sleep(IDLE_MS);
    return {
      firstPaint: marks.origin + marks.fcp - launched,
      navigation: marks.origin - launched,
      mounted: marks.origin + marks.mounted - launched,
      pssMiB: treePssKiB(app.child.pid) / 1024,
    };
  } finally {
    await app.stop();
  }
}

async function minimal(home) {
  const launched = performance.timeOrigin + performance.now();
  const child = spawn(reference, [], {
    env: { ...process.env, ...home.env, NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    const painted = await waitFor("the reference's first paint", () => {
      const m = /first-paint ([\d.]+) navigation ([\d.]+)/.exec(out);
      return m ? { paint: Number(m[1]), navigation: Number(m[2]) } : null;
    });
    await sleep(IDLE_MS);
    return {
      firstPaint: painted.paint - launched,
      navigation: painted.navigation - launched,
      pssMiB: treePssKiB(child.pid) / 1024,
    };
  } finally {
    child.kill("SIGKILL");
  }
}

const runs = Number(process.argv[2] ?? 5);
const home = makeHome();
const ours = [];
const theirs = [];
try {
  await lumaquill(home); // warms the caches (GStreamer registry, web storage, shaders)
  await minimal(home);
  for (let i = 0; i < runs; i++) {
    ours.push(await lumaquill(home));
    theirs.push(await minimal(home));
  }
} finally {
  home.remove();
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
console.log(`${runs} runs each, warm cache, as shipped`);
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
  `ratios of the medians: first paint ${(paint / refPaint).toFixed(2)}x, PSS ${(pss / refPss).toFixed(2)}x`,
);
