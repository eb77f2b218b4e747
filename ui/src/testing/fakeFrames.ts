/**
 * A millisecond clock and animation frames run by hand: `frame(ms)` moves the clock, then runs
 * the frames asked for. With `lateFrames`, a cancelled frame still runs, as one already on its
 * way does.
 */
export function fakeFrames({ lateFrames = false } = {}) {
  let now = 1000;
  let nextHandle = 1;
  const pending = new Map<number, () => void>();
  return {
    source: {
      now: () => now,
      request(callback: () => void): number {
        pending.set(nextHandle, callback);
        return nextHandle++;
      },
      cancel(handle: number): void {
        if (!lateFrames) pending.delete(handle);
      },
    },
    pending: () => pending.size,
    frame(ms: number): void {
      now += ms;
      const due = [...pending.values()];
      pending.clear();
      for (const callback of due) callback();
    },
  };
}
