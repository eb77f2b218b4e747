// The core's memory and descriptors under many connections to the loopback media server that
// ask for a large file and never read: N such GETs of a 1 GiB sparse file are opened at once
// by the main window's media URL, the core's VmRSS and open descriptors are read once they are
// all in (or refused), and again after they are closed.
// Prints how many were answered and how many refused, with the growth at each point.
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/media_connections.mjs [connections=400]
// LQ_EXECUTABLE runs another build of the program (an older one, to compare).
import { closeSync, openSync, readFileSync, readdirSync, ftruncateSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";
import { loadavg } from "node:os";
import { startApp, sleep, waitForView } from "../tests/e2e/harness.mjs";

const count = Number(process.argv[2] ?? 400);

function core(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return {
    rssKiB: Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]),
    fds: readdirSync(`/proc/${pid}/fd`).length,
  };
}

const app = await startApp();
try {
  await waitForView(app, "main");
  const file = join(app.home.dir, "big.mp4");
  const fd = openSync(file, "w");
  ftruncateSync(fd, 2 ** 30);
  closeSync(fd);
  const url = new URL(
    await app.control.eval("main", `return window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(file)})`),
  );
  const pid = app.child.pid;
  const before = core(pid);
  let answered = 0;
  let refused = 0;
  const sockets = [];
  await Promise.all(
    Array.from(
      { length: count },
      () =>
        new Promise((resolve) => {
          const s = createConnection({ host: "127.0.0.1", port: Number(url.port) }, () => {
            s.write(`GET ${url.pathname} HTTP/1.1\r\nHost: ${url.host}\r\n\r\n`);
          });
          sockets.push(s);
          let got = false;
          // The first bytes say it was answered; the socket is then paused and never read.
          s.once("data", () => {
            got = true;
            answered++;
            s.pause();
            resolve();
          });
          s.once("close", () => {
            if (!got) refused++;
            resolve();
          });
          s.once("error", () => {});
        }),
    ),
  );
  await sleep(2000);
  const open = core(pid);
  for (const s of sockets) s.destroy();
  await sleep(3000);
  const closed = core(pid);
  const growth = (a) =>
    `${((a.rssKiB - before.rssKiB) / 1024).toFixed(1)} MiB, ${a.fds - before.fds} descriptors`;
  console.log(`load ${loadavg()[0].toFixed(1)}; ${count} GETs of a 1 GiB file, never read`);
  console.log(`answered ${answered}, refused ${refused}`);
  console.log(`core before: ${(before.rssKiB / 1024).toFixed(1)} MiB, ${before.fds} descriptors`);
  console.log(`all open:    +${growth(open)}`);
  console.log(`all closed:  +${growth(closed)}`);
} finally {
  await app.stop();
  app.home.remove();
}
