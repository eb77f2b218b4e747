// The editor on a busy machine for the end-to-end tests: a busy process on every core, and the
// editor open on a 1280x720 recording with its sound in the file, system sound, microphone and
// music rows (each at a volume of its own), a webcam file and a tracking file, every element
// loaded.
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { makeSineAudio } from "./media.mjs";
import { openVideoEditor, openVideoSession } from "./video_editor_page.mjs";

export const ROWS = { system: 0.9, mic: 0.75, music: 0.6 };

/** `start()` runs a busy process on every core, `stop()` ends them (also when Node exits). */
export function cpuHogs() {
  const hogs = [];
  const stop = () => {
    for (const hog of hogs.splice(0)) hog.kill("SIGKILL");
  };
  process.once("exit", stop);
  return {
    start() {
      for (let i = 0; i < availableParallelism(); i++) {
        hogs.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
      }
    },
    stop,
  };
}

function ffmpeg(...args) {
  execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
}

/** The recording's files in `dir`, `seconds` long. */
export function makeRecording(dir, seconds) {
  const files = {
    videoPath: join(dir, "recording_2026-01-01_00-00-00.mp4"),
    audioSystemPath: join(dir, "recording_2026-01-01_00-00-00_system.wav"),
    audioMicPath: join(dir, "recording_2026-01-01_00-00-00_mic.wav"),
    webcamPath: join(dir, "recording_2026-01-01_00-00-00_webcam.mp4"),
    trackingPath: join(dir, "recording_2026-01-01_00-00-00_tracking.json"),
    music: join(dir, "music.mp3"),
  };
  ffmpeg(
    ...["-f", "lavfi", "-i", `testsrc2=size=1280x720:rate=30:duration=${seconds}`],
    ...["-f", "lavfi", "-i", `sine=frequency=500:sample_rate=48000:duration=${seconds}`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p"],
    ...["-c:a", "aac", "-ac", "2", "-movflags", "+faststart", `file:${files.videoPath}`],
  );
  makeSineAudio(files.audioSystemPath, seconds, { frequency: 440 });
  makeSineAudio(files.audioMicPath, seconds, { frequency: 660 });
  makeSineAudio(files.music, seconds * 1.5, { frequency: 330, rate: 44100, codec: "libmp3lame" });
  ffmpeg(
    ...["-f", "lavfi", "-i", `testsrc=size=320x240:rate=30:duration=${seconds}`],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"],
    `file:${files.webcamPath}`,
  );
  const events = [];
  for (let t = 0; t <= seconds * 1000; t += 100) {
    events.push({ type: "move", x: 100 + ((t / 100) % 1000), y: 300, timestamp: t });
  }
  writeFileSync(
    files.trackingPath,
    JSON.stringify({
      captureContext: { offsetX: 0, offsetY: 0, width: 1280, height: 720 },
      events,
    }),
  );
  return files;
}

/** Opens `files` (from makeRecording) in the main window's editor; waits for every element. */
export async function openRecordingWithRows(app, files) {
  const page = (body) =>
    app.control.eval(
      "main",
      `const editor = window.__LQ_CAPTURE_TEST__.videoEditor();
      const $ = (s) => document.querySelector(s);\n${body}`,
    );
  const { music, ...session } = files;
  await openVideoEditor(app);
  await openVideoSession(app, { ...session, fps: 30 });
  await page(`editor.setMusicTrack(${JSON.stringify(music)});
    editor.setSysVolume(${ROWS.system});
    editor.setMicVolume(${ROWS.mic});
    editor.setMusicVolume(${ROWS.music});
    return true;`);
  await waitFor(
    "the rows, the preview and the webcam loaded",
    () =>
      page(`const loaded = (r) =>
          $('[data-lq-audio-row="' + r + '"] [data-lq-audio-waveform]')?.dataset.lqLoaded === "true";
        return ${JSON.stringify(Object.keys(ROWS))}.every(loaded) &&
          $("[data-lq-preview-video]")?.readyState >= 2 &&
          $("[data-lq-webcam-video]")?.readyState >= 2;`),
    { timeout: 180000, interval: 250 },
  );
}
