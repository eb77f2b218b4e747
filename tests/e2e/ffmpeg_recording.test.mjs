import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { waitFor } from "./harness.mjs";
import { durationOf, probe, toneOf } from "./media.mjs";
import { ffmpegFor } from "./processes.mjs";

// Recordings of the synthetic picture and the test tones, encoded by the real FFmpeg.
const env = (extra = {}) => ({
  LQ_FRAME_SOURCE: "synthetic:1281x721",
  LQ_INPUT_HOOKS: "fake",
  LQ_AUDIO_CAPTURE: "fake",
  ...extra,
});

function withFolder(run) {
  return async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "lq-ff-"));
    try {
      await run(folder, t);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

const start = (folder, extra = {}) => ({
  invoke: "start_recording",
  args: { target: "screen", fps: 30, videoOutputDir: folder, ...extra },
  expect: "ok",
});
const stopped = { wait_event: "video-status", payload: { status: "stopped" }, timeout_ms: 30000 };

const alive = (pid) =>
  existsSync(`/proc/${pid}`) && !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));

const files = (folder) => readdirSync(folder).sort();
const session = (events) => events.find((e) => e.event === "video-session-ready")?.payload;
const errors = (events) =>
  events.filter((e) => e.event === "video-error").map((e) => e.payload.error);

test(
  "five seconds with both sources: H.264 and AAC in the MP4, a WAV per source as long as the video",
  withFolder(async (folder) => {
    const { code, events, lines } = await runInvokeScript(
      [
        start(folder),
        { wait_recorder: { ticks: 150 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.deepEqual(errors(events), []);
    const s = session(events);
    assert.ok(s, JSON.stringify(events));
    const info = probe(s.videoPath);
    const video = info.streams.find((x) => x.codec_type === "video");
    const audio = info.streams.find((x) => x.codec_type === "audio");
    assert.deepEqual(
      [video.codec_name, video.width, video.height, video.pix_fmt, video.r_frame_rate],
      ["h264", 1280, 720, "yuv420p", "30/1"],
    );
    // The stop follows the 150th tick. A tick a loaded machine's encoder had to drop is in the
    // file too, as the frame before it.
    const frames = Number(video.nb_read_frames);
    // (On a loaded machine the stop itself can take a second or two to come.)
    assert.ok(frames >= 150 && frames <= 210, `frames ${frames}`);
    assert.deepEqual([audio.codec_name, audio.channels], ["aac", 2]);
    const videoSeconds = frames / 30;
    for (const [path, hz] of [
      [s.audioSystemPath, 440],
      [s.audioMicPath, 1000],
    ]) {
      const wav = probe(path).streams[0];
      assert.equal(wav.codec_name, "pcm_s16le");
      const seconds = durationOf(path);
      assert.ok(
        Math.abs(seconds - videoSeconds) <= 0.04,
        `${path}: ${seconds} s, video ${videoSeconds} s`,
      );
      const tone = toneOf(path);
      assert.ok(Math.abs(tone - hz) < hz * 0.02, `${path}: ${tone} Hz`);
    }
  }),
);

test(
  "a source quiet for a second still gives a WAV as long as the recording",
  withFolder(async (folder) => {
    const { code, events, lines } = await runInvokeScript(
      [
        start(folder),
        { wait_recorder: { ticks: 120 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
      ],
      { env: env({ LQ_AUDIO_CAPTURE: "fake:gap=1000-2000" }) },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    const s = session(events);
    const frames = Number(
      probe(s.videoPath).streams.find((x) => x.codec_type === "video").nb_read_frames,
    );
    // As long as the recording, whatever a loaded machine's encoder had to drop.
    const recorded = frames / 30;
    for (const path of [s.audioSystemPath, s.audioMicPath]) {
      const seconds = durationOf(path);
      assert.ok(Math.abs(seconds - recorded) <= 0.1, `${path}: ${seconds} s, ${recorded} s`);
    }
  }),
);

test(
  "FFmpeg missing: each start ends in a video error at once, and nothing is announced",
  withFolder(async (folder) => {
    const { code, events, lines } = await runInvokeScript(
      [
        start(folder),
        { wait_event: "video-error", timeout_ms: 10000 },
        stopped,
        start(folder),
        { wait_event: "video-error", timeout_ms: 10000 },
        stopped,
      ],
      { env: env({ PATH: "/nonexistent" }) },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    const texts = errors(events);
    assert.equal(texts.length, 2);
    for (const text of texts) assert.match(text, /^FFmpeg not found: ffmpeg was found neither/);
    assert.equal(session(events), undefined);
  }),
);

test(
  "a recording stopped in its warm-up keeps nothing and reports no error",
  withFolder(async (folder) => {
    const { code, events, lines } = await runInvokeScript(
      [
        start(folder, { warmup: true }),
        { wait_recorder: { phase: "recording" }, timeout_ms: 10000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.deepEqual(
      events.map((e) => e.event),
      ["video-status", "video-status"],
    );
    assert.deepEqual(files(folder), []);
  }),
);

test(
  "an encoder that does not work here is refused at the start, and the next start works",
  withFolder(async (folder) => {
    const { code, events, replies, lines } = await runInvokeScript(
      [
        { ...start(folder, { videoCodec: "h264_nvenc" }), expect: "error" },
        { ...start(folder, { videoCodec: "-f" }), expect: "error" },
        start(folder, { videoCodec: "libx264" }),
        { wait_recorder: { ticks: 15 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    assert.equal(code, 0, JSON.stringify(lines));
    assert.equal(replies[0].error, 'Video encoder "h264_nvenc" is not available on this machine');
    assert.equal(replies[1].error, 'Video encoder "-f" is not available on this machine');
    assert.deepEqual(errors(events), []);
    assert.ok(durationOf(session(events).videoPath) > 0.4);
  }),
);

test(
  "FFmpeg killed mid-recording: a video error naming the kept part, the part announced after it, and the next start works",
  withFolder(async (folder) => {
    const first = join(folder, "first");
    const second = join(folder, "second");
    mkdirSync(first);
    mkdirSync(second);
    const script = runInvokeScript(
      [
        start(first),
        { wait_event: "video-error", timeout_ms: 30000 },
        stopped,
        start(second),
        { wait_recorder: { ticks: 30 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    // Killed once the first fragment (two seconds) is on disk.
    const pid = await waitFor("FFmpeg of the first recording", () => ffmpegFor(first), {
      timeout: 20000,
    });
    await waitFor(
      "the first fragment of the first recording",
      () =>
        files(first).some((f) => f.endsWith(".mp4") && readFileSync(join(first, f)).length > 20000),
      { timeout: 20000 },
    );
    process.kill(pid, "SIGKILL");
    const { code, events, lines } = await script;
    assert.equal(code, 0, JSON.stringify(lines));
    const session = events.filter((e) => e.event !== "mic-level");
    const names = session.map((e) => (e.event === "video-status" ? e.payload.status : e.event));
    assert.deepEqual(names.slice(0, 4), [
      "recording",
      "video-error",
      "video-session-ready",
      "stopped",
    ]);
    const [text] = errors(events);
    const kept = session[2].payload.videoPath;
    assert.match(text, /^FFmpeg failed \(signal 9/);
    assert.ok(text.endsWith(`The part recorded so far was kept in ${kept}`), text);
    assert.ok(durationOf(kept) >= 1.9, `kept ${durationOf(kept)} s`);
    // The WAVs FFmpeg could not close say how much sound they hold (they said 0xFFFFFFFF).
    for (const wav of [session[2].payload.audioSystemPath, session[2].payload.audioMicPath]) {
      const bytes = readFileSync(wav);
      assert.equal(bytes.readUInt32LE(4), bytes.length - 8, wav);
      const data = bytes.indexOf("data");
      assert.equal(bytes.readUInt32LE(data + 4), (bytes.length - data - 8) & ~3, wav);
    }
    // The next recording is whole.
    assert.deepEqual(names.slice(4), ["recording", "video-session-ready", "stopped"]);
    assert.ok(durationOf(session[5].payload.videoPath) > 0.9);
  }),
);

test(
  "the core killed mid-recording: FFmpeg finishes the MP4 and the WAVs, about three seconds each",
  withFolder(async (folder) => {
    const { code } = await runInvokeScript(
      [start(folder), { wait_recorder: { ticks: 90 }, timeout_ms: 20000 }, { crash: "SIGKILL" }],
      { env: env() },
    );
    assert.equal(code, null); // killed
    // FFmpeg runs on in its own process group and ends at the end of its inputs.
    const pid = ffmpegFor(folder);
    if (pid) await waitFor("FFmpeg to finish", () => !alive(pid), { timeout: 20000 });
    const made = files(folder);
    for (const prefix of ["recording_", "audio_system_", "audio_mic_"]) {
      const name = made.find((f) => f.startsWith(prefix));
      assert.ok(name, `${prefix} in ${made}`);
      const seconds = durationOf(join(folder, name));
      assert.ok(seconds > 2.5 && seconds < 4, `${name}: ${seconds} s`);
    }
  }),
);

test(
  "FFmpeg holds only its own descriptors: nothing of an earlier recording reaches the next",
  withFolder(async (folder) => {
    const first = join(folder, "first");
    const second = join(folder, "second");
    mkdirSync(first);
    mkdirSync(second);
    const script = runInvokeScript(
      [
        start(first),
        { wait_recorder: { ticks: 15 }, timeout_ms: 20000 },
        { invoke: "stop_recording" },
        start(second),
        { wait_recorder: { ticks: 15 }, timeout_ms: 20000 },
        // Long enough for the test to look at the child.
        { sleep_ms: 3000 },
        { invoke: "stop_recording" },
      ],
      { env: env() },
    );
    const pid = await waitFor("FFmpeg of the second recording", () => ffmpegFor(second), {
      timeout: 20000,
    });
    const pipes = [];
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      let target;
      try {
        target = readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        continue;
      }
      if (/^(pipe|socket):/.test(target)) pipes.push(Number(fd));
      if (target.startsWith("/")) assert.ok(!target.includes(first), `fd ${fd} -> ${target}`);
    }
    assert.deepEqual(
      pipes.sort((a, b) => a - b),
      [1, 2, 3, 4, 5],
    );
    assert.equal(readlinkSync(`/proc/${pid}/fd/0`), "/dev/null");
    const { code, lines } = await script;
    assert.equal(code, 0, JSON.stringify(lines));
  }),
);

// A small file system filled up to just above the reserve: the recording ends by itself with
// an error naming the kept part, which is announced after it.
test(
  "a disk running full ends the recording with the part kept",
  withFolder(async (folder, t) => {
    const mount = join(folder, "small");
    mkdirSync(mount);
    const mounted = spawnSync("mount", ["-t", "tmpfs", "-o", "size=80m", "tmpfs", mount]);
    if (mounted.status !== 0) {
      t.skip("cannot mount a tmpfs here");
      return;
    }
    try {
      // 80 MiB with 64 MiB kept in reserve: 2 MiB to record into once the filler is in.
      writeFileSync(join(mount, "filler"), Buffer.alloc(14 * 1024 * 1024, 1));
      const { code, events, lines } = await runInvokeScript(
        [start(mount), { wait_event: "video-error", timeout_ms: 60000 }, stopped],
        { env: env(), timeoutMs: 90000 },
      );
      assert.equal(code, 0, JSON.stringify(lines));
      const [text] = errors(events);
      const s = session(events);
      assert.ok(s, JSON.stringify(events));
      assert.match(text, new RegExp(`^The disk holding ${mount} is almost full`));
      assert.ok(
        text.endsWith(`kept in ${s.videoPath}. What would have been recorded after that is lost`),
        text,
      );
      assert.ok(durationOf(s.videoPath) > 0.5);
    } finally {
      spawnSync("umount", ["-l", mount]);
    }
  }),
);

// Another program takes every byte left on the recording's disk while it records: FFmpeg's
// writes fail before the recorder's own check of the free space can see the disk run low.
// Filled once the first fragment is on disk, the video's part plays; filled before any frame
// was written, the sound does and the MP4 is gone.
test("a disk filled by another program mid-recording: an error that says so, and what plays announced", async (t) => {
  const cases = [
    {
      name: "after the first fragment",
      ready: ({ mp4 }) => mp4 > 20000,
      kept: (s) => [s.videoPath],
      text: (s) => `The part recorded so far was kept in ${s.videoPath}`,
    },
    {
      name: "before any frame was written",
      // Some sound on disk, the first fragment (two seconds) not yet.
      ready: ({ mp4, wav }) => mp4 > 0 && mp4 < 20000 && wav > 4096,
      kept: (s) => [s.audioSystemPath, s.audioMicPath],
      text: (s) =>
        `No frame of the video could be kept; the sound recorded so far was kept in ${s.audioSystemPath} and ${s.audioMicPath}`,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const folder = mkdtempSync(join(tmpdir(), "lq-ff-"));
      const mount = join(folder, "small");
      mkdirSync(mount);
      // Above the recorder's 64 MiB reserve, so that the recording starts.
      const mounted = spawnSync("mount", ["-t", "tmpfs", "-o", "size=96m", "tmpfs", mount]);
      try {
        if (mounted.status !== 0) {
          t.skip(`cannot mount a tmpfs here: ${String(mounted.stderr).trim()}`);
          return;
        }
        const script = runInvokeScript(
          [start(mount), { wait_event: "video-error", timeout_ms: 60000 }, stopped],
          { env: env(), timeoutMs: 90000 },
        );
        const size = (prefix) => {
          const name = files(mount).find((f) => f.startsWith(prefix));
          return name ? statSync(join(mount, name)).size : -1;
        };
        await waitFor(
          `the files ${c.name}`,
          () => c.ready({ mp4: size("recording_"), wav: size("audio_system_") }),
          { timeout: 20000, interval: 20 },
        );
        // Written until the disk refuses more, as a copy that fills it would.
        const filled = spawnSync("dd", ["if=/dev/zero", `of=${join(mount, "other")}`, "bs=1M"], {
          encoding: "utf8",
        });
        assert.match(filled.stderr, /No space left on device/);
        const { code, events, lines } = await script;
        assert.equal(code, 0, JSON.stringify(lines));
        const names = events
          .filter((e) => e.event !== "mic-level")
          .map((e) => (e.event === "video-status" ? e.payload.status : e.event));
        assert.deepEqual(names, ["recording", "video-error", "video-session-ready", "stopped"]);
        const [text] = errors(events);
        t.diagnostic(text);
        const s = session(events);
        assert.match(text, new RegExp(`^The disk holding ${mount} is (almost )?full`));
        assert.ok(
          text.endsWith(`${c.text(s)}. What would have been recorded after that is lost`),
          text,
        );
        for (const path of c.kept(s)) {
          const decoded = probe(path).streams.map((x) => Number(x.nb_read_frames ?? 1));
          assert.ok(
            durationOf(path) > 0 && decoded.every((n) => n > 0),
            `${path} plays: ${JSON.stringify(probe(path))}`,
          );
        }
        if (c.kept(s)[0] !== s.videoPath) {
          assert.equal(s.videoPath, "");
          assert.ok(!files(mount).some((f) => f.endsWith(".mp4")), String(files(mount)));
        }
      } finally {
        spawnSync("umount", ["-l", mount]);
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});
