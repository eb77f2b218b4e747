import { describe, expect, it, vi } from "vitest";

describe("the unit tests' wait limit", () => {
  it("waits past vi.waitFor's own one-second default", async () => {
    vi.useFakeTimers();
    const start = Date.now();
    const waited = vi.waitFor(() => {
      if (Date.now() - start < 5_000) throw new Error("not yet");
    });
    await vi.advanceTimersByTimeAsync(5_100);
    await expect(waited).resolves.toBeUndefined();
    vi.useRealTimers();
  });

  it("keeps a limit the caller gives", async () => {
    vi.useFakeTimers();
    const waited = vi.waitUntil(() => false, { timeout: 200 });
    const outcome = expect(waited).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(300);
    await outcome;
    vi.useRealTimers();
  });
});
