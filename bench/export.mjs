// Export of a 1080p30 edited recording (two cuts, one 2x speed region, a zoom keyframe) in the
// real web view, beside FFmpeg re-encoding the same cut list with libx264 (trims and setpts in
// one filter graph) in the same run. Prints both as ratios to real time, the page's to FFmpeg's,
// and where the page's time went (decode, compose, encode, write) from the export's log line.
// The aim: at least 1.5x real time.
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh node bench/export.mjs [seconds=30]
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";

const seconds = Number(process.argv[2] ?? 30);
const home = makeHome();
const folder = home.dir;
const ffmpeg = (args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
const recording = join(folder, "rec.mp4");
ffmpeg([
  ...["-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}`],
  ...["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", recording],
]);
ffmpeg(["-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`, join(folder, "sys.wav")]);

const third = seconds / 3;
const list = [
  { kind: "play", start: 0, end: third - 2 },
  { kind: "play", start: third, end: 2 * third, speed: 2 },
  { kind: "play", start: 2 * third + 2, end: seconds },
];
const rendered = list.reduce((sum, s) => sum + (s.end - s.start) / (s.speed ?? 1), 0);

const app = await startApp({ home, env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
try {
  await waitForView(app, "main");
  const main = (body) => app.control.eval("main", body);
  await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
  await main(`const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
    await editor.loadSession({ videoPath: ${JSON.stringify(recording)},
      audioSystemPath: ${JSON.stringify(join(folder, "sys.wav"))}, fps: 30 });
    editor.editList = ${JSON.stringify(list)};
    editor.addZoomKeyframe?.(2);
    return null;`);
  const output = join(folder, "out.mp4");
  const started = Date.now();
  await main(
    `window.__lqExport = window.__LQ_CAPTURE_TEST__.exporter().exportVideo(${JSON.stringify({
      outputPath: output,
      outputFormat: "mp4",
      videoCodec: "avc",
      quality: "QUALITY_HIGH",
    })}).then(() => "ok", (e) => String(e)); return null;`,
  );
  const result = await waitFor("the export", () => main("return window.__lqExport;"), {
    timeout: 1800000,
  });
  const page = (Date.now() - started) / 1000;
  if (result !== "ok") throw new Error(result);

  const trims = list.map((s, i) => {
    const speed = s.speed ?? 1;
    return `[0:v]trim=${s.start}:${s.end},setpts=(PTS-STARTPTS)/${speed}[v${i}]`;
  });
  const graph = `${trims.join(";")};${list.map((_, i) => `[v${i}]`).join("")}concat=n=${list.length}:v=1[out]`;
  const ffStarted = Date.now();
  ffmpeg([
    ...["-i", recording, "-filter_complex", graph, "-map", "[out]"],
    ...["-c:v", "libx264", "-preset", "veryfast", "-r", "30", join(folder, "ff.mp4")],
  ]);
  const ff = (Date.now() - ffStarted) / 1000;

  // The program's log, wherever under its home it lies.
  const logs = readdirSync(folder, { recursive: true }).filter((f) => String(f).endsWith(".log"));
  const timings = logs
    .flatMap((f) => readFileSync(join(folder, String(f)), "utf8").split("\n"))
    .filter((l) => l.includes("[Export]") && l.includes("frames;"))
    .at(-1);
  console.log(`rendered ${rendered.toFixed(1)} s of 1080p30 from a ${seconds} s recording`);
  console.log(
    `page export (frames, mix): ${page.toFixed(1)} s = ${(rendered / page).toFixed(2)}x real time`,
  );
  console.log(
    `ffmpeg libx264 veryfast:   ${ff.toFixed(1)} s = ${(rendered / ff).toFixed(2)}x real time`,
  );
  console.log(
    `page / ffmpeg speed:       ${(ff / page).toFixed(2)}  (aim: page >= 1.5x real time)`,
  );
  console.log(`where the page's time went: ${timings ?? "(no timing line found in the log)"}`);
} finally {
  await app.stop();
  home.remove();
}
