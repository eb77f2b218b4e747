import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { ref } from "vue";
import { i18n } from "../i18n";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { openEditor, play } from "../video-editor/testing/editorFixture";
import type { ExportProgress } from "./exportState";

const engine = vi.hoisted(() => ({
  exportVideo: vi.fn(() => Promise.resolve()),
  cancelExport: vi.fn(),
}));
const isExporting = ref(false);
const exportProgress = ref<ExportProgress>({ phase: "overlay", progress: 0, message: "" });
vi.mock("./useVideoExport", () => ({
  useVideoExport: () => ({ isExporting, exportProgress, ...engine }),
}));

const { default: ExportDialog } = await import("./ExportDialog.vue");

let bridge: FakeBridge;
let wrapper: VueWrapper;
let answer: string | null;

beforeEach(() => {
  answer = "/v/clip";
  isExporting.value = false;
  exportProgress.value = { phase: "overlay", progress: 0, message: "" };
  engine.exportVideo.mockClear();
  engine.cancelExport.mockClear();
  bridge = installBridge("main", { "plugin:dialog|save": () => answer });
  const { editor } = openEditor([play(0, 2), play(2, 6, { speed: 2 }), play(6, 10)]);
  editor.session = { ...editor.session!, videoPath: "/v/a.mp4" };
  wrapper = mount(ExportDialog, { global: { plugins: [i18n] }, attachTo: document.body });
});
afterEach(() => {
  wrapper.unmount();
  bridge.remove();
  document.body.innerHTML = "";
});

const pick = async (selector: string, value: string) => {
  await wrapper.find(selector).setValue(value);
};
const exportedWith = async () => {
  await wrapper.find("[data-lq-export-start]").trigger("click");
  await flushPromises();
  return (engine.exportVideo.mock.calls.at(-1) as unknown[] | undefined)?.[0];
};

describe("the export dialog", () => {
  it("reads the edit's length and the file's, for a GIF too", async () => {
    expect(wrapper.find("[data-lq-export-length]").text()).toBe("0:10 → 0:08");
    await pick("[data-lq-export-format]", "gif");
    expect(wrapper.find("[data-lq-export-length]").text()).toBe("0:10 → 0:08");
    expect(wrapper.find("[data-lq-export-codec]").exists()).toBe(false);
  });

  it.each([
    [["webm", "mp4"], null, "avc"],
    [["webm"], "vp8", "vp8"],
    [["webm"], null, "vp9"],
  ] as [string[], string | null, string][])(
    "formats %j then codec %s export with %s",
    async (formats, codec, expected) => {
      for (const format of formats) await pick("[data-lq-export-format]", format);
      if (codec) await pick("[data-lq-export-codec]", codec);
      expect(await exportedWith()).toMatchObject({ videoCodec: expected });
    },
  );

  it("VP8, then GIF, then WebM starts WebM at VP9 again", async () => {
    await pick("[data-lq-export-format]", "webm");
    await pick("[data-lq-export-codec]", "vp8");
    await pick("[data-lq-export-format]", "gif");
    await pick("[data-lq-export-format]", "webm");
    expect((wrapper.find("[data-lq-export-codec]").element as HTMLSelectElement).value).toBe("vp9");
  });

  it("exports the defaults to the chosen path with the format's extension added", async () => {
    expect(await exportedWith()).toEqual({
      outputPath: "/v/clip.mp4",
      outputFormat: "mp4",
      videoCodec: "avc",
      quality: "QUALITY_HIGH",
      hardwareAcceleration: "prefer-hardware",
      gifFps: 15,
      gifWidth: 640,
    });
    const save = bridge.calls.find((c) => c.cmd === "plugin:dialog|save")!;
    expect(save.args.options).toEqual({
      defaultPath: "exported_video.mp4",
      filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
    });
  });

  it("a GIF passes its rate and width, and its path keeps an extension in capitals", async () => {
    answer = "/v/Clip.GIF";
    await pick("[data-lq-export-format]", "gif");
    await pick("[data-lq-export-gif-fps]", "24");
    await pick("[data-lq-export-gif-width]", "320");
    expect(await exportedWith()).toMatchObject({
      outputPath: "/v/Clip.GIF",
      outputFormat: "gif",
      gifFps: 24,
      gifWidth: 320,
    });
  });

  it("a cancelled save dialog starts nothing", async () => {
    answer = null;
    expect(await exportedWith()).toBeUndefined();
  });

  it("cannot be closed while an export runs, by its buttons or the veil", async () => {
    isExporting.value = true;
    await flushPromises();
    await wrapper.find("[data-lq-export-dialog]").trigger("click");
    await wrapper.find("[data-lq-export-close]").trigger("click");
    expect(wrapper.emitted("close")).toBeUndefined();
    expect(wrapper.find("[data-lq-export-start]").attributes("disabled")).toBeDefined();
    isExporting.value = false;
    await flushPromises();
    await wrapper.find("[data-lq-export-dialog]").trigger("click");
    expect(wrapper.emitted("close")).toHaveLength(1);
  });

  it.each([
    ["overlay", "Rendering overlays...", true],
    ["mixing", "Mixing audio…", false],
    ["compositing", "Making the GIF…", false],
  ] as const)("while %s it reads %s; cancel offered: %s", async (phase, label, offered) => {
    isExporting.value = true;
    exportProgress.value = { phase, progress: 41.6, message: "" };
    await flushPromises();
    expect(wrapper.find("[data-lq-export-phase]").text()).toBe(label);
    expect(wrapper.find("[data-lq-export-percent]").text()).toBe("42%");
    const cancel = wrapper.find("[data-lq-export-cancel]");
    expect(cancel.attributes("disabled") === undefined).toBe(offered);
    await cancel.trigger("click");
    expect(engine.cancelExport).toHaveBeenCalledTimes(offered ? 1 : 0);
  });
});
