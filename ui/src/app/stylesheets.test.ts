import { afterEach, describe, expect, it, vi } from "vitest";
import {
  afterFirstFrame,
  applyDeferredStylesheets,
  FIRST_FRAME_WAIT_MS,
  decodeStartImages,
  loadStartFonts,
  START_FONT_WEIGHTS,
  START_ASSETS_WAIT_MS,
} from "./stylesheets";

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

describe("loadStartFonts", () => {
  // A face set whose loads settle when the test says: each weight's load as asked for.
  function faces() {
    const pending = new Map<string, { resolve: () => void; reject: (e: Error) => void }>();
    const set = {
      *[Symbol.iterator]() {},
      load: vi.fn(
        (font: string) =>
          new Promise<FontFace[]>((resolve, reject) =>
            pending.set(font.split(" ")[0] ?? "", { resolve: () => resolve([]), reject }),
          ),
      ),
    };
    return { set: set as unknown as FontFaceSet, pending };
  }
  const cases: {
    name: string;
    settle: (pending: ReturnType<typeof faces>["pending"]) => void;
    waited: number;
    errors: number;
  }[] = [
    {
      name: "waits until every weight has loaded",
      settle: (pending) => pending.forEach((p) => setTimeout(p.resolve, 40)),
      waited: 40,
      errors: 0,
    },
    {
      name: "a face that fails holds nothing back and is logged",
      settle: (pending) =>
        pending.forEach((p, weight) =>
          weight === "600" ? p.reject(new Error("bad font")) : setTimeout(p.resolve, 10),
        ),
      waited: 10,
      errors: 1,
    },
    {
      name: "a face that never loads holds the UI back no longer than the limit",
      settle: (pending) => pending.forEach((p, weight) => weight !== "700" && p.resolve()),
      waited: START_ASSETS_WAIT_MS,
      errors: 0,
    },
  ];
  it.each(cases)("$name", async ({ settle, waited, errors }) => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { set, pending } = faces();
    const start = Date.now();
    let resolvedAt: number | undefined;
    const loading = loadStartFonts(set).then(() => (resolvedAt = Date.now() - start));
    expect([...pending.keys()]).toEqual(START_FONT_WEIGHTS.map(String));
    expect(vi.mocked(set.load).mock.calls[0]?.[0]).toContain('"Geist Mono"');
    settle(pending);
    await vi.advanceTimersByTimeAsync(START_ASSETS_WAIT_MS + 50);
    await loading;
    expect(resolvedAt).toBe(waited);
    expect(error).toHaveBeenCalledTimes(errors);
  });
});

describe("decodeStartImages", () => {
  const cases: { name: string; decode: () => Promise<void>; waited: number; errors: number }[] = [
    {
      name: "waits for the decode",
      decode: () => new Promise((r) => setTimeout(r, 30)),
      waited: 30,
      errors: 0,
    },
    {
      name: "a picture that cannot be decoded is logged and holds nothing back",
      decode: () => Promise.reject(new Error("bad picture")),
      waited: 0,
      errors: 1,
    },
    {
      name: "a decode that never ends waits no longer than the limit",
      decode: () => new Promise(() => {}),
      waited: START_ASSETS_WAIT_MS,
      errors: 0,
    },
  ];
  it.each(cases)("$name", async ({ decode, waited, errors }) => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const decoded = vi.spyOn(HTMLImageElement.prototype, "decode").mockImplementation(decode);
    const start = Date.now();
    let resolvedAt: number | undefined;
    const decoding = decodeStartImages(["data:image/svg+xml;base64,AA=="]).then(
      () => (resolvedAt = Date.now() - start),
    );
    await vi.advanceTimersByTimeAsync(START_ASSETS_WAIT_MS + 50);
    await decoding;
    expect(decoded).toHaveBeenCalledTimes(1);
    expect(resolvedAt).toBe(waited);
    expect(error).toHaveBeenCalledTimes(errors);
  });
});
