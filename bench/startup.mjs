// Start-up to the main window's first paint, and the peak resident memory of the process
// tree (the core plus its web and network processes). Run under a display:
//   bash scripts/with-display.sh node bench/startup.mjs [runs]
import { readFileSync, readdirSync } from "node:fs";
import { startApp, waitFor, sleep } from "../tests/e2e/harness.mjs";

function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function treeRssKiB(pid) {
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {}
    stack.push(...childrenOf(p));
  }
  return total;
}

async function once() {
  const started = performance.now();
  const app = await startApp();
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, treeRssKiB(app.child.pid));
      await sleep(50);
    }
  })();
  await waitFor(
    "first paint",
    () =>
      app.control.eval(
        "main",
        `return performance.getEntriesByType("paint").some(e => e.name === "first-contentful-paint")
           && document.querySelector('[data-lq-view="main"]') !== null`,
      ),
    { interval: 10 },
  );
  const firstPaint = performance.now() - started;
  await sleep(3000); // let the hidden windows finish loading too
  sampling = false;
  await sampler;
  await app.stop();
  app.home.remove();
  return { firstPaint, peakMiB: peak / 1024 };
}

const runs = Number(process.argv[2] ?? 3);
const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [i, r] of results.entries()) {
  console.log(
    `run ${i + 1}: first paint ${r.firstPaint.toFixed(0)} ms, peak RSS ${r.peakMiB.toFixed(0)} MiB`,
  );
}
console.log(
  `median: first paint ${median(results.map((r) => r.firstPaint)).toFixed(0)} ms, ` +
    `peak RSS of the process tree ${median(results.map((r) => r.peakMiB)).toFixed(0)} MiB`,
);
