import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { bootstrap } from "./bootstrap";

// The stored history's read, held back by a test that wants a slow database.
let holdRead: Promise<void> = Promise.resolve();
vi.mock("idb-keyval", async (original) => {
  const real = await original<typeof import("idb-keyval")>();
  return { ...real, get: async (key: string) => (await holdRead, real.get(key)) };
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
  holdRead = Promise.resolve();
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
    holdRead = new Promise<void>((resolve) => (release = resolve));
    prepare("main");
    const started = bootstrap(target);
    await vi.waitFor(() => expect(target.querySelector("[data-lq-view='main']")).not.toBeNull());
    release();
    const app = await started;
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
