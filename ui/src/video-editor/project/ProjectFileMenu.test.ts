import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { i18n } from "../../i18n";
import { tooltip } from "../../ui/tooltip";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { useVideoEditorStore } from "../videoEditor";
import ProjectFileMenu from "./ProjectFileMenu.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "info").mockImplementation(() => {});
  bridge = installBridge("main", {
    "plugin:fs|exists": () => true,
    get_video_info: () => ({ duration: 5, width: 640, height: 360, fps: 30 }),
    get_video_thumbnails: () => [],
    read_tracking_data: () => ({ events: [] }),
    "plugin:dialog|save": () => null,
    "plugin:dialog|open": () => null,
  });
});
afterEach(() => {
  wrapper?.unmount();
  bridge.remove();
  vi.restoreAllMocks();
});

async function mountMenu(withSession: boolean) {
  const pinia = createPinia();
  setActivePinia(pinia);
  if (withSession) await useVideoEditorStore().loadSession({ videoPath: "/v/a.mp4", fps: 30 });
  wrapper = mount(ProjectFileMenu, {
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
}

const dialogs = () =>
  bridge.calls.filter((c) => c.cmd.startsWith("plugin:dialog|")).map((c) => c.cmd);

describe("the File menu's shortcuts", () => {
  it.each<[string, KeyboardEventInit, boolean, string[]]>([
    ["Ctrl+S", { key: "s", ctrlKey: true }, true, ["plugin:dialog|save"]],
    ["Ctrl+Shift+S", { key: "S", ctrlKey: true, shiftKey: true }, true, ["plugin:dialog|save"]],
    ["Meta+S", { key: "s", metaKey: true }, true, ["plugin:dialog|save"]],
    ["Ctrl+S without a video", { key: "s", ctrlKey: true }, false, []],
    ["Ctrl+Alt+S", { key: "s", ctrlKey: true, altKey: true }, true, []],
    ["S alone", { key: "s" }, true, []],
    ["Ctrl+O", { key: "o", ctrlKey: true }, false, ["plugin:dialog|open"]],
    ["Ctrl+Shift+O", { key: "O", ctrlKey: true, shiftKey: true }, true, []],
  ])("%s", async (_, init, withSession, opened) => {
    await mountMenu(withSession);
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    window.dispatchEvent(event);
    await flushPromises();
    expect(dialogs()).toEqual(opened);
    expect(event.defaultPrevented).toBe(opened.length > 0);
  });

  it("stops listening once unmounted", async () => {
    await mountMenu(true);
    wrapper!.unmount();
    wrapper = undefined;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true }));
    await flushPromises();
    expect(dialogs()).toEqual([]);
  });
});
