// The PulseAudio server's playback streams as `pactl list sink-inputs` describes them: whether
// each is corked, its buffer's latency in seconds and its volume (linear, from its dB figure).
import { execFileSync } from "node:child_process";

export function sinkInputs() {
  const text = execFileSync("pactl", ["list", "sink-inputs"], {
    env: { ...process.env, LC_ALL: "C" },
  }).toString();
  return text
    .split(/^Sink Input #/m)
    .slice(1)
    .map((block) => {
      const field = (name) => new RegExp(`^\\s*${name}:\\s*(.*)$`, "m").exec(block)?.[1] ?? "";
      const dB = /\/\s*(-?[\d.]+|-inf) dB/.exec(field("Volume"))?.[1];
      return {
        id: Number(/^\d+/.exec(block)?.[0]),
        corked: field("Corked") === "yes",
        bufferLatency: Number(/^[\d.]+/.exec(field("Buffer Latency"))?.[0] ?? NaN) / 1e6,
        volume: dB === undefined || dB === "-inf" ? 0 : 10 ** (Number(dB) / 20),
        binary: /application\.process\.binary = "([^"]*)"/.exec(block)?.[1] ?? "",
      };
    });
}
