import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { bootstrap } from "./bootstrap";

// The stored history's read, held back by a test that wants it slow.
const storage = vi.hoisted(() => ({ gate: null as Promise<void> | null }));
vi.mock("idb-keyval", async (actual) => {
  const real = await actual<typeof import("idb-keyval")>();
  return {
    ...real,
    get: async (...args: Parameters<typeof real.get>) => {
      if (storage.gate) await storage.gate;
      return real.get(...args);
    },
  };
});

let bridge: FakeBridge | undefined;
let target: HTMLElement;

function prepare(label: string, handlers = {}) {
  bridge = installBridge(label, { get_hwid: () => "id", ...handlers });
  target = document.createElement("div");
  target.id = "app";
  document.body.appendChild(target);
}

afterEach(() => {
  bridge?.remove();
  document.body.innerHTML = "";
});

describe("bootstrap", () => {
  it("mounts the view of the window once the video history is subscribed", async () => {
    prepare("capture_toolbar");
    const app = await bootstrap(target);
    const listen = bridge!.calls.findIndex((c) => c.cmd === "plugin:event|listen");
    expect(listen).toBeGreaterThanOrEqual(0);
    expect(target.querySelector("[data-lq-view='capture_toolbar']")).not.toBeNull();
    app.unmount();
  });

  it("mounts without waiting for the stored history, which fills in later", async () => {
    let release!: () => void;
    storage.gate = new Promise<void>((resolve) => (release = resolve));
    performance.clearMarks();
    prepare("capture_toolbar");
    const started = bootstrap(target);
    await vi.waitFor(() =>
      expect(target.querySelector("[data-lq-view='capture_toolbar']")).not.toBeNull(),
    );
    expect(performance.getEntriesByName("lq-history-loaded")).toHaveLength(0);
    release();
    const app = await started;
    expect(performance.getEntriesByName("lq-history-loaded").length).toBeGreaterThan(0);
    storage.gate = null;
    app.unmount();
  });

  it("mounts nothing when the window may not listen to events", async () => {
    let release!: () => void;
    const refused = new Promise<void>((resolve) => (release = resolve));
    prepare("overlay", {
      "plugin:event|listen": async () => {
        await refused;
        throw "event.listen not allowed";
      },
    });
    const started = bootstrap(target);
    // Nothing is shown while the subscription is still pending, nor after it was refused.
    await new Promise((r) => setTimeout(r, 20));
    expect(target.childElementCount).toBe(0);
    release();
    await expect(started).rejects.toBe("event.listen not allowed");
    expect(target.childElementCount).toBe(0);
    expect(bridge!.calls.some((c) => c.cmd === "get_hwid")).toBe(false);
  });
});
