// Bytes through the bridge: a byte array sent from the main window's page through a command
// and back (the echo command of test runs), for 1, 10 and 40 MB. Run under a display:
//   bash scripts/with-display.sh node bench/bridge_roundtrip.mjs
import { startApp, waitForView } from "../tests/e2e/harness.mjs";

const app = await startApp();
try {
  await waitForView(app, "main");
  for (const mb of [1, 10, 40]) {
    const result = await app.control.eval(
      "main",
      `const n = ${mb} * 1000000;
       const bytes = new Uint8Array(n);
       for (let i = 0; i < n; i++) bytes[i] = (i * 2654435761) >>> 24;
       const times = [];
       let same = true;
       for (let run = 0; run < 3; run++) {
         const t0 = performance.now();
         const back = await window.__LQ_BRIDGE__.invoke("lq_test_echo", { bytes });
         times.push(performance.now() - t0);
         same = same && back.length === n && back[n - 1] === bytes[n - 1] && back[n >> 1] === bytes[n >> 1];
       }
       times.sort((a, b) => a - b);
       return { median: times[1], best: times[0], same };`,
    );
    console.log(
      `${String(mb).padStart(2)} MB round trip: median ${result.median.toFixed(0)} ms, ` +
        `best ${result.best.toFixed(0)} ms${result.same ? "" : "  (MISMATCH)"}`,
    );
  }
} finally {
  await app.stop();
  app.home.remove();
}
