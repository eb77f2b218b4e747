import { afterEach, describe, expect, it, vi } from "vitest";
import {
  decodeStartImages,
  loadStartFonts,
  START_FONT_WEIGHTS,
  START_ASSETS_WAIT_MS,
  stylesheetsLoaded,
} from "./stylesheets";

afterEach(() => {
  document.head.innerHTML = "";
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A sheet of the page. Its href stays unset: the test DOM would try to load it; `loaded` stands
// for a sheet that had loaded before the start-up looked.
function sheet(name: string, loaded = false): HTMLLinkElement {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.dataset.name = name;
  if (loaded) Object.defineProperty(link, "sheet", { value: {} });
  document.head.append(link);
  return link;
}

describe("stylesheetsLoaded", () => {
  it("resolves once every sheet has loaded or failed, each failure logged", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    sheet("ready", true);
    const loading = sheet("loading");
    const failing = sheet("failing");
    const icon = document.createElement("link");
    icon.rel = "icon";
    document.head.append(icon);

    let done = false;
    const loaded = stylesheetsLoaded().then(() => (done = true));
    loading.dispatchEvent(new Event("load"));
    await Promise.resolve();
    expect(done).toBe(false); // one sheet still loading
    failing.dispatchEvent(new Event("error"));
    await loaded;
    expect(console.error).toHaveBeenCalledTimes(1);
  });

  it("a sheet that never answers holds the start no longer than the limit", async () => {
    vi.useFakeTimers();
    sheet("silent");
    const start = Date.now();
    let resolvedAt: number | undefined;
    const loaded = stylesheetsLoaded().then(() => (resolvedAt = Date.now() - start));
    await vi.advanceTimersByTimeAsync(START_ASSETS_WAIT_MS + 50);
    await loaded;
    expect(resolvedAt).toBe(START_ASSETS_WAIT_MS);
  });

  it("resolves at once when the page has no sheet", async () => {
    await expect(stylesheetsLoaded()).resolves.toBeUndefined();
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
