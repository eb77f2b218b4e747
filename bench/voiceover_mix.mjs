// The voice-over mix of a 10-minute timeline with 20 takes: `flatten_voiceover` through the real
// command (the invoke tool, no window), beside one FFmpeg `amix` of the same files written by
// hand, in the same run. The tool's own start-up is timed with an empty script and taken off.
//
//   node bench/voiceover_mix.mjs [runs=3]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInvokeScript } from "../tests/e2e/invoke_script.mjs";
import { ffmpeg } from "./export_session.mjs";

const runs = Number(process.argv[2] ?? 3);
const TIMELINE = 600;
const TAKES = 20;
const TAKE_SECONDS = 20;

const folder = mkdtempSync(join(tmpdir(), "lq-vo-bench-"));

const clips = [];
for (let i = 0; i < TAKES; i++) {
  const path = join(folder, `vo_${1734567890000 + i}.wav`);
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=${300 + 20 * i}:duration=${TAKE_SECONDS}:sample_rate=48000`,
    "-c:a",
    "pcm_f32le",
    path,
  ]);
  // Every other take overlaps the one before it, as crossfaded takes do.
  const start = i * 29 + (i % 2 === 1 ? -2 : 0);
  const cross = i % 2 === 1 ? 0.15 : 0;
  clips.push({
    path,
    start,
    duration: TAKE_SECONDS,
    inPoint: 0,
    gain: 1,
    crossIn: cross,
    crossOut: cross,
  });
}

async function timed(run) {
  const t0 = performance.now();
  await run();
  return (performance.now() - t0) / 1000;
}

async function invoke(steps) {
  const { code, lines, stderr } = await runInvokeScript(steps, { timeoutMs: 600000 });
  if (code !== 0) throw new Error(`invoke tool failed: ${JSON.stringify(lines)} ${stderr}`);
}

function byHand(output) {
  const inputs = clips.flatMap((c) => ["-i", c.path]);
  const chains = clips.map((c, i) => {
    const fades =
      c.crossIn > 0
        ? `,afade=t=in:d=${c.crossIn},afade=t=out:st=${TAKE_SECONDS - c.crossOut}:d=${c.crossOut}`
        : "";
    return `[${i}:a]aformat=sample_fmts=fltp:channel_layouts=stereo${fades},adelay=${Math.round(c.start * 1000)}:all=1[c${i}]`;
  });
  const labels = clips.map((_, i) => `[c${i}]`).join("");
  const graph = `${chains.join(";")};${labels}amix=inputs=${TAKES}:normalize=0:dropout_transition=0,apad=whole_dur=${TIMELINE},atrim=0:${TIMELINE}[a]`;
  ffmpeg([...inputs, "-filter_complex", graph, "-map", "[a]", "-c:a", "pcm_f32le", output]);
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const show = (name, xs) => {
  const { min, median, max } = stats(xs);
  console.log(
    `${name.padEnd(28)} min ${min.toFixed(2)} s  median ${median.toFixed(2)} s  max ${max.toFixed(2)} s`,
  );
};

try {
  const tool = [];
  const command = [];
  const hand = [];
  for (let r = 0; r < runs; r++) {
    tool.push(await timed(() => invoke([])));
    const output = join(folder, `talk_vo_mix.wav`);
    command.push(
      await timed(() =>
        invoke([
          {
            invoke: "flatten_voiceover",
            args: { clips, outDuration: TIMELINE, outputPath: output },
            expect: "ok",
          },
        ]),
      ),
    );
    hand.push(await timed(async () => byHand(join(folder, "by_hand.wav"))));
  }
  const net = command.map((c, i) => c - tool[i]);
  console.log(`${TAKES} takes of ${TAKE_SECONDS} s on a ${TIMELINE} s timeline, ${runs} runs`);
  show("invoke tool alone", tool);
  show("flatten_voiceover (net)", net);
  show("ffmpeg amix by hand", hand);
  console.log(
    `ratio of medians (command / by hand): ${(stats(net).median / stats(hand).median).toFixed(2)}`,
  );
} finally {
  rmSync(folder, { recursive: true, force: true });
}
