// Opening and seeking in a long recording with Mediabunny (the editor's demuxer), fragmented MP4
// as the recorder writes it beside its stream copies:
//
//   node bench/fragmented_seek.mjs [dir=/tmp/lq-seek] [minutes=30] [runs=5]
//
// Fixtures are made in dir by bench/fragmented_fixtures.sh when missing (frag.mp4, cut.mp4 without
// its closing index, plain.mp4 with +faststart, plain_tail.mp4 with the index at the end).
// Each run opens a fresh Input on each file: the time to its video track, then to its duration
// (computeDuration), then 20 seeks to times spread over the file in a jumping order, each a
// getKeyPacket(t) then a getPacket(t) (with data, the key packet verified). Prints min / median /
// max in ms of each, and the ratios of the medians to plain.mp4's. coldSeek is a fresh Input's
// open and getKeyPacket at 90% of the length with no duration asked first.
// Mediabunny comes from ui/node_modules, or from the node_modules folder in MEDIABUNNY_DIR.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const [dir = "/tmp/lq-seek", minutes = "30", runsArg = "5"] = process.argv.slice(2);
const runs = Number(runsArg);
const files = ["frag.mp4", "cut.mp4", "plain.mp4", "plain_tail.mp4"];
const seeks = 20;

function loadMediabunny() {
  const bases = [join(root, "ui"), process.env.MEDIABUNNY_DIR].filter(Boolean);
  for (const base of bases) {
    if (existsSync(join(base, "node_modules", "mediabunny"))) {
      return createRequire(join(base, "package.json"))("mediabunny");
    }
  }
  throw new Error(`mediabunny not found in ${bases.join(" or ")}/node_modules`);
}

const { Input, ALL_FORMATS, FilePathSource, EncodedPacketSink } = loadMediabunny();

if (!files.every((f) => existsSync(join(dir, f)))) {
  execFileSync("bash", [join(root, "bench/fragmented_fixtures.sh"), dir, minutes, "1"], {
    stdio: "inherit",
  });
}

// Seek times over the whole length, visited 0, 7, 14, 1, 8, ... so each seek jumps far.
function seekTimes(duration) {
  const order = Array.from({ length: seeks }, (_, i) => (i * 7) % seeks);
  return order.map((i) => ((i + 0.5) / seeks) * duration);
}

async function timed(fn) {
  const start = performance.now();
  const value = await fn();
  return [performance.now() - start, value];
}

// One run on one file, its times added to out.
async function measureRun(path, out) {
  const input = new Input({ formats: ALL_FORMATS, source: new FilePathSource(path) });
  try {
    const [openMs, track] = await timed(() => input.getPrimaryVideoTrack());
    const [durationMs, duration] = await timed(() => input.computeDuration());
    out.open.push(openMs);
    out.duration.push(durationMs);
    out.length = duration;
    const sink = new EncodedPacketSink(track);
    for (const t of seekTimes(duration)) {
      const [keyMs, key] = await timed(() => sink.getKeyPacket(t, { verifyKeyPackets: true }));
      const [packetMs, packet] = await timed(() => sink.getPacket(t));
      if (!key || key.type !== "key" || key.timestamp > t || !packet || packet.timestamp > t) {
        throw new Error(`${path}: wrong packet at ${t.toFixed(2)} s`);
      }
      out.keyPacket.push(keyMs);
      out.packet.push(packetMs);
    }
  } finally {
    input.dispose();
  }
  // A seek near the end straight after opening, before anything asked for the duration.
  const cold = new Input({ formats: ALL_FORMATS, source: new FilePathSource(path) });
  try {
    const start = performance.now();
    const sink = new EncodedPacketSink(await cold.getPrimaryVideoTrack());
    const key = await sink.getKeyPacket(out.length * 0.9, { verifyKeyPackets: true });
    out.coldSeek.push(performance.now() - start);
    if (!key || key.timestamp < out.length * 0.9 - 2.1) throw new Error(`${path}: wrong cold seek`);
  } finally {
    cold.dispose();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const stats = (xs) =>
  `${Math.min(...xs).toFixed(2)} / ${median(xs).toFixed(2)} / ${Math.max(...xs).toFixed(2)}`;

const emptyTimes = () => ({ open: [], duration: [], keyPacket: [], packet: [], coldSeek: [] });
const results = Object.fromEntries(files.map((f) => [f, emptyTimes()]));
// A first round warms the JIT and the page cache and is not counted; files take turns after it.
for (const f of files) await measureRun(join(dir, f), emptyTimes());
for (let r = 0; r < runs; ++r) {
  for (const f of files) await measureRun(join(dir, f), results[f]);
}

const ops = ["open", "duration", "keyPacket", "packet", "coldSeek"];
console.log(`Mediabunny, ${runs} runs of each file, ${seeks} seeks a run; ms min / median / max`);
for (const f of files) {
  console.log(`${f} (${results[f].length.toFixed(1)} s)`);
  for (const op of ops) {
    const ratio = median(results[f][op]) / median(results["plain.mp4"][op]);
    console.log(
      `  ${op.padEnd(10)} ${stats(results[f][op]).padEnd(28)} x${ratio.toFixed(2)} of plain`,
    );
  }
}
