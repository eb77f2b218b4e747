// The set-up the export benchmarks share: a 1080p30 recording made by FFmpeg with its system
// track, the program started with fake input and audio, the recording opened in the editor
// with an edit list, and an export in the real web view run to its end.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, waitFor, waitForView } from "../tests/e2e/harness.mjs";
import { ffmpeg as runFfmpeg } from "../tests/e2e/media.mjs";

// Benchmark media and the FFmpeg anchors run for minutes on a loaded machine.
export const ffmpeg = (args) => runFfmpeg(args, { timeout: 3600000 });

// `filter` is appended to the test picture's source (e.g. ",noise=alls=12:allf=t" for a
// picture that encodes large); `crf` is libx264's, its default unless given. A key frame every
// 2 s, as the recorder writes.
export function makeRecording(folder, seconds, { filter = "", crf } = {}) {
  const video = join(folder, "rec.mp4");
  const system = join(folder, "sys.wav");
  ffmpeg([
    ...["-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}${filter}`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "60"],
    ...(crf ? ["-crf", String(crf)] : []),
    video,
  ]);
  ffmpeg(["-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`, system]);
  return { video, system };
}

// Seconds of output an edit list renders.
export const renderedSeconds = (list) =>
  list.reduce((sum, s) => sum + (s.end - s.start) / (s.speed ?? 1), 0);

// Starts the program in a fresh home and hands `use({app, home, main})` the main page's eval;
// stops the program and removes the home afterwards.
export async function withEditor(use) {
  const home = makeHome();
  const app = await startApp({ home, env: { LQ_INPUT_HOOKS: "fake", LQ_AUDIO_CAPTURE: "fake" } });
  try {
    await waitForView(app, "main");
    const main = (body) => app.control.eval("main", body);
    await waitFor("the test hooks", () => main("return !!window.__LQ_CAPTURE_TEST__"));
    return await use({ app, home, main });
  } finally {
    await app.stop();
    home.remove();
  }
}

// Opens the recording with the edit list (and `extra`, page code run on `editor` after it).
export async function openEdited(main, { video, system }, list, extra = "") {
  await main(`const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
    await editor.loadSession({ videoPath: ${JSON.stringify(video)},
      audioSystemPath: ${JSON.stringify(system)}, fps: 30 });
    editor.editList = ${JSON.stringify(list)};
    ${extra}
    return null;`);
}

// Runs an export to `outputPath` and returns its wall time in seconds; throws its error.
// `parts`: how many parts the frames are made in side by side (by the free cores when absent).
// A WebM output (by its name) is VP9.
export async function runExport(main, outputPath, quality = "QUALITY_HIGH", parts = undefined) {
  const started = Date.now();
  const webm = outputPath.endsWith(".webm");
  await main(
    `window.__lqExport = window.__LQ_CAPTURE_TEST__.exporter().exportVideo(${JSON.stringify({
      outputPath,
      outputFormat: webm ? "webm" : "mp4",
      videoCodec: webm ? "vp9" : "avc",
      quality,
      parts,
    })}).then(() => "ok", (e) => String(e)); return null;`,
  );
  const result = await waitFor("the export", () => main("return window.__lqExport;"), {
    timeout: 1800000,
  });
  if (result !== "ok") throw new Error(result);
  return (Date.now() - started) / 1000;
}

// The export's last timing line (decode, compose, encode, write) from the program's log,
// wherever under its home it lies.
export function exportTimings(folder) {
  const logs = readdirSync(folder, { recursive: true }).filter((f) => String(f).endsWith(".log"));
  return logs
    .flatMap((f) => readFileSync(join(folder, String(f)), "utf8").split("\n"))
    .filter((l) => l.includes("[Export]") && l.includes("frames;"))
    .at(-1);
}
