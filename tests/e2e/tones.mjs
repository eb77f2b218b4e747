// Sine tones played into the test PulseAudio server's devices with pacat, for as long as a test
// needs them.
import { spawn, execFileSync } from "node:child_process";

const playing = new Set();
process.once("exit", () => {
  for (const child of playing) child.kill("SIGKILL");
});

// Plays `frequency` Hz at half scale into `device` until stop() is called. pacat reads as fast as
// the device plays, so the tone runs in real time.
export function playTone(device, frequency, { rate = 48000, channels = 2 } = {}) {
  const child = spawn(
    "pacat",
    [
      "--playback",
      `--device=${device}`,
      "--format=float32le",
      `--rate=${rate}`,
      `--channels=${channels}`,
      // Deep enough that a busy test runner cannot starve it; the sink still renders in the
      // recording stream's small steps.
      "--latency-msec=250",
    ],
    { stdio: ["pipe", "ignore", "inherit"] },
  );
  playing.add(child);
  let phase = 0;
  let stopped = false;
  const chunk = () => {
    const frames = rate / 10;
    const data = new Float32Array(frames * channels);
    for (let i = 0; i < frames; i++) {
      const v = 0.5 * Math.sin(phase);
      phase = (phase + (2 * Math.PI * frequency) / rate) % (2 * Math.PI);
      for (let c = 0; c < channels; c++) data[i * channels + c] = v;
    }
    return Buffer.from(data.buffer);
  };
  const feed = () => {
    while (!stopped && child.stdin.write(chunk()));
    if (!stopped) child.stdin.once("drain", feed);
  };
  child.stdin.on("error", () => {});
  feed();
  return {
    stop() {
      stopped = true;
      playing.delete(child);
      child.kill("SIGKILL");
    },
  };
}

// Resolves once `source` carries sound (a tenth of a second above a quarter of full scale), so
// that a recording started after it hears the tone from its first moment: a null sink that
// has been idle renders its first block late.
export function waitAudible(source, timeoutMs = 10000) {
  const child = spawn(
    "parec",
    [
      `--device=${source}`,
      "--format=float32le",
      "--rate=48000",
      "--channels=1",
      "--latency-msec=10",
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  playing.add(child);
  return new Promise((resolve, reject) => {
    let pending = Buffer.alloc(0);
    const done = (error) => {
      clearTimeout(timer);
      playing.delete(child);
      child.kill("SIGKILL");
      if (error) reject(error);
      else resolve();
    };
    const timer = setTimeout(() => done(new Error(`no sound on ${source}`)), timeoutMs);
    child.stdout.on("data", (data) => {
      pending = Buffer.concat([pending, data]);
      const window = 4800 * 4;
      while (pending.length >= window) {
        const samples = new Float32Array(
          pending.buffer.slice(pending.byteOffset, pending.byteOffset + window),
        );
        pending = pending.subarray(window);
        const rms = Math.sqrt(samples.reduce((sum, v) => sum + v * v, 0) / samples.length);
        if (rms > 0.25) return done();
      }
    });
  });
}

// Reads `source` at 10 ms steps until stop() is called, discarding what it hears. An idle null
// sink renders two seconds at a time, and a stream that begins to record its monitor gets
// nothing until the block in hand is over (1.5 s of a busy machine's recording began silent):
// read this way, the sink renders in small steps before the recording starts.
export function keepRendering(source) {
  const child = spawn(
    "parec",
    [`--device=${source}`, "--format=float32le", "--channels=1", "--latency-msec=10"],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  playing.add(child);
  return {
    stop() {
      playing.delete(child);
      child.kill("SIGKILL");
    },
  };
}

// Loads a PulseAudio module and returns its index, for unloadModule.
export function loadModule(...args) {
  return execFileSync("pactl", ["load-module", ...args])
    .toString()
    .trim();
}

export function unloadModule(index) {
  execFileSync("pactl", ["unload-module", index]);
}

// Whether some stream records from the source named `source`.
export function readsFrom(source) {
  const index = execFileSync("pactl", ["list", "short", "sources"])
    .toString()
    .split("\n")
    .map((line) => line.split("\t"))
    .find((fields) => fields[1] === source)?.[0];
  if (index === undefined) return false;
  return execFileSync("pactl", ["list", "short", "source-outputs"])
    .toString()
    .split("\n")
    .some((line) => line.split("\t")[1] === index);
}
