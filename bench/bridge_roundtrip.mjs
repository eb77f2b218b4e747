// Bytes through the bridge, end to end in the main window's page: a byte array of 1, 10 and
// 40 MB sent to a command (page to core), made by a command (core to page) and sent through
// the echo command and back (round trip), all with the test commands of test runs. Beside them,
// in the same page: a copy of the bytes (`new Uint8Array(bytes)`) and a round trip to a worker
// with postMessage, the floor of any way the page can hand bytes over. Then a tiny call, for the
// bridge's fixed cost. Prints min / median / max of several runs. Run under a display:
//   bash scripts/with-display.sh node bench/bridge_roundtrip.mjs [runs]
process.env.LQ_E2E_FILE_TIMEOUT_MS ??= String(60 * 60 * 1000);
const { startApp, waitForView } = await import("../tests/e2e/harness.mjs");

const runs = Number(process.argv[2] ?? 5);

// Runs in the page: times each way `runs` times and checks what arrived.
const measure = (mb) => `
  const runs = ${runs};
  const n = ${mb} * 1000000;
  const b = window.__LQ_BRIDGE__;
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i++) bytes[i] = (i * 2654435761) >>> 24;
  const sameAsSent = (x) => x instanceof Uint8Array && x.length === n && x.every((v, i) => v === bytes[i]);
  const madeRight = (x) => x instanceof Uint8Array && x.length === n && x.every((v, i) => v === i % 251);
  const worker = new Worker(URL.createObjectURL(new Blob(
    ["onmessage = (e) => postMessage(e.data)"], { type: "text/javascript" })));
  const ways = {
    "memcpy in the page": async () => new Uint8Array(bytes),
    "worker round trip": () => new Promise((resolve) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.postMessage(bytes);
    }),
    "page to core": () => b.invoke("lq_test_count_bytes", { bytes }),
    "core to page": () => b.invoke("lq_test_make_bytes", { length: n }),
    "round trip": () => b.invoke("lq_test_echo", { bytes }),
  };
  const checks = {
    "memcpy in the page": sameAsSent,
    "worker round trip": sameAsSent,
    "page to core": (x) => x === n,
    "core to page": madeRight,
    "round trip": sameAsSent,
  };
  const out = [];
  for (const [name, run] of Object.entries(ways)) {
    const times = [];
    let ok = true;
    for (let r = 0; r < runs; r++) {
      const t0 = performance.now();
      const value = await run();
      times.push(performance.now() - t0);
      ok = ok && checks[name](value);
    }
    times.sort((x, y) => x - y);
    out.push([name, { min: times[0], median: times[times.length >> 1], max: times[times.length - 1], ok }]);
  }
  worker.terminate();
  return out;`;

// Per call, in batches of 200 after a warm-up.
const tinyCall = `
  const runs = ${runs};
  const calls = 200;
  const bytes = new Uint8Array(100);
  const call = () => window.__LQ_BRIDGE__.invoke("lq_test_echo", { bytes });
  for (let i = 0; i < 50; i++) await call();
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    for (let i = 0; i < calls; i++) await call();
    times.push((performance.now() - t0) / calls);
  }
  times.sort((x, y) => x - y);
  return { min: times[0], median: times[times.length >> 1], max: times[times.length - 1] };`;

const ms = (v) => `${v.toFixed(0)}`.padStart(6);
const app = await startApp();
try {
  await waitForView(app, "main");
  console.log(`${runs} runs each; min / median / max in ms`);
  for (const mb of [1, 10, 40]) {
    const result = await app.control.eval("main", measure(mb));
    for (const [name, t] of result) {
      console.log(
        `${String(mb).padStart(2)} MB ${name.padEnd(20)} ${ms(t.min)} ${ms(t.median)} ${ms(t.max)}` +
          (t.ok ? "" : "  (WRONG BYTES)"),
      );
    }
  }
  const t = await app.control.eval("main", tinyCall);
  const fine = (v) => v.toFixed(2).padStart(6);
  console.log(`   a call with 100 bytes each way  ${fine(t.min)} ${fine(t.median)} ${fine(t.max)}`);
} finally {
  await app.stop();
  app.home.remove();
}
