// Idle memory of Lumaquill with its three configured windows: the sum of Pss from
// /proc/PID/smaps_rollup over the core and every process below it (web and network
// processes), 10 s after the main view is up. Several runs, one warm home folder, a first
// run that is not counted:
//   bash scripts/with-display.sh node bench/tree_pss.mjs [runs=5] [--test-mode]
// --test-mode keeps the settings the end-to-end tests use (compositing off, software GL);
// without it the program runs as shipped.
// treePssKiB(pid) is for other benchmarks too.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { descendants } from "../tests/e2e/processes.mjs";

// Pss counts a shared page once, split between its users, so the sum over the tree is what
// the tree costs. A library's pages are shared with every other program that maps it, so Pss and the private
// pages (Private_Clean + Private_Dirty) both fall while other WebKit programs run; each run
// says how many other web processes it saw.
function rollupKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return { pssKiB: field("Pss"), privateKiB: field("Private_Clean") + field("Private_Dirty") };
  } catch {
    return { pssKiB: 0, privateKiB: 0 }; // ended while we looked
  }
}

// The tree's totals and each process's part:
// {totalKiB, privateKiB, processes: [{pid, name, pssKiB, privateKiB}]}.
export function treePss(pid) {
  const processes = [{ pid, name: "core" }, ...descendants(pid)].map((p) => ({
    ...p,
    ...rollupKiB(p.pid),
  }));
  const sum = (key) => processes.reduce((total, p) => total + p[key], 0);
  return { totalKiB: sum("pssKiB"), privateKiB: sum("privateKiB"), processes };
}

export const treePssKiB = (pid) => treePss(pid).totalKiB;

async function main() {
  const { makeHome, startApp, waitForView, sleep } = await import("../tests/e2e/harness.mjs");
  const args = process.argv.slice(2);
  const runs = Number(args.find((a) => /^\d+$/.test(a)) ?? 5);
  const testMode = args.includes("--test-mode");
  const shipped = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, LIBGL_ALWAYS_SOFTWARE: undefined };
  const IDLE_MS = 10000;

  const measure = async (home) => {
    const app = await startApp({ home, env: testMode ? {} : shipped });
    try {
      await waitForView(app, "main");
      await sleep(IDLE_MS);
      const tree = treePss(app.child.pid);
      // Other programs on the same engine share its library pages and lower our figures.
      const ours = new Set(tree.processes.map((p) => p.pid));
      const others = descendants(1).filter(
        (p) => p.name === "WebKitWebProcess" && !ours.has(p.pid),
      ).length;
      return { ...tree, others };
    } finally {
      await app.stop();
    }
  };

  const mib = (kib) => (kib / 1024).toFixed(0);
  const home = makeHome();
  const pss = [];
  const own = [];
  try {
    await measure(home); // warms the caches (GStreamer registry, web storage, shaders)
    for (let i = 0; i < runs; i++) {
      const { totalKiB, privateKiB, processes, others } = await measure(home);
      pss.push(totalKiB);
      own.push(privateKiB);
      const parts = processes.map((p) => `${p.name} ${mib(p.pssKiB)}`).join(", ");
      console.log(
        `run ${i + 1}: Pss ${mib(totalKiB)} MiB (${parts}), private ${mib(privateKiB)} MiB` +
          (others ? `; ${others} other web processes on the machine` : ""),
      );
    }
  } finally {
    home.remove();
  }
  const show = (label, xs) => {
    const s = [...xs].sort((a, b) => a - b);
    console.log(
      `  ${label}: min ${mib(s[0])} MiB, median ${mib(s[Math.floor(s.length / 2)])} MiB, ` +
        `max ${mib(s.at(-1))} MiB`,
    );
  };
  console.log(`${runs} runs, ${testMode ? "test mode" : "as shipped"}, idle tree:`);
  show("Pss", pss);
  show("private", own);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main();
