// Bytes of a large local file into the main window's page by each road, side by side in one run:
// the asset protocol in 4 MiB ranges and as one streamed answer, the loopback media server in 4
// MiB ranges, as one streamed answer and as 2, 4 and 8 streamed ranges at once, beside `curl` of
// the same media URL from outside the page and `cat` of the file. A page road stops after its
// time (the file or `seconds`, whichever comes first) and says how far it came; MB/s and the
// ratio to `curl` are printed with the machine's load beside each.
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/page_reads.mjs [MB=500] [seconds=30] [--hog]
// --hog runs a busy loop on every core for the whole run. LQ_EXECUTABLE runs another build.
import { spawn, spawnSync } from "node:child_process";
import { closeSync, openSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { cpus, loadavg } from "node:os";
import { startApp, waitForView } from "../tests/e2e/harness.mjs";

const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const megabytes = Number(args[0] ?? 500);
const seconds = Number(args[1] ?? 30);
const hog = process.argv.includes("--hog");
const CHUNK = 4 * 1024 * 1024;

const load = () => loadavg()[0].toFixed(1);

function writeFile(path, bytes) {
  const fd = openSync(path, "w");
  const piece = randomBytes(16 * 1024 * 1024);
  for (let at = 0; at < bytes; at += piece.length) {
    writeSync(fd, piece, 0, Math.min(piece.length, bytes - at));
  }
  closeSync(fd);
}

// What a page road runs: `ranges` reads CHUNK-sized ranges one after another, as the waveform
// reader does; `stream` takes one answer through its reader, `streamsN` N ranges' answers at
// once. Each piece is touched, not kept.
const pageRead = (url, mode, limitMs) => `
  const url = ${JSON.stringify(url)};
  const started = performance.now();
  let got = 0, sum = 0;
  const touch = (b) => { for (let i = 0; i < b.length; i += 4096) sum += b[i]; got += b.length; };
  // One answer through its body's reader, until its end or the time is up.
  const drain = async (r) => {
    const reader = r.body.getReader();
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      touch(value);
      if (performance.now() - started > ${limitMs}) { await reader.cancel(); break; }
    }
  };
  if (${JSON.stringify(mode)}.startsWith("ranges")) {
    const size = ${JSON.stringify(mode)} === "ranges16" ? 4 * ${CHUNK} : ${CHUNK};
    for (;;) {
      const r = await fetch(url, { headers: { Range: "bytes=" + got + "-" + (got + size - 1) }, cache: "no-store" });
      if (r.status === 416) break;
      const b = new Uint8Array(await r.arrayBuffer());
      if (b.length === 0) break;
      touch(b);
      if (b.length < size || performance.now() - started > ${limitMs}) break;
    }
  } else if (${JSON.stringify(mode)}.startsWith("streams")) {
    const n = Number(${JSON.stringify(mode)}.slice(7));
    const head = await fetch(url, { headers: { Range: "bytes=0-0" }, cache: "no-store" });
    const total = Number(head.headers.get("Content-Range").split("/")[1]);
    await head.arrayBuffer();
    const share = Math.ceil(total / n);
    await Promise.all(Array.from({ length: n }, async (_, k) => {
      const from = k * share, to = Math.min(total, from + share) - 1;
      if (from > to) return;
      await drain(await fetch(url, { headers: { Range: "bytes=" + from + "-" + to }, cache: "no-store" }));
    }));
  } else {
    await drain(await fetch(url, { cache: "no-store" }));
  }
  return { bytes: got, ms: performance.now() - started, sum };`;

function timed(command, argv) {
  const started = process.hrtime.bigint();
  const ran = spawnSync(command, argv, { stdio: ["ignore", "ignore", "pipe"] });
  if (ran.status !== 0) throw new Error(`${command} failed: ${ran.stderr}`);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const hogs = hog
  ? cpus().map(() => spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }))
  : [];
const app = await startApp();
try {
  await waitForView(app, "main");
  const file = join(app.home.dir, "home", "big.bin");
  const size = megabytes * 1024 * 1024;
  writeFile(file, size);
  const urls = await app.control.eval(
    "main",
    `return { asset: window.__LQ_BRIDGE__.assetUrl(${JSON.stringify(file)}),
              media: window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(file)}) };`,
  );
  // The file in the page cache for every road alike.
  timed("cat", [file]);
  const rows = [];
  const catMs = timed("sh", ["-c", `cat "$0" > /dev/null`, file]);
  rows.push({ road: "cat", bytes: size, ms: catMs, load: load() });
  const curlMs = timed("curl", ["-sf", "-o", "/dev/null", urls.media]);
  rows.push({ road: "curl of the media URL", bytes: size, ms: curlMs, load: load() });
  for (const [road, url, mode] of [
    ["page: asset protocol, 4 MiB ranges", urls.asset, "ranges"],
    ["page: asset protocol, one stream", urls.asset, "stream"],
    ["page: media server, 4 MiB ranges", urls.media, "ranges"],
    ["page: media server, one stream", urls.media, "stream"],
    ["page: media server, 16 MiB ranges", urls.media, "ranges16"],
    ["page: media server, 2 streams at once", urls.media, "streams2"],
    ["page: media server, 4 streams at once", urls.media, "streams4"],
    ["page: media server, 8 streams at once", urls.media, "streams8"],
  ]) {
    const got = await app.control.eval("main", pageRead(url, mode, seconds * 1000));
    rows.push({ road, bytes: got.bytes, ms: got.ms, load: load() });
  }
  const rate = (r) => r.bytes / 1e6 / (r.ms / 1000);
  const curl = rate(rows[1]);
  console.log(
    `${megabytes} MB file, page roads stop after ${seconds} s${hog ? ", CPU hog on every core" : ""}`,
  );
  for (const r of rows) {
    console.log(
      `${r.road.padEnd(38)} ${(r.bytes / 1e6).toFixed(0).padStart(5)} MB in ${(r.ms / 1000).toFixed(2).padStart(6)} s  ` +
        `${rate(r).toFixed(1).padStart(7)} MB/s  ${(rate(r) / curl).toFixed(2)}x curl  (load ${r.load})`,
    );
  }
} finally {
  await app.stop();
  app.home.remove();
  for (const h of hogs) h.kill();
}
