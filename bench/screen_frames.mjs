// The pictures of an X screen as it changes: FFmpeg's x11grab takes the whole screen at 60 Hz
// and its showinfo filter gives each picture's grab time (epoch, x11grab stamps with the wall
// clock) and checksum. A picture that repeats the one before it is dropped, so what is left is
// when the screen changed, to within a grab interval.
//   const watch = await watchScreen(display); ...; const frames = await watch.stop();
// `keep` also writes each grabbed picture losslessly to dir/screen.mkv, for a look at what
// changed (`changedPictures`).
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../tests/e2e/harness.mjs";

// showinfo prints pts_time in %g, too coarse for epoch times: the pts and the time base instead.
const SHOWINFO = / pts:\s*(\d+) .*?checksum:([0-9A-F]{8})/;
const TIME_BASE = /config in time_base: (\d+)\/(\d+)/;

// Reads showinfo's lines as they come: calls `picture(ms since the epoch, checksum)` for each.
function showinfoReader(picture) {
  let unit = null;
  return (line) => {
    const base = TIME_BASE.exec(line);
    if (base) unit = (1000 * Number(base[1])) / Number(base[2]);
    const m = SHOWINFO.exec(line);
    if (m && unit !== null) picture(Number(m[1]) * unit, m[2]);
  };
}

export async function watchScreen(display, { rate = 60, keep = null } = {}) {
  const outputs = keep
    ? [
        "-map",
        "0",
        "-c:v",
        "libx264rgb",
        "-preset",
        "ultrafast",
        "-qp",
        "0",
        "-y",
        join(keep, "screen.mkv"),
      ]
    : [];
  const ffmpeg = spawn(
    "ffmpeg",
    [
      ...["-nostdin", "-hide_banner", "-loglevel", "info", "-f", "x11grab", "-draw_mouse", "0"],
      ...["-framerate", String(rate), "-i", display, "-copyts"],
      ...["-map", "0", "-vf", "showinfo", "-f", "null", "-"],
      ...outputs,
    ],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  const frames = [];
  const read = showinfoReader((t, checksum) => {
    if (frames.at(-1)?.checksum !== checksum) frames.push({ t, checksum });
  });
  let rest = "";
  let ended = null;
  ffmpeg.stderr.on("data", (d) => {
    const lines = (rest + d).split("\n");
    rest = lines.pop();
    lines.forEach(read);
  });
  const exited = new Promise((resolve) => ffmpeg.once("exit", (code) => resolve((ended = code))));
  await waitFor("the first grabbed picture", () => {
    if (ended !== null) throw new Error(`x11grab ended with ${ended}`);
    return frames.length > 0;
  });
  return {
    // When the picture last changed, in ms since the epoch.
    lastChange: () => frames.at(-1).t,
    async stop() {
      ffmpeg.kill("SIGINT"); // lets it finish the lossless file
      await exited;
      return frames;
    },
  };
}

// From the pictures of one start: the first change after `launched` (the window appears) and
// the last one (the picture is still from there on), in ms from the launch, and how many times
// it changed in between.
export function pictureTimes(frames, launched) {
  const before = frames.filter((f) => f.t < launched).at(-1) ?? frames[0];
  const after = frames.filter((f) => f.t >= launched && f.checksum !== before.checksum);
  if (after.length === 0) return null;
  return {
    shown: after[0].t - launched,
    still: after.at(-1).t - launched,
    changes: after.length,
  };
}

// Writes each picture of dir/screen.mkv that differs from the one before it to
// dir/<ms from launch>.png, and returns those times.
export function changedPictures(dir, launched) {
  const all = join(dir, "all");
  mkdirSync(all, { recursive: true });
  const { stderr } = spawnSync(
    "ffmpeg",
    [
      ...["-nostdin", "-hide_banner", "-copyts", "-i", join(dir, "screen.mkv")],
      ...["-vf", "showinfo", "-fps_mode", "passthrough", join(all, "%d.png")],
    ],
    { encoding: "utf8", maxBuffer: 1 << 28 },
  );
  const times = [];
  let last = null;
  let n = 0;
  const read = showinfoReader((t, checksum) => {
    n += 1;
    if (checksum === last) return;
    last = checksum;
    const at = Math.round(t - launched);
    times.push(at);
    renameSync(join(all, `${n}.png`), join(dir, `${at}.png`));
  });
  stderr.split("\n").forEach(read);
  rmSync(all, { recursive: true, force: true });
  return times;
}
