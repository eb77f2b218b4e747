// An edited export made in parts side by side: each part's worker decodes, composes and encodes
// its run of the frame plan into a file of its own, written here piece by piece as the worker
// hands the pieces over, and the core joins the files by a stream copy. A cancel or a part's
// failure stops every worker and waits for the writes under way, so the caller can remove
// every part afterwards and none is written again.
import { EncodedPacketSink, Input, UrlSource } from "mediabunny";
import { VIDEO_FORMATS } from "./videoFormats";
import { writeFile } from "../shell/fs";
import { ExportAbortError, type EncodeResult, type RoadTimings } from "./encodeRoads";
import type { WriteBytes } from "./diskTarget";
import type { FramePlan } from "./framePlan";
import type { FromWorker, PartJob, ToWorker } from "./partProtocol";
import { splitPlan, type PlanPart } from "./partPlan";

/** A part's worker started before its job, its code loading while the parts are planned. */
export interface StartedWorker {
  worker: Worker;
  /** What it said or threw before its part took it over. */
  early: MessageEvent<FromWorker>[];
  errors: ErrorEvent[];
}

const newPartWorker = () =>
  new Worker(new URL("./partWorker.ts", import.meta.url), { type: "module" });

/** `count` part workers, started now; `endWorkers` ends those no part took. */
export function startPartWorkers(count: number): StartedWorker[] {
  return Array.from({ length: count }, () => {
    const started: StartedWorker = { worker: newPartWorker(), early: [], errors: [] };
    started.worker.onmessage = (event: MessageEvent<FromWorker>) => started.early.push(event);
    started.worker.onerror = (event) => started.errors.push(event);
    return started;
  });
}

export function endWorkers(workers: readonly StartedWorker[]): void {
  for (const { worker } of workers) worker.terminate();
}

export interface PartsRequest {
  /** Workers started ahead, one a part at most; a part without one starts its own. */
  workers?: readonly StartedWorker[];
  /** Everything but the part and the plan, the same for each part. */
  job: Omit<PartJob, "plan" | "part">;
  plan: FramePlan;
  parts: PlanPart[];
  /** Each part's file, made for the export before the parts start. */
  paths: string[];
  /** Throws `ExportAbortError` once a cancel was asked for. */
  checkCancel: () => void;
  progress: (percent: number) => void;
  log: (message: string) => void;
  write?: WriteBytes;
}

/** How long a stopped worker is given to finish its piece before it is ended. */
const STOP_GRACE_MS = 10_000;
/** How often a cancel is looked for while the workers run. */
const CANCEL_POLL_MS = 100;

/** The most key frames read for a plan: a key frame every second of two hours. */
const MOST_KEYS = 7200;

/** The recording's key frame times from the one at or before `from` to `to`, sorted. */
export async function keyFramesBetween(url: string, from: number, to: number): Promise<number[]> {
  const input = new Input({ source: new UrlSource(url), formats: VIDEO_FORMATS });
  try {
    const track = await input.getPrimaryVideoTrack();
    if (!track) return [];
    const sink = new EncodedPacketSink(track);
    const keys: number[] = [];
    let key =
      (await sink.getKeyPacket(from, { metadataOnly: true })) ??
      (await sink.getFirstPacket({ metadataOnly: true }));
    while (key && key.timestamp <= to + 1e-6 && keys.length < MOST_KEYS) {
      keys.push(key.timestamp);
      key = await sink.getNextKeyPacket(key, { metadataOnly: true });
    }
    return keys;
  } finally {
    input.dispose();
  }
}

/** The plan cut into `count` parts of about equal work, by the recording's key frames. */
export async function planParts(url: string, plan: FramePlan, count: number): Promise<PlanPart[]> {
  if (count <= 1) return [{ first: 0, count: plan.count }];
  let [from, to] = [Infinity, -Infinity];
  for (const t of plan.source) [from, to] = [Math.min(from, t), Math.max(to, t)];
  const keys = await keyFramesBetween(url, from, to).catch(() => []);
  return splitPlan(plan, count, keys);
}

interface Running {
  worker: Worker;
  frames: number;
  /** The write under way, if any: awaited before the part may be removed. */
  writing: Promise<void>;
  settled: Promise<EncodeResult>;
}

function errorOf(name: string, message: string): Error {
  if (name === "ExportAbortError") return new ExportAbortError();
  const error = new Error(message);
  error.name = name;
  return error;
}

function startPart(request: PartsRequest, index: number, onProgress: () => void): Running {
  const started = request.workers?.[index];
  const worker = started?.worker ?? newPartWorker();
  const path = request.paths[index]!;
  const write = request.write ?? writeFile;
  const send = (message: ToWorker) => worker.postMessage(message);
  const running = { worker, frames: 0, writing: Promise.resolve() } as Running;
  running.settled = new Promise<EncodeResult>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<FromWorker>) => {
      switch (data.kind) {
        case "write":
          running.writing = write(path, data.data, { append: data.append, create: true }).then(
            () => send({ kind: "written" }),
            (error: unknown) =>
              send({
                kind: "write-failed",
                error: error instanceof Error ? error.message : String(error),
              }),
          );
          break;
        case "progress":
          running.frames = data.frames;
          onProgress();
          break;
        case "log":
          request.log(data.message);
          break;
        case "done":
          running.frames = data.frames;
          resolve({ frames: data.frames, timings: data.timings });
          break;
        case "failed":
          reject(errorOf(data.name, data.message));
          break;
      }
    };
    worker.onerror = (event) =>
      reject(new Error(`[Export] A part's worker failed: ${event.message || "no reason"}`));
    for (const event of started?.early.splice(0) ?? []) worker.onmessage(event);
    for (const event of started?.errors.splice(0) ?? []) worker.onerror(event);
  });
  running.settled.catch(() => {});
  send({ kind: "start", job: { ...request.job, plan: request.plan, part: request.parts[index]! } });
  return running;
}

const sumTimings = (results: EncodeResult[]): RoadTimings =>
  results.reduce(
    (sum, { timings: t }) => ({
      decode: sum.decode + t.decode,
      compose: sum.compose + t.compose,
      encode: sum.encode + t.encode,
      write: sum.write + t.write,
    }),
    { decode: 0, compose: 0, encode: 0, write: 0 },
  );

/** Stops every worker: asked first, ended once it has answered or its grace has passed. */
async function stopAll(running: Running[]): Promise<void> {
  for (const part of running) part.worker.postMessage({ kind: "cancel" } satisfies ToWorker);
  await Promise.all(
    running.map(async (part) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const grace = new Promise<void>((resolve) => (timer = setTimeout(resolve, STOP_GRACE_MS)));
      await Promise.race([
        part.settled.then(
          () => {},
          () => {},
        ),
        grace,
      ]);
      clearTimeout(timer);
      part.worker.terminate();
      await part.writing;
    }),
  );
}

/** The parts made side by side into their files; the frames and the time spent in all of them. */
export async function encodeInParts(request: PartsRequest): Promise<EncodeResult> {
  const total = request.plan.count;
  let running: Running[] = [];
  const report = () =>
    request.progress(Math.min((running.reduce((n, p) => n + p.frames, 0) / total) * 100, 99));
  running = request.parts.map((_, i) => startPart(request, i, report));
  let poll: ReturnType<typeof setInterval> | undefined;
  const cancelled = new Promise<never>((_, reject) => {
    poll = setInterval(() => {
      try {
        request.checkCancel();
      } catch (error) {
        reject(error);
      }
    }, CANCEL_POLL_MS);
  });
  cancelled.catch(() => {});
  try {
    const results = await Promise.race([Promise.all(running.map((p) => p.settled)), cancelled]);
    for (const part of running) part.worker.terminate();
    const frames = results.reduce((n, r) => n + r.frames, 0);
    if (frames !== total)
      throw new Error(`[Export] Edited render produced ${frames}/${total} frames`);
    return { frames, timings: sumTimings(results) };
  } catch (error) {
    await stopAll(running);
    throw error;
  } finally {
    clearInterval(poll);
  }
}
