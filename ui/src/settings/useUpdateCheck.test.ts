import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useNotificationStore } from "../notifications/notification";
import { AUTO_CHECK_KEY, UPDATE_TOAST_MS, useUpdateCheck } from "./useUpdateCheck";

let bridge: FakeBridge;
let opened: string[];

/** The maker's site answering the manifest request with `status` and `body`. */
function site(status: number, body: unknown, { fail = "" } = {}) {
  opened = [];
  const text = typeof body === "string" ? body : JSON.stringify(body);
  bridge = installBridge("main", {
    "plugin:app|version": () => "1.7.8",
    "plugin:http|fetch": () => {
      if (fail) throw fail;
      return 7;
    },
    "plugin:http|fetch_send": () => ({ status, statusText: "", url: "", headers: [], rid: 7 }),
    "plugin:http|fetch_read_body": () => Array.from(new TextEncoder().encode(text)),
    "plugin:opener|open_url": (args) => {
      opened.push(String(args.url));
      return null;
    },
  });
}

const toasts = () =>
  useNotificationStore().notifications.map(({ message, type, duration, title }) => ({
    message,
    type,
    duration,
    title,
  }));
const requests = () => bridge.calls.filter((c) => c.cmd === "plugin:http|fetch");

beforeEach(() => {
  localStorage.clear();
  setActivePinia(createPinia());
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  bridge?.remove();
  vi.restoreAllMocks();
});

describe("checkForUpdates", () => {
  it("asks the maker's manifest uncached for JSON", async () => {
    site(200, { version: "1.7.8" });
    const before = Date.now();
    await useUpdateCheck().checkForUpdates();
    const config = requests()[0]!.args.clientConfig as { url: string; headers: string[][] };
    const url = new URL(config.url);
    expect(url.origin + url.pathname).toBe("https://lumaquill.app/version.json");
    expect(Number(url.searchParams.get("t"))).toBeGreaterThanOrEqual(before);
    expect(config.headers).toEqual([["Accept", "application/json"]]);
  });

  it("announces a newer version with its notes cut to 300 characters and a download button", async () => {
    const notes = "<b>Faster</b> " + "x".repeat(486);
    site(200, { version: "1.7.10", notes, download_url: "https://evil.example/x" });
    await useUpdateCheck().checkForUpdates(true);
    expect(toasts()).toEqual([
      {
        message: `Version 1.7.10 is available. ${notes.slice(0, 300)}`,
        type: "update",
        duration: UPDATE_TOAST_MS,
        title: "Update Available",
      },
    ]);
    const [download] = useNotificationStore().notifications[0]!.actions!;
    expect(download).toMatchObject({ label: "Download", primary: true });
    download!.onClick();
    await vi.waitFor(() => expect(opened).toEqual(["https://lumaquill.app/"]));
  });

  it("opens an allowed download link as it is, and leaves out empty notes", async () => {
    site(200, { version: "2.0", download_url: "https://dl.lumaquill.app/2.0.deb" });
    await useUpdateCheck().checkForUpdates();
    expect(toasts()[0]!.message).toBe("Version 2.0 is available.");
    useNotificationStore().notifications[0]!.actions![0]!.onClick();
    await vi.waitFor(() => expect(opened).toEqual(["https://dl.lumaquill.app/2.0.deb"]));
  });

  it.each<[string, number, unknown, { fail?: string }, string]>([
    ["nothing newer", 200, { version: "1.7.8.0" }, {}, "success:You’re on the latest version."],
    ["no usable version", 200, { notes: "hi" }, {}, "success:You’re on the latest version."],
    ["a status of 404", 404, "missing", {}, "error:Couldn’t check for updates."],
    ["a body that is not JSON", 200, "<html>", {}, "error:Couldn’t check for updates."],
    [
      "a refused request",
      200,
      {},
      { fail: "url not allowed" },
      "error:Couldn’t check for updates.",
    ],
  ])("with %s reports on demand and stays quiet at start", async (_, status, body, opts, shown) => {
    site(status, body, opts);
    await useUpdateCheck().checkForUpdates(false);
    expect(toasts().map((n) => `${n.type}:${n.message}`)).toEqual([shown]);
    useNotificationStore().notifications = [];
    await useUpdateCheck().checkForUpdates(true);
    expect(toasts()).toEqual([]);
  });

  it("writes the console line for a failed status", async () => {
    site(404, "missing");
    await useUpdateCheck().checkForUpdates(true);
    expect(console.error).toHaveBeenCalledWith("Update check error:", new Error("HTTP 404"));
  });

  it("sends one request for two presses of one user, and one each for two users", async () => {
    site(200, { version: "1.7.8" });
    const page = useUpdateCheck();
    const first = page.checkForUpdates();
    expect(page.isChecking.value).toBe(true);
    await Promise.all([first, page.checkForUpdates()]);
    expect(requests()).toHaveLength(1);
    expect(page.isChecking.value).toBe(false);
    await Promise.all([useUpdateCheck().checkForUpdates(), useUpdateCheck().checkForUpdates()]);
    expect(requests()).toHaveLength(3);
  });
});

describe("autoCheckUpdates", () => {
  it.each<[string | null, boolean, string]>([
    [null, true, "true"],
    ["false", false, "false"],
    ["true", true, "true"],
  ])("stored as %j reads %s and leaves %j", (stored, value, after) => {
    if (stored !== null) localStorage.setItem(AUTO_CHECK_KEY, stored);
    expect(useUpdateCheck().autoCheckUpdates.value).toBe(value);
    expect(localStorage.getItem(AUTO_CHECK_KEY)).toBe(after);
  });

  it("is one value for every user in the window", () => {
    const a = useUpdateCheck();
    const b = useUpdateCheck();
    a.autoCheckUpdates.value = false;
    expect([b.autoCheckUpdates.value, localStorage.getItem(AUTO_CHECK_KEY)]).toEqual([
      false,
      "false",
    ]);
  });
});
