import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "./invoke_script.mjs";
import { durationOf, probe, toneOf, windowLevels } from "./media.mjs";
import {
  keepRendering,
  loadModule,
  playTone,
  readsFrom,
  unloadModule,
  waitAudible,
} from "./tones.mjs";
import { waitFor } from "./harness.mjs";

// Recordings of the synthetic picture with sound from the test PulseAudio server: 440 Hz played
// into the default sink (recorded from its monitor) and 1 kHz into the feed of the test
// microphone "lq_mic".
const skip = !process.env.LQ_PULSE_TEST_DEVICES && "needs scripts/with-pulseaudio.sh";
const env = { LQ_FRAME_SOURCE: "synthetic:1281x721", LQ_INPUT_HOOKS: "fake" };

function withTones(run) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), "lq-pulse-"));
    const tones = [playTone("lq_out", 440), playTone("lq_micfeed", 1000)];
    tones.push(keepRendering("lq_out.monitor"), keepRendering("lq_micfeed.monitor"));
    try {
      await Promise.all([waitAudible("lq_out.monitor"), waitAudible("lq_mic")]);
      await run(folder);
    } finally {
      for (const tone of tones) tone.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

const start = (folder, extra = {}) => ({
  invoke: "start_recording",
  args: { target: "screen", fps: 30, videoOutputDir: folder, ...extra },
  expect: "ok",
});
const session = (events) => events.find((e) => e.event === "video-session-ready")?.payload;
const audioErrors = (events) =>
  events.filter((e) => e.event === "audio-error").map((e) => e.payload);
const sent = (frames) => ({ wait_recorder: { sent: frames }, timeout_ms: 20000 });
const stop = { invoke: "stop_recording" };

// Runs the steps in one process and checks it ended well.
async function run(steps, runEnv = env) {
  const result = await runInvokeScript(steps, { env: runEnv });
  assert.equal(result.code, 0, JSON.stringify(result.lines));
  return result;
}
const mark = (n) => ({ emit: "lq-mark", payload: { n } });

// The mic-level events between two marks.
function levelsBetween(events, from, to) {
  const at = (n) => events.findIndex((e) => e.event === "lq-mark" && e.payload.n === n);
  return events.slice(at(from) + 1, at(to)).filter((e) => e.event === "mic-level");
}

// The longest run of windows quieter than `floor`, in windows.
function quietRun(levels, floor) {
  let longest = 0;
  let run = 0;
  for (const level of levels) {
    run = level < floor ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return longest;
}

// Each track lasts as long as the recording: the video's frames at 30 a second (a tick a loaded
// machine's encoder had to drop is there as the frame before it).
function assertTracksMatchVideo(s) {
  const video = probe(s.videoPath).streams.find((x) => x.codec_type === "video");
  const recorded = Number(video.nb_read_frames) / 30;
  for (const wav of [s.audioSystemPath, s.audioMicPath]) {
    const length = durationOf(wav);
    assert.ok(
      Math.abs(length - recorded) <= 0.04,
      `${wav}: ${length} s against ${recorded} s of recording`,
    );
  }
}

test(
  "both sources: AAC in the MP4, each WAV its own tone and as long as the video",
  { skip },
  withTones(async (folder) => {
    const { events } = await run([start(folder), sent(150), stop]);
    assert.deepEqual(audioErrors(events), []);
    const s = session(events);
    const audio = probe(s.videoPath).streams.find((x) => x.codec_type === "audio");
    assert.equal(audio?.codec_name, "aac");
    assertTracksMatchVideo(s);
    // Away from the edges, where the tones' own start-up shows.
    const system = toneOf(s.audioSystemPath, 0.5, 4.5);
    const mic = toneOf(s.audioMicPath, 0.5, 4.5);
    assert.ok(Math.abs(system - 440) <= 2, `system ${system} Hz`);
    assert.ok(Math.abs(mic - 1000) <= 2, `mic ${mic} Hz`);
  }),
);

test(
  "a second's mute of each source is silence there, while the microphone's level keeps coming",
  { skip },
  withTones(async (folder) => {
    const { events } = await run([
      start(folder),
      sent(30),
      mark(1),
      { invoke: "set_mic_muted", args: { muted: true }, expect: "ok" },
      { sleep_ms: 1000 },
      { invoke: "set_mic_muted", args: { muted: false }, expect: "ok" },
      { invoke: "set_sys_muted", args: { muted: true }, expect: "ok" },
      { sleep_ms: 1000 },
      { invoke: "set_sys_muted", args: { muted: false }, expect: "ok" },
      mark(2),
      { sleep_ms: 1000 },
      stop,
    ]);
    const s = session(events);
    assertTracksMatchVideo(s);
    for (const wav of [s.audioSystemPath, s.audioMicPath]) {
      const levels = windowLevels(wav, 100);
      // About a second of silence (ten windows, less the two the edges straddle), sound around.
      const run = quietRun(levels, 1e-4);
      assert.ok(run >= 8 && run <= 11, `${wav}: ${run} silent windows`);
      assert.ok(levels.filter((l) => l > 0.1).length >= 25, wav);
    }
    // Two seconds between the marks: 8 to 10 level reports a second, muted or not.
    const reports = levelsBetween(events, 1, 2);
    assert.ok(reports.length >= 16 && reports.length <= 21, `${reports.length} reports`);
    // The meter reads the sound before the mute: muting it would leave half the reports near 0.
    // On a loaded machine the tone player itself can starve for a moment, so two low reports
    // are let through.
    const low = reports.filter((e) => !(e.payload.level > 0.2));
    assert.ok(low.length <= 2, JSON.stringify(low));
  }),
);

test(
  "a pause drops both sources: no silence is filled in for it",
  { skip },
  withTones(async (folder) => {
    const { events } = await run([
      start(folder),
      sent(45),
      { invoke: "pause_recording", expect: "ok" },
      { sleep_ms: 1000 },
      { invoke: "resume_recording", expect: "ok" },
      sent(90),
      stop,
    ]);
    const s = session(events);
    assertTracksMatchVideo(s);
    for (const wav of [s.audioSystemPath, s.audioMicPath]) {
      // The first and last windows may hold the stream's edges; everything between is sound.
      const levels = windowLevels(wav, 50).slice(1, -1);
      assert.equal(quietRun(levels, 0.05), 0, `${wav}: a silent stretch`);
    }
  }),
);

// Stretches of `ms` windows quieter than a third of the level the tone has in most of them,
// the first and last 100 ms left out: [start, length] in ms.
function silencesIn(levels, ms) {
  const inner = levels.slice(100 / ms, -100 / ms);
  const typical = [...inner].sort((a, b) => a - b)[Math.floor(inner.length / 2)] ?? 0;
  const found = [];
  inner.forEach((level, i) => {
    if (level >= typical / 3) return;
    const last = found.at(-1);
    const at = 100 + i * ms;
    if (last && last[0] + last[1] === at) last[1] += ms;
    else found.push([at, ms]);
  });
  return found;
}

test(
  "on a machine busy on every core the tones are recorded whole: no silence inside them in either WAV or the MP4",
  { skip, timeout: 240000 },
  async () => {
    const folder = mkdtempSync(join(tmpdir(), "lq-pulse-"));
    // Played by the sound server itself, so that the busy machine cannot starve the tones.
    const sines = [
      loadModule("module-sine", "sink=lq_out", "frequency=440"),
      loadModule("module-sine", "sink=lq_micfeed", "frequency=1000"),
    ];
    const readers = [keepRendering("lq_out.monitor"), keepRendering("lq_micfeed.monitor")];
    const hogs = [];
    const stopHogs = () => hogs.splice(0).forEach((hog) => hog.kill("SIGKILL"));
    process.once("exit", stopHogs);
    try {
      await Promise.all([waitAudible("lq_out.monitor"), waitAudible("lq_mic")]);
      for (let i = 0; i < availableParallelism(); i++) {
        hogs.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
      }
      // Fifteen seconds of recording, however many frames the busy encoder keeps.
      const { events, stderr } = await run([start(folder), sent(15), { sleep_ms: 15000 }, stop]);
      stopHogs();
      const s = session(events);
      // Each track as long as the recording's clock ran, as its writer tells (to two places), to
      // a frame: under load the source's first buffers come late, so its first sound may be
      // placed a few ms after it was heard and the track runs on by as much.
      for (const [role, wav] of [
        ["system", s.audioSystemPath],
        ["mic", s.audioMicPath],
      ]) {
        const clock = Number(
          stderr.match(
            new RegExp(`\\[audio\\] ${role} writer finished: .* ([0-9.]+)s active clock`),
          )?.[1],
        );
        assert.ok(
          Math.abs(durationOf(wav) - clock) <= 1 / 30 + 0.005,
          `${wav}: ${durationOf(wav)} s, ${clock} s`,
        );
      }
      const found = {
        system: silencesIn(windowLevels(s.audioSystemPath, 10), 10),
        mic: silencesIn(windowLevels(s.audioMicPath, 10), 10),
        "MP4 440 Hz": silencesIn(windowLevels(s.videoPath, 10, { hz: 440 }), 10),
        "MP4 1 kHz": silencesIn(windowLevels(s.videoPath, 10, { hz: 1000 }), 10),
      };
      const said = stderr.split("\n").filter((line) => line.includes("[audio"));
      assert.deepEqual(
        found,
        { system: [], mic: [], "MP4 440 Hz": [], "MP4 1 kHz": [] },
        JSON.stringify(found) + "\n" + said.join("\n"),
      );
    } finally {
      stopHogs();
      process.removeListener("exit", stopHogs);
      for (const reader of readers) reader.stop();
      for (const sine of sines) unloadModule(sine);
      rmSync(folder, { recursive: true, force: true });
    }
  },
);

test(
  "the level preview: at most ten reports a second, one preview at a time, ended by a recording",
  { skip },
  withTones(async (folder) => {
    const { events, replies } = await run([
      { invoke: "start_audio_preview", args: { deviceName: null }, expect: "ok" },
      { wait_event: "mic-level", timeout_ms: 5000 },
      mark(1),
      { sleep_ms: 1000 },
      mark(2),
      // A second preview replaces the first: still no more than ten reports a second.
      { invoke: "start_audio_preview", args: { deviceName: "lq_mic" }, expect: "ok" },
      mark(3),
      { sleep_ms: 1000 },
      mark(4),
      start(folder, { enableMic: false }),
      sent(15),
      mark(5),
      { sleep_ms: 1000 },
      mark(6),
      stop,
      { invoke: "start_audio_preview", args: { deviceName: "lq_out.monitor" } },
    ]);
    for (const [from, to] of [
      [1, 2],
      [3, 4],
    ]) {
      const reports = levelsBetween(events, from, to).length;
      assert.ok(reports >= 8 && reports <= 11, `${reports} reports between ${from} and ${to}`);
    }
    // The recording records no microphone, so once it runs nothing meters.
    assert.equal(levelsBetween(events, 5, 6).length, 0);
    assert.equal(replies.at(-1).error, "Input device 'lq_out.monitor' not found");
  }),
);

test(
  "the microphones: the test microphone is the default with its description, monitors are not listed",
  { skip },
  async () => {
    const { replies } = await run([{ invoke: "get_audio_devices", expect: "ok" }]);
    const devices = replies[0].value;
    assert.ok(
      devices.some(
        (d) => d.name === "lq_mic" && d.is_default === true && d.description === "Test Microphone",
      ),
      JSON.stringify(devices),
    );
    assert.ok(!devices.some((d) => d.name.endsWith(".monitor")), JSON.stringify(devices));
    assert.equal(devices.filter((d) => d.is_default).length, 1);
  },
);

test(
  "a microphone that is missing, removed mid-recording, or a server that is gone: the recording goes on",
  { skip },
  withTones(async (folder) => {
    // No such microphone: an audio error, and the system sound alone.
    const missing = await run([start(folder, { micDevice: "nope" }), sent(30), stop]);
    assert.deepEqual(audioErrors(missing.events), [
      { role: "mic", error: "Input device 'nope' not found" },
    ]);
    let s = session(missing.events);
    assert.equal(s.audioMicPath, "");
    assert.ok(existsSync(s.audioSystemPath));
    assert.ok(probe(s.videoPath).streams.some((x) => x.codec_type === "audio"));

    // A microphone of its own, unloaded while it records: said once, and its track keeps the
    // recording's length (silence from there on).
    const module = loadModule(
      "module-remap-source",
      "master=lq_micfeed.monitor",
      "source_name=lq_mic2",
    );
    let unloaded = false;
    try {
      const removed = run([
        start(folder, { micDevice: "lq_mic2" }),
        sent(30),
        mark(1),
        { wait_event: "audio-error", timeout_ms: 10000 },
        sent(90),
        stop,
      ]);
      // Unloaded once the recording's stream reads from it.
      await waitFor("the recording reading lq_mic2", () => readsFrom("lq_mic2"), {
        timeout: 10000,
      });
      unloadModule(module);
      unloaded = true;
      const result = await removed;
      const errors = audioErrors(result.events);
      assert.equal(errors.length, 1, JSON.stringify(errors));
      assert.equal(errors[0].role, "mic");
      assert.equal(errors[0].error, "the microphone was removed");
      s = session(result.events);
      assertTracksMatchVideo(s);
    } finally {
      if (!unloaded) unloadModule(module);
    }

    // The sound server is gone: both sources say so and the video is still recorded.
    const gone = await run([start(folder), sent(30), stop], {
      ...env,
      PULSE_SERVER: "unix:/nonexistent/lq-no-pulse.sock",
    });
    assert.deepEqual(
      audioErrors(gone.events).map((e) => e.role),
      ["system", "mic"],
    );
    s = session(gone.events);
    assert.deepEqual([s.audioSystemPath, s.audioMicPath], ["", ""]);
    assert.ok(durationOf(s.videoPath) > 0.9);
  }),
);
