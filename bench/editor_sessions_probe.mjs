// What closed editor sessions still hold in the real page, by what made it and where:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/editor_sessions_probe.mjs [rounds=3] [seconds=30] [--sound]
//
// Opens one session as bench/editor_sessions_memory.mjs does (the preview, the webcam box and a
// card's background video each load a <video>; with --sound the system and microphone rows
// load a WAV each), closes it, marks what the page holds, then opens and closes `rounds` more
// and lists what those made and still hold after a collection (tests/e2e/page_leaks.mjs), with
// the web process's resident memory by kind of mapping after each round.
import { join } from "node:path";
import { startApp } from "../tests/e2e/harness.mjs";
import { makeSineWav, makeTestVideo } from "../tests/e2e/media.mjs";
import { heldAfterCollect, installLeakProbe } from "../tests/e2e/page_leaks.mjs";
import { webProcesses } from "../tests/e2e/processes.mjs";
import { readFileSync } from "node:fs";
import { openAndCloseSession, openVideoEditor } from "../tests/e2e/video_editor_page.mjs";

const args = process.argv.slice(2);
const sound = args.includes("--sound");
const [roundsArg = "3", secondsArg = "30"] = args.filter((a) => !a.startsWith("--"));
const rounds = Number(roundsArg);
const seconds = Number(secondsArg);

/** The largest web process's resident MiB by kind of mapping (anonymous, heap, memfd, files). */
function mappings(app) {
  let most = null;
  for (const { pid } of webProcesses(app.child.pid)) {
    const kinds = {};
    let name = "";
    let total = 0;
    try {
      for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
        const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
        if (head) {
          const path = head[1];
          name = !path
            ? "anonymous"
            : path.startsWith("/memfd:")
              ? "memfd"
              : path.startsWith("/")
                ? path.includes("/dev/")
                  ? path
                  : "files"
                : path;
          continue;
        }
        const rss = /^Rss:\s+(\d+) kB/.exec(line);
        if (rss) {
          kinds[name] = (kinds[name] ?? 0) + Number(rss[1]) / 1024;
          total += Number(rss[1]) / 1024;
        }
      }
    } catch {
      continue; // gone meanwhile
    }
    if (!most || total > most.total) most = { total, kinds };
  }
  const shown = Object.entries(most.kinds)
    .filter(([, mib]) => mib >= 1)
    .sort((a, b) => b[1] - a[1]);
  return `${most.total.toFixed(0)} MiB (${shown.map(([k, mib]) => `${k} ${mib.toFixed(0)}`).join(", ")})`;
}

const app = await startApp();
try {
  const page = (body) =>
    app.control.eval(
      "main",
      `const editor = window.__LQ_CAPTURE_TEST__.videoEditor(); const $ = (s) => document.querySelector(s);\n${body}`,
    );
  const video = join(app.home.dir, "rec.mp4");
  const webcam = join(app.home.dir, "rec_webcam.mp4");
  const system = join(app.home.dir, "rec_system.wav");
  const mic = join(app.home.dir, "rec_mic.wav");
  makeTestVideo(video, { size: "1280x720", seconds });
  makeTestVideo(webcam, { size: "640x360", seconds });
  if (sound) {
    makeSineWav(system, seconds);
    makeSineWav(mic, seconds);
  }
  await openVideoEditor(app);
  await app.control.eval("main", installLeakProbe);
  const files = { video, webcam, seconds, ...(sound ? { system, mic } : {}) };
  const dropped = new Map();
  const round = async () => {
    await openAndCloseSession(app, files, { beforeClose: "window.__LQ_LEAKS__.atWork()" });
    for (const d of await page("return window.__LQ_LEAKS__.dropped();")) {
      const key = `${d.kind} | ${d.note.replace(/#r\d+/, "")} | ${d.where}`;
      dropped.set(key, (dropped.get(key) ?? 0) + 1);
    }
  };
  await round();
  console.log(`round 1: web process ${mappings(app)}`);
  await heldAfterCollect(app);
  await page("return window.__LQ_LEAKS__.mark();");
  for (let r = 0; r < rounds; ++r) {
    await round();
    console.log(`round ${r + 2}: web process ${mappings(app)}`);
  }
  console.log(
    "media elements made, by file (those not yet collected):",
    await page("return window.__LQ_LEAKS__.mediaFiles();"),
  );
  console.log("dropped off the page with a source or pixels, at each close:");
  for (const [key, n] of dropped) console.log(`${n}x ${key}`);
  const held = await heldAfterCollect(app);
  const groups = new Map();
  for (const h of held) {
    const key = `${h.kind} | ${h.note.replace(/#r\d+|\d+x\d+/g, "")} | ${h.where}`;
    groups.set(key, (groups.get(key) ?? 0) + 1);
  }
  console.log(`held after ${rounds} closed sessions (made since the first one closed):`);
  for (const [key, n] of [...groups].sort((a, b) => b[1] - a[1])) console.log(`${n}x ${key}`);
  const counts = await page("return window.__LQ_LEAKS__.counts();");
  console.log("made / still reachable, held or not:");
  for (const [kind, { made, reachable }] of Object.entries(counts))
    if (!kind.startsWith("detached") || reachable > 0)
      console.log(`  ${kind}: ${made} / ${reachable}`);
  const elements = Object.entries(counts).filter(([k]) => k.startsWith("detached"));
  console.log(
    `  other elements: ${elements.reduce((n, [, c]) => n + c.made, 0)} / ${elements.reduce((n, [, c]) => n + c.reachable, 0)}`,
  );
  const frames = await page("return window.__LQ_LEAKS__.framesOver(1000);");
  console.log(`animation frames asked for in 1 s with no session: ${frames}`);
} finally {
  await app.stop();
  app.home.remove();
}
