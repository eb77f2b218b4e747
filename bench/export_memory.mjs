// The web page's memory through a long 1080p30 export: a recording of noise over the test
// picture (it encodes large, so a whole file held in the page would show plainly) with one
// 2 s cut, exported as MP4 at the given quality while the web processes' VmRSS and Pss are
// read every second. Prints, for the web process whose memory grew most (the main window's,
// which runs the export), the baseline just before the export, the peak, the growth and its
// ratio to the output file's size (what a whole-file buffer would cost), the core's peak,
// and the export's speed as a ratio to real time.
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh \
//     node bench/export_memory.mjs [seconds=120] [quality=QUALITY_VERY_HIGH] [noise=20]
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { webProcesses } from "../tests/e2e/processes.mjs";
import {
  exportTimings,
  makeRecording,
  openEdited,
  renderedSeconds,
  runExport,
  withEditor,
} from "./export_session.mjs";

const seconds = Number(process.argv[2] ?? 120);
const quality = process.argv[3] ?? "QUALITY_VERY_HIGH";
// FFmpeg's noise strength: stronger noise makes a larger file and a slower decode.
const noise = Number(process.argv[4] ?? 20);
const list = [
  { kind: "play", start: 0, end: seconds / 2 - 1 },
  { kind: "play", start: seconds / 2 + 1, end: seconds },
];
const rendered = renderedSeconds(list);

// {rssKiB, pssKiB} of one process, or null once it has ended.
function memoryKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return {
      rssKiB: Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0),
      pssKiB: Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0),
    };
  } catch {
    return null;
  }
}

const mib = (kib) => (kib / 1024).toFixed(0);

await withEditor(async ({ app, home, main }) => {
  const folder = home.dir;
  const made = Date.now();
  const recording = makeRecording(folder, seconds, {
    filter: `,noise=alls=${noise}:allf=t`,
    crf: 28,
  });
  console.log(
    `recording: ${seconds} s, ${mib(statSync(recording.video).size / 1024)} MiB, made in ` +
      `${((Date.now() - made) / 1000).toFixed(0)} s`,
  );
  await openEdited(main, recording, list);

  // Per web process: its first sample (the baseline, just before the export) and its peaks.
  const seen = new Map();
  let corePeakKiB = 0;
  const sample = () => {
    for (const { pid } of webProcesses(app.child.pid)) {
      const m = memoryKiB(pid);
      if (!m) continue;
      const s = seen.get(pid) ?? { base: m, rssKiB: 0, pssKiB: 0, samples: [] };
      s.rssKiB = Math.max(s.rssKiB, m.rssKiB);
      s.pssKiB = Math.max(s.pssKiB, m.pssKiB);
      s.samples.push(m.rssKiB);
      seen.set(pid, s);
    }
    corePeakKiB = Math.max(corePeakKiB, memoryKiB(app.child.pid)?.rssKiB ?? 0);
  };
  sample();
  const coreBaseKiB = corePeakKiB;
  const sampler = setInterval(sample, 1000);
  const output = join(folder, "out.mp4");
  let took;
  try {
    took = await runExport(main, output, quality);
  } finally {
    clearInterval(sampler);
  }
  sample();

  const [pid, web] = [...seen].sort(
    (a, b) => b[1].rssKiB - b[1].base.rssKiB - (a[1].rssKiB - a[1].base.rssKiB),
  )[0];
  const fileKiB = statSync(output).size / 1024;
  const growth = { rssKiB: web.rssKiB - web.base.rssKiB, pssKiB: web.pssKiB - web.base.pssKiB };
  console.log(
    `export: ${rendered.toFixed(0)} s of 1080p30 (${quality}) in ${took.toFixed(1)} s = ` +
      `${(rendered / took).toFixed(2)}x real time; output ${mib(fileKiB)} MiB`,
  );
  console.log(
    `web process ${pid} (of ${seen.size}), ${web.samples.length} samples a second apart:`,
  );
  for (const key of ["rssKiB", "pssKiB"]) {
    console.log(
      `  ${key === "rssKiB" ? "RSS" : "Pss"}: baseline ${mib(web.base[key])} MiB, peak ` +
        `${mib(web[key])} MiB, growth ${mib(growth[key])} MiB = ` +
        `${(growth[key] / fileKiB).toFixed(3)} of the output file`,
    );
  }
  // A whole-file buffer keeps growing: over the export's second half by half the file.
  const half = Math.floor(web.samples.length / 2);
  const firstPeak = Math.max(...web.samples.slice(0, half));
  const late = Math.max(...web.samples.slice(half)) - firstPeak;
  console.log(
    `  RSS peak of the first half ${mib(firstPeak)} MiB; the second half's peak above it ` +
      `${mib(late)} MiB = ${(late / (fileKiB / 2)).toFixed(3)} of half the output file`,
  );
  console.log(`core RSS: baseline ${mib(coreBaseKiB)} MiB, peak ${mib(corePeakKiB)} MiB`);
  console.log(`where the page's time went: ${exportTimings(folder) ?? "(no timing line)"}`);
});
