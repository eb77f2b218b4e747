// write_file of 100 MB from the main window's page: the bytes go as the raw request body and
// the core writes them to a file in a temporary folder. Prints MB/s for the whole call (body
// transfer plus write). Run under a display:
//   bash scripts/with-display.sh node bench/write_file.mjs
import { statSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitForView } from "../tests/e2e/harness.mjs";

const MB = 100;
const RUNS = 5;

const app = await startApp();
try {
  await waitForView(app, "main");
  const path = join(app.home.dir, "bench.bin");
  const result = await app.control.eval(
    "main",
    `const n = ${MB} * 1000000;
     const bytes = new Uint8Array(n);
     for (let i = 0; i < n; i++) bytes[i] = (i * 2654435761) >>> 24;
     const headers = {
       "Lq-Path": encodeURIComponent(${JSON.stringify(path)}),
       "Lq-Options": JSON.stringify({ append: false, create: true }),
     };
     const times = [];
     for (let run = 0; run < ${RUNS}; run++) {
       const t0 = performance.now();
       await window.__LQ_BRIDGE__.invoke("plugin:fs|write_file", bytes, { headers });
       times.push(performance.now() - t0);
     }
     times.sort((a, b) => a - b);
     return { median: times[${RUNS >> 1}], best: times[0] };`,
  );
  const size = statSync(path).size;
  const rate = (ms) => ((MB * 1000) / ms).toFixed(0);
  console.log(
    `write_file ${MB} MB: median ${result.median.toFixed(0)} ms (${rate(result.median)} MB/s), ` +
      `best ${result.best.toFixed(0)} ms (${rate(result.best)} MB/s)` +
      (size === MB * 1000000 ? "" : `  (SIZE MISMATCH: ${size})`),
  );
} finally {
  await app.stop();
  app.home.remove();
}
