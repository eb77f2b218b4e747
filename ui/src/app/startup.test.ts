import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ref } from "vue";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { logHwid, mainStartupSteps, runSteps, type MainStartupParts } from "./startup";

let bridge: FakeBridge;
const logLines = () =>
  bridge.calls.filter((c) => c.cmd === "plugin:log|log").map((c) => [c.args.level, c.args.message]);

afterEach(() => {
  bridge?.remove();
  vi.useRealTimers();
});

describe("logHwid", () => {
  it("writes the identifier and the loaded line at level info", async () => {
    bridge = installBridge("main", { get_hwid: () => "3f9a0c" });
    await logHwid();
    expect(logLines()).toEqual([
      [3, "App Started. HWID: 3f9a0c"],
      [3, "App Started. HWID loaded"],
    ]);
  });

  it("writes one error line when the core cannot give it, and resolves", async () => {
    bridge = installBridge("main", {
      get_hwid: () => {
        throw "machine-id is unreadable";
      },
    });
    await expect(logHwid()).resolves.toBeUndefined();
    expect(logLines()).toEqual([[5, "Failed to generate HWID: machine-id is unreadable"]]);
  });
});

describe("main start-up", () => {
  let order: string[];
  let removeGuards: (() => void) | undefined;

  function build({ monitors = 1, autoCheck = false } = {}) {
    const step = (name: string) =>
      vi.fn(async () => {
        order.push(name);
      });
    const capture = {
      monitors: ref<unknown[]>([]),
      fetchMonitors: vi.fn(async () => {
        order.push("fetchMonitors");
        capture.monitors.value = Array.from({ length: monitors }, (_, i) => i);
      }),
      refreshMonitorPreviews: step("refreshMonitorPreviews"),
    };
    return {
      update: { autoCheckUpdates: ref(autoCheck), checkForUpdates: vi.fn(async () => {}) },
      capture,
      router: { setup: step("router.setup") },
      settings: { init: step("settings.init") },
      videoEditor: {
        init: step("videoEditor.init"),
        restoreLastSession: step("restoreLastSession"),
      },
      reportInterruptedExport: step("reportInterruptedExport"),
      onGuarded: (remove: () => void) => {
        order.push("guards");
        removeGuards = remove;
      },
    };
  }

  beforeEach(() => {
    order = [];
    bridge = installBridge("main", {
      get_hwid: () => {
        order.push("get_hwid");
        return "abc";
      },
    });
  });

  afterEach(() => removeGuards?.());

  it("runs its steps in the documented order", async () => {
    const p = build({ monitors: 1 });
    await runSteps(mainStartupSteps(p as unknown as MainStartupParts));
    await Promise.resolve();
    expect(order).toEqual([
      "get_hwid",
      "guards",
      "fetchMonitors",
      "router.setup",
      "settings.init",
      "videoEditor.init",
      "reportInterruptedExport",
      "restoreLastSession",
    ]);
  });

  it.each<[number, number]>([
    [0, 0],
    [1, 0],
    [2, 1],
    [3, 1],
  ])("with %i monitors asks for previews %i times", async (monitors, previews) => {
    const p = build({ monitors });
    await runSteps(mainStartupSteps(p as unknown as MainStartupParts));
    expect(p.capture.refreshMonitorPreviews).toHaveBeenCalledTimes(previews);
  });

  it("does not wait for the previews or the session restore", async () => {
    const p = build({ monitors: 2 });
    const never = () => new Promise<void>(() => {});
    p.capture.refreshMonitorPreviews.mockImplementation(never);
    p.videoEditor.restoreLastSession.mockImplementation(never);
    await runSteps(mainStartupSteps(p as unknown as MainStartupParts));
    expect(p.settings.init).toHaveBeenCalled();
  });

  it("stops at a step that rejects", async () => {
    const p = build();
    p.router.setup.mockRejectedValue(new Error("router broke"));
    await expect(runSteps(mainStartupSteps(p as unknown as MainStartupParts))).rejects.toThrow(
      "router broke",
    );
    expect(p.settings.init).not.toHaveBeenCalled();
    expect(p.videoEditor.init).not.toHaveBeenCalled();
    expect(p.videoEditor.restoreLastSession).not.toHaveBeenCalled();
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("with auto-check %s makes %i silent check 3 s later", async (autoCheck, checks) => {
    vi.useFakeTimers();
    const p = build({ autoCheck });
    p.router.setup.mockRejectedValue(new Error("later steps fail"));
    await runSteps(mainStartupSteps(p as unknown as MainStartupParts)).catch(() => {});
    vi.advanceTimersByTime(2999);
    expect(p.update.checkForUpdates).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(p.update.checkForUpdates).toHaveBeenCalledTimes(checks);
    if (checks) expect(p.update.checkForUpdates).toHaveBeenCalledWith(true);
  });
});
