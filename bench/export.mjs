// Export of a 1080p30 edited recording (two cuts, one 2x speed region, a zoom keyframe) in the
// real web view, beside FFmpeg re-encoding the same cut list with libx264 (trims and setpts in
// one filter graph) in the same run. Prints both as ratios to real time, the page's to FFmpeg's,
// where the page's time went (decode, compose, encode, write) from the export's log line, and
// the CPU a frame of each: the web processes and the core with its FFmpeg runs, against FFmpeg.
// The aim: at least 1.5x real time.
//
// The frames are made in parts side by side, one for each core but the page's own; LQ_EXPORT_PARTS
// sets how many (1: all on the page's one road). LQ_EXPORT_WHOLE=1 exports the recording as it
// is, no edit and no zoom, beside FFmpeg re-encoding the whole file. LQ_EXPORT_FORMAT=webm
// exports WebM (VP9) beside FFmpeg's libvpx-vp9 in its realtime mode at the page's bitrate for
// High, 5 Mbit/s, its rows encoded side by side.
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh node bench/export.mjs [seconds=30]
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { webProcesses } from "../tests/e2e/processes.mjs";
import {
  exportTimings,
  ffmpeg,
  makeRecording,
  openEdited,
  renderedSeconds,
  runExport,
  withEditor,
} from "./export_session.mjs";

const seconds = Number(process.argv[2] ?? 30);
const third = seconds / 3;
const whole = process.env.LQ_EXPORT_WHOLE === "1";
const webm = process.env.LQ_EXPORT_FORMAT === "webm";
const anchor = webm
  ? {
      name: "ffmpeg libvpx-vp9 realtime",
      args: ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1"],
      more: ["-b:v", "5M"],
      file: "ff.webm",
    }
  : {
      name: "ffmpeg libx264 veryfast",
      args: ["-c:v", "libx264", "-preset", "veryfast"],
      more: [],
      file: "ff.mp4",
    };
const list = whole
  ? [{ kind: "play", start: 0, end: seconds }]
  : [
      { kind: "play", start: 0, end: third - 2 },
      { kind: "play", start: third, end: 2 * third, speed: 2 },
      { kind: "play", start: 2 * third + 2, end: seconds },
    ];
const rendered = renderedSeconds(list);

// CPU seconds a process has used, its own and (`children`) that of the children it has waited
// for: the core's FFmpeg runs, and this script's FFmpeg.
const ticks = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
function cpuSeconds(pid, { children = false } = {}) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8")
    .replace(/^.*\) /, "")
    .split(" ");
  // After the name: utime, stime, cutime and cstime are the 12th to 15th fields.
  const [utime, stime, cutime, cstime] = fields.slice(11, 15).map(Number);
  return (utime + stime + (children ? cutime + cstime : 0)) / ticks;
}
// The page's side of an export: the web processes and the core with its FFmpeg runs.
const pageCpu = (app) =>
  webProcesses(app.child.pid).reduce((sum, { pid }) => sum + cpuSeconds(pid), 0) +
  cpuSeconds(app.child.pid, { children: true });

await withEditor(async ({ app, home, main }) => {
  const folder = home.dir;
  const recording = makeRecording(folder, seconds);
  // The zoom as the timeline's button adds it, held for a third of the edit.
  await openEdited(
    main,
    recording,
    list,
    whole
      ? ""
      : `const motion = window.__LQ_CAPTURE_TEST__.motion();
    motion.zoomEnabled.value = true;
    motion.addKeyframe(2, 0.5, 0.5, 2, ${third});`,
  );
  const zooms = await main(
    "return JSON.parse(JSON.stringify(window.__LQ_CAPTURE_TEST__.videoEditor().session.zoomSettings.keyframes));",
  );
  if (!whole && (zooms.length !== 1 || zooms[0].scale !== 2)) {
    throw new Error(`the zoom was not added: ${JSON.stringify(zooms)}`);
  }
  const unedited = await main("return window.__LQ_CAPTURE_TEST__.videoEditor().isFullRecording;");
  if (unedited !== whole) throw new Error(`the editor's unedited recording is ${unedited}`);
  const parts = process.env.LQ_EXPORT_PARTS ? Number(process.env.LQ_EXPORT_PARTS) : undefined;
  const cpuBefore = pageCpu(app);
  const page = await runExport(main, join(folder, webm ? "out.webm" : "out.mp4"), undefined, parts);

  const trims = list.map((s, i) => {
    const speed = s.speed ?? 1;
    return `[0:v]trim=${s.start}:${s.end},setpts=(PTS-STARTPTS)/${speed}[v${i}]`;
  });
  const graph = `${trims.join(";")};${list.map((_, i) => `[v${i}]`).join("")}concat=n=${list.length}:v=1[out]`;
  const pageCpuUsed = pageCpu(app) - cpuBefore;
  const ffCpuBefore = cpuSeconds(process.pid, { children: true });
  const ffStarted = Date.now();
  ffmpeg([
    ...["-i", recording.video],
    ...(whole ? ["-map", "0:v"] : ["-filter_complex", graph, "-map", "[out]"]),
    ...anchor.args,
    ...anchor.more,
    ...["-r", "30", join(folder, anchor.file)],
  ]);
  const ff = (Date.now() - ffStarted) / 1000;
  const ffCpu = cpuSeconds(process.pid, { children: true }) - ffCpuBefore;

  const timings = exportTimings(folder);
  console.log(
    `rendered ${rendered.toFixed(1)} s of 1080p30 ${webm ? "WebM" : "MP4"} from a ${seconds} s recording` +
      `${whole ? " (unedited)" : ""}, ` +
      `in ${parts ?? "one part a free core's"} part(s); load ${loadavg()
        .map((l) => l.toFixed(1))
        .join(" ")}`,
  );
  console.log(
    `page export (frames, mix): ${page.toFixed(1)} s = ${(rendered / page).toFixed(2)}x real time`,
  );
  console.log(`${anchor.name}: ${ff.toFixed(1)} s = ${(rendered / ff).toFixed(2)}x real time`);
  console.log(
    `page / ffmpeg speed:       ${(ff / page).toFixed(2)}  (aim: page >= 1.5x real time)`,
  );
  const frames = Math.round(rendered * 30);
  console.log(
    `CPU a frame: page ${((pageCpuUsed / frames) * 1000).toFixed(1)} ms, FFmpeg ` +
      `${((ffCpu / frames) * 1000).toFixed(1)} ms, ratio ${(pageCpuUsed / ffCpu).toFixed(2)} ` +
      `(aim: at most 1.5)`,
  );
  console.log(`where the page's time went: ${timings ?? "(no timing line found in the log)"}`);
});
