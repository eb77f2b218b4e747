// Resident memory of the core process (not its web processes) across repeated large bridge
// calls: a byte array of 50 MB sent from the main window's page through the echo command of
// test runs and back, 100 times. Prints VmRSS before the first call and after 1, 10 and 100.
// Run under a display:
//   bash scripts/with-display.sh node bench/bridge_memory.mjs [MB] [repeats]
import { readFileSync } from "node:fs";

// A hundred calls of 50 MB take longer than the harness gives a test file.
process.env.LQ_E2E_FILE_TIMEOUT_MS ??= String(60 * 60 * 1000);
const { startApp, waitForView } = await import("../tests/e2e/harness.mjs");

const mb = Number(process.argv[2] ?? 50);
const repeats = Number(process.argv[3] ?? 100);
const reportAfter = new Set([1, 10, 100, repeats]);

function rssMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

const app = await startApp();
try {
  await waitForView(app, "main");
  await app.control.eval(
    "main",
    `const n = ${mb} * 1000000;
     const bytes = new Uint8Array(n);
     for (let i = 0; i < n; i++) bytes[i] = (i * 2654435761) >>> 24;
     window.__lqBenchBytes = bytes;
     return true;`,
  );
  const start = rssMiB(app.child.pid);
  console.log(`core RSS before the first call: ${start.toFixed(0)} MiB`);
  for (let run = 1; run <= repeats; run++) {
    const same = await app.control.eval(
      "main",
      `const bytes = window.__lqBenchBytes;
       const back = await window.__LQ_BRIDGE__.invoke("lq_test_echo", { bytes });
       const n = bytes.length;
       return back.length === n && back[n - 1] === bytes[n - 1] && back[n >> 1] === bytes[n >> 1];`,
    );
    if (!same) throw new Error(`call ${run}: the echo differs from what was sent`);
    if (reportAfter.has(run)) {
      const now = rssMiB(app.child.pid);
      console.log(
        `after ${String(run).padStart(3)} x ${mb} MB: ${now.toFixed(0)} MiB ` +
          `(${now - start >= 0 ? "+" : ""}${(now - start).toFixed(0)} MiB)`,
      );
    }
  }
} finally {
  await app.stop();
  app.home.remove();
}
