import { afterEach, describe, expect, it, vi } from "vitest";
import { afterFirstFrame, applyDeferredStylesheets, FIRST_FRAME_WAIT_MS } from "./stylesheets";

afterEach(() => {
  document.head.innerHTML = "";
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A deferred sheet as the build writes it. Its href stays unset: the test DOM would try to load
// it; `loaded` stands for a sheet that had loaded before it was applied.
function deferred(name: string, loaded = false): HTMLLinkElement {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.media = "print";
  link.dataset.lqDeferred = "";
  link.dataset.name = name;
  if (loaded) Object.defineProperty(link, "sheet", { value: {} });
  document.head.append(link);
  return link;
}

describe("applyDeferredStylesheets", () => {
  it("applies each deferred sheet and resolves once all have loaded or failed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ready = deferred("ready", true);
    const loading = deferred("loading");
    const failing = deferred("failing");
    const print = document.createElement("link");
    print.rel = "stylesheet";
    print.media = "print";
    document.head.append(print);

    let done = false;
    const applied = applyDeferredStylesheets().then(() => (done = true));
    expect([ready, loading, failing, print].map((l) => l.media)).toEqual([
      "all",
      "all",
      "all",
      "print",
    ]);
    loading.dispatchEvent(new Event("load"));
    await Promise.resolve();
    expect(done).toBe(false); // one sheet still loading
    failing.dispatchEvent(new Event("error"));
    await applied;
    expect(console.error).toHaveBeenCalledTimes(1);
  });

  it("resolves at once when nothing is deferred", async () => {
    await expect(applyDeferredStylesheets()).resolves.toBeUndefined();
  });
});

describe("afterFirstFrame", () => {
  const cases: {
    name: string;
    visibility: DocumentVisibilityState;
    frame: boolean;
    waited: number;
  }[] = [
    { name: "a hidden page goes on at once", visibility: "hidden", frame: false, waited: 0 },
    {
      name: "a shown page waits for the task after its first frame",
      visibility: "visible",
      frame: true,
      waited: 16,
    },
    {
      name: "a shown page that gets no frame waits no longer than the limit",
      visibility: "visible",
      frame: false,
      waited: FIRST_FRAME_WAIT_MS,
    },
  ];
  it.each(cases)("$name", async ({ visibility, frame, waited }) => {
    vi.useFakeTimers();
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility);
    let frameCallback: FrameRequestCallback | undefined;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
      frameCallback = cb;
      return 1;
    });
    const start = Date.now();
    let resolvedAt: number | undefined;
    const waiting = afterFirstFrame().then(() => (resolvedAt = Date.now() - start));
    if (frame) {
      await vi.advanceTimersByTimeAsync(16);
      frameCallback!(performance.now());
      expect(resolvedAt).toBeUndefined(); // not inside the frame itself
    }
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_WAIT_MS + 50);
    await waiting;
    expect(resolvedAt).toBe(waited);
  });
});
