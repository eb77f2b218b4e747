import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../notifications/notification";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import {
  EXPORT_MARK_KEY,
  clearExportMark,
  markExportRunning,
  reportInterruptedExport,
} from "./interruptedExport";

let bridge: FakeBridge;
let files: Set<string>;

beforeEach(() => {
  localStorage.clear();
  setActivePinia(createPinia());
  files = new Set();
  bridge = installBridge("main", {
    "plugin:fs|exists": (args) => files.has(String(args.path)),
    "plugin:log|log": () => null,
  });
});

afterEach(() => bridge.remove());

const notices = () => useNotificationStore().notifications.map((n) => [n.type, n.message]);

describe("an export the page did not finish", () => {
  it.each([
    ["its silent video on disk", ["/v/out_temp_video.mp4"], "Kept: /v/out_temp_video.mp4."],
    ["nothing on disk", [], "Nothing of it was kept."],
  ])("is told by the page that comes back, with %s", async (_, present, kept) => {
    for (const path of present) files.add(path);
    markExportRunning("/v/out.mp4", ["/v/out_temp_video.mp4"]);
    // The page died here; the one that comes back starts.
    setActivePinia(createPinia());
    await reportInterruptedExport();
    expect(notices()).toEqual([
      [
        "warning",
        `The export to /v/out.mp4 did not finish: the editor stopped while it ran. ${kept}`,
      ],
    ]);
    expect(localStorage.getItem(EXPORT_MARK_KEY)).toBeNull();
    // Told once.
    setActivePinia(createPinia());
    await reportInterruptedExport();
    expect(notices()).toEqual([]);
  });

  it.each([
    ["finished", () => clearExportMark()],
    ["left a mark that is not one", () => localStorage.setItem(EXPORT_MARK_KEY, '{"output":5}')],
  ])("is not told when the export %s", async (_, end) => {
    markExportRunning("/v/out.mp4", []);
    end();
    await reportInterruptedExport();
    expect(notices()).toEqual([]);
  });
});
