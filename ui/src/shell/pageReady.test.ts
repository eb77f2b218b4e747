import { afterEach, describe, expect, it, vi } from "vitest";
import { announceFailedStart, announceReady, announceStage, reached } from "./pageReady";

// The shell's message handler as WebKit gives it to the page.
function shellHears(): string[] {
  const heard: string[] = [];
  Object.assign(window, {
    webkit: { messageHandlers: { lqPage: { postMessage: (word: string) => heard.push(word) } } },
  });
  return heard;
}

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
  vi.restoreAllMocks();
});

describe("announceReady", () => {
  it("says ready at once, and painted only once the shown page has drawn a frame", async () => {
    const heard = shellHears();
    let visibility: DocumentVisibilityState = "hidden";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    let frame: FrameRequestCallback | undefined;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
      frame = cb;
      return 1;
    });
    const told = announceReady();
    expect(heard).toEqual(["ready"]);

    await new Promise((r) => setTimeout(r, 5));
    expect(frame).toBeUndefined(); // a hidden page asks for no frame
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await Promise.resolve();
    expect(frame).toBeDefined();
    frame!(performance.now());
    expect(heard).toEqual(["ready"]); // not inside the frame itself
    await told;
    expect(heard).toEqual(["ready", "painted"]);
  });

  it("a page outside the shell tells nobody and does not fail", async () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
      cb(performance.now());
      return 1;
    });
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    await expect(announceReady()).resolves.toBeUndefined();
    expect(() => announceFailedStart()).not.toThrow();
  });
});

describe("the start's stages", () => {
  it("names each stage as its work fulfils, in the order they are reached, and none that fails", async () => {
    const heard = shellHears();
    announceStage("entry");
    let finishCode!: (value: string) => void;
    const code = reached("code", new Promise<string>((resolve) => (finishCode = resolve)));
    const styles = reached("styles", Promise.resolve(1));
    const fonts = reached("fonts", Promise.reject(new Error("no face")));
    await expect(styles).resolves.toBe(1);
    await expect(fonts).rejects.toThrow("no face");
    expect(heard).toEqual(["stage entry", "stage styles"]);
    finishCode("module");
    await expect(code).resolves.toBe("module");
    expect(heard).toEqual(["stage entry", "stage styles", "stage code"]);
  });

  it("a failed start is told apart from a ready one, so the shell can say why it showed", () => {
    const heard = shellHears();
    announceFailedStart();
    expect(heard).toEqual(["failed"]);
  });
});
