import { afterEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { tooltip } from "../ui/tooltip";
import { i18n } from "../i18n";
import type { WindowInfo } from "../shell/commands";
import { deferred, type Deferred } from "../testing/deferred";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import WindowSelector from "./WindowSelector.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

const windowsOf = (count: number): WindowInfo[] =>
  Array.from({ length: count }, (_, i) => ({
    id: `0x${(i + 1).toString(16)}`,
    title: i === 0 ? "" : `Window ${i + 1}`,
    app_name: "app",
  }));

const JPEG = [255, 216, 255, 224];
const answer = (ids: string[]) => Object.fromEntries(ids.map((id) => [id, JPEG]));

function mountPicker(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  bridge = installBridge("main", handlers);
  wrapper = mount(WindowSelector, {
    attachTo: document.body,
    global: { plugins: [i18n], directives: { tooltip } },
  });
  return wrapper;
}

// Thumbnail calls that answer only when the test says so.
function heldThumbnails() {
  const batches: { ids: string[]; reply: Deferred<unknown> }[] = [];
  const handler = (args: Record<string, unknown>) => {
    const reply = deferred<unknown>();
    batches.push({ ids: args.ids as string[], reply });
    return reply.promise;
  };
  return { batches, handler };
}

const cards = (picker: VueWrapper) => picker.findAll("[data-lq-window-card]");
const withPicture = (picker: VueWrapper) =>
  cards(picker).map((c) => c.find("[data-lq-window-thumbnail]").exists());

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.restoreAllMocks();
});

describe("thumbnails", () => {
  it("are asked for in batches of 6, each once the one before has answered", async () => {
    const held = heldThumbnails();
    const picker = mountPicker({
      get_open_windows: () => windowsOf(14),
      get_window_thumbnails: held.handler,
    });
    await flushPromises();
    // The list is there before any thumbnail.
    expect(cards(picker)).toHaveLength(14);
    expect(held.batches.map((b) => b.ids.length)).toEqual([6]);
    held.batches[0]!.reply.resolve(answer(held.batches[0]!.ids));
    await flushPromises();
    expect(held.batches.map((b) => b.ids.length)).toEqual([6, 6]);
    held.batches[1]!.reply.resolve(answer(held.batches[1]!.ids));
    await flushPromises();
    expect(held.batches.map((b) => b.ids)).toEqual([
      windowsOf(14)
        .slice(0, 6)
        .map((w) => w.id),
      windowsOf(14)
        .slice(6, 12)
        .map((w) => w.id),
      windowsOf(14)
        .slice(12)
        .map((w) => w.id),
    ]);
    held.batches[2]!.reply.resolve(answer(held.batches[2]!.ids));
    await flushPromises();
    expect(withPicture(picker).every(Boolean)).toBe(true);
  });

  it("a failed batch keeps its spinners, the next goes on, and its windows still capture", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const picker = mountPicker({
      get_open_windows: () => windowsOf(14),
      get_window_thumbnails: (args) => {
        const ids = args.ids as string[];
        if (ids[0] === "0x7") throw "window gone";
        // An answer may leave a window out; that card waits too.
        return answer(ids.filter((id) => id !== "0x2"));
      },
    });
    await flushPromises();
    const expected = windowsOf(14).map((_, i) => i !== 1 && (i < 6 || i >= 12));
    expect(withPicture(picker)).toEqual(expected);
    expect(cards(picker).map((c) => c.find("[data-lq-window-spinner]").exists())).toEqual(
      expected.map((shown) => !shown),
    );
    expect(warn).toHaveBeenCalledWith("Failed to load batch thumbnails:", "window gone");
    await cards(picker)[7]!.trigger("click");
    expect(picker.emitted("confirm")).toEqual([[{ ...windowsOf(14)[7] }]]);
  });

  it("are revoked when the picker closes, and a late answer makes none", async () => {
    const created: string[] = [];
    const create = URL.createObjectURL.bind(URL);
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      const url = create(blob);
      created.push(url);
      return url;
    });
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const held = heldThumbnails();
    const picker = mountPicker({
      get_open_windows: () => windowsOf(8),
      get_window_thumbnails: held.handler,
    });
    await flushPromises();
    held.batches[0]!.reply.resolve(answer(held.batches[0]!.ids));
    await flushPromises();
    expect(created).toHaveLength(6);
    picker.unmount();
    wrapper = undefined;
    expect(revoke.mock.calls.map(([url]) => url).sort()).toEqual([...created].sort());
    held.batches[1]!.reply.resolve(answer(held.batches[1]!.ids));
    await flushPromises();
    expect(created).toHaveLength(6);
  });
});

describe("window list", () => {
  it("shows the search, then a failure with Retry, which loads again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const list = deferred<WindowInfo[]>();
    let calls = 0;
    const picker = mountPicker({
      get_open_windows: () => {
        calls += 1;
        if (calls === 1) throw "no X connection";
        return list.promise;
      },
      get_window_thumbnails: (args) => answer(args.ids as string[]),
    });
    expect(picker.text()).toContain("Searching for open windows...");
    await flushPromises();
    expect(picker.get("[data-lq-window-selector-error]").text()).toContain(
      "Failed to load windows: no X connection",
    );
    expect(error).toHaveBeenCalledWith("Failed to load windows:", "no X connection");
    await picker.get("[data-lq-window-selector-retry]").trigger("click");
    expect(picker.find("[data-lq-window-selector-searching]").exists()).toBe(true);
    list.resolve(windowsOf(2));
    await flushPromises();
    expect(cards(picker).map((c) => c.text())).toEqual(["appUntitled Window", "appWindow 2"]);
  });

  it("says so when no window is open", async () => {
    const picker = mountPicker({ get_open_windows: () => [] });
    await flushPromises();
    expect(picker.text()).toContain("No suitable windows found.");
    expect(bridge.calls.some((c) => c.cmd === "get_window_thumbnails")).toBe(false);
  });

  it.each<[string, (picker: VueWrapper) => Promise<unknown>, number]>([
    [
      "Escape",
      async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })),
      1,
    ],
    ["the close button", (p) => p.get("[data-lq-window-selector-close]").trigger("click"), 1],
    ["a click beside the dialog", (p) => p.get("[data-lq-window-selector]").trigger("click"), 1],
    ["a click inside the dialog", (p) => p.get("[role='dialog'] header").trigger("click"), 0],
  ])("%s cancels: %i", async (_, act, cancels) => {
    const picker = mountPicker({
      get_open_windows: () => windowsOf(1),
      get_window_thumbnails: () => ({}),
    });
    await flushPromises();
    await act(picker);
    expect(picker.emitted("cancel")?.length ?? 0).toBe(cancels);
  });
});
