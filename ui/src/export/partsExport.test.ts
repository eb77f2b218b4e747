import { afterEach, describe, expect, it, vi } from "vitest";
import { encodeInParts, startPartWorkers, type PartsRequest } from "./partsExport";
import type { FramePlan } from "./framePlan";

// A worker whose code fails as it loads: it says so before any part has taken it over.
class FailingWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  constructor() {
    queueMicrotask(() =>
      this.onmessage?.({
        data: { kind: "failed", name: "Error", message: "could not start" },
      } as MessageEvent),
    );
  }
  postMessage() {}
  terminate() {
    this.terminated = true;
  }
}

const plan: FramePlan = {
  count: 2,
  fps: 30,
  rendered: Float64Array.of(0, 1 / 30),
  output: Float64Array.of(0, 1 / 30),
  source: Float64Array.of(0, 1 / 30),
};

describe("workers started before their parts", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("keeps what a worker said before its part took it over: its failure fails the export", async () => {
    vi.stubGlobal("Worker", FailingWorker);
    const workers = startPartWorkers(1);
    // The failure comes while the parts are still being planned.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const request = {
      workers,
      job: {} as PartsRequest["job"],
      plan,
      parts: [{ first: 0, count: 2 }],
      paths: ["/tmp/part0.mp4"],
      checkCancel: () => {},
      progress: () => {},
      log: () => {},
      write: () => Promise.resolve(),
    } satisfies PartsRequest;
    // Settled from the messages already in hand, before any timer: a lost one would leave the
    // export waiting on a worker that has ended.
    const outcome = await Promise.race([
      encodeInParts(request).then(
        () => "made",
        (error: Error) => error.message,
      ),
      new Promise((resolve) => setTimeout(() => resolve("still waiting"), 1000)),
    ]);
    expect(outcome).toBe("could not start");
    expect((workers[0]!.worker as unknown as FailingWorker).terminated).toBe(true);
  });
});
