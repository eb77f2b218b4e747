// The worker that makes one part of an edited export (see partWork.ts). The video editor's model
// brings the catalogues, which read the stored language as they load; a worker has no storage,
// so it is given an empty one before the work is loaded, and the messages that come meanwhile
// wait for it.
const held = new Map<string, string>();
const scope = globalThis as { localStorage?: Storage };
scope.localStorage ??= {
  get length() {
    return held.size;
  },
  clear: () => held.clear(),
  getItem: (key) => held.get(key) ?? null,
  key: (index) => [...held.keys()][index] ?? null,
  removeItem: (key) => void held.delete(key),
  setItem: (key, value) => void held.set(key, String(value)),
};

const early: MessageEvent[] = [];
self.onmessage = (event) => early.push(event);
import("./partWork").then(
  ({ servePart }) => servePart(early.splice(0)),
  (error: unknown) =>
    self.postMessage({
      kind: "failed",
      name: "Error",
      message: `[Export] A part's worker could not start: ${error instanceof Error ? error.message : String(error)}`,
    }),
);
