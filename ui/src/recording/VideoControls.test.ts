import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { SHOW_DELAY_MS, tooltip } from "../ui/tooltip";
import { useVideoEditorStore } from "../video-editor/videoEditor";
import { i18n } from "../i18n";
import type { AudioInputDevice, CameraInfo } from "../shell/commands";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useVideoStore } from "./video";
import VideoControls from "./VideoControls.vue";

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;
// An element found in the mounted bar.
type Found = ReturnType<VueWrapper["get"]>;

const LONG_MIC = "Built-in Microphone Array With A Rather Long Name";
const MICS: AudioInputDevice[] = [
  { name: "USB Mic", is_default: false, description: "USB Mic" },
  { name: LONG_MIC, is_default: true, description: LONG_MIC },
];
// As PulseAudio lists them: an internal name to ask for, a description to show.
const PULSE_MICS: AudioInputDevice[] = [
  { name: "lq_mic", is_default: true, description: "Remapped Monitor of Null Output" },
  {
    name: "alsa_input.pci-0000_00_1f.3.analog-stereo",
    is_default: false,
    description: "Built-in Audio",
  },
];
const CAMERAS: CameraInfo[] = [
  { name: "Front Camera", index: 0 },
  { name: "Capture Card", index: 1 },
];
const CODECS = [
  { id: "libx264", name: "CPU (libx264)" },
  { id: "h264_nvenc", name: "NVIDIA NVENC" },
];

beforeEach(() => {
  localStorage.clear();
  bridge = installBridge("main");
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.useRealTimers();
});

function mountControls() {
  const pinia = createPinia();
  setActivePinia(pinia);
  const video = useVideoStore();
  const editor = useVideoEditorStore();
  // The views only read and call the store; its commands are not what is tested here.
  for (const name of [
    "loadAudioDevices",
    "loadWebcams",
    "toggleMic",
    "toggleSys",
    "setMicDevice",
  ] as const) {
    vi.spyOn(video, name).mockResolvedValue(undefined);
  }
  wrapper = mount(VideoControls, {
    attachTo: document.body,
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
  return { video, editor, bar: wrapper };
}

const control = (bar: VueWrapper, name: string) => bar.get(`[data-lq-video-control='${name}']`);
const menu = () => document.querySelector<HTMLElement>("[data-lq-menu]");
const option = (value: string | number) =>
  menu()?.querySelector<HTMLButtonElement>(`[data-lq-option='${value}']`) ?? null;

async function openMenu(button: Found) {
  await button.trigger("click");
  await flushPromises();
  const opened = menu();
  if (!opened) throw new Error("no menu opened");
  return opened;
}

async function click(el: Element | null) {
  if (!el) throw new Error("nothing to click");
  (el as HTMLElement).click();
  await flushPromises();
}

/** The text the shared tooltip shows after hovering `el`. */
function tipOf(el: Found | Element): string {
  const target = el instanceof Element ? el : el.element;
  vi.useFakeTimers();
  target.dispatchEvent(new Event("pointerenter"));
  vi.advanceTimersByTime(SHOW_DELAY_MS);
  const text = document.querySelector(".lq-tooltip.lq-show")?.textContent ?? "";
  target.dispatchEvent(new Event("pointerleave"));
  vi.useRealTimers();
  return text;
}

describe("encoder", () => {
  it.each<[string, string]>([
    ["h264_nvenc", "NVENC"],
    ["hevc_nvenc", "NVENC"],
    ["h264_amf", "AMF"],
    ["h264_qsv", "QSV"],
    ["libx264", "CPU"],
    ["h264_vaapi", "CPU"],
  ])("%s is labelled %s, whatever the list offers", async (codec, label) => {
    const { video, bar } = mountControls();
    video.availableCodecs = [{ id: "libx264", name: "CPU (libx264)" }];
    video.selectedCodec = codec;
    await flushPromises();
    expect(control(bar, "encoder").text()).toBe(label);
  });

  it.each<[string, string]>([
    ["h264_nvenc", "Encoder: NVIDIA NVENC"],
    ["h264_qsv", "Encoder: Unknown"],
  ])("with %s chosen the tooltip reads %j", async (codec, tip) => {
    const { video, bar } = mountControls();
    video.availableCodecs = CODECS;
    video.selectedCodec = codec;
    await flushPromises();
    expect(tipOf(control(bar, "encoder"))).toBe(tip);
  });

  it("lists the encoders under a title, the chosen one marked, and a row chooses", async () => {
    const { video, bar } = mountControls();
    video.availableCodecs = CODECS;
    await flushPromises();
    const opened = await openMenu(control(bar, "encoder"));
    expect(opened.textContent).toContain("Video Encoder");
    expect(option("libx264")?.getAttribute("aria-checked")).toBe("true");
    expect(option("libx264")?.querySelector("[data-lq-option-dot]")?.classList).toContain(
      "bg-blue-500",
    );
    await click(option("h264_nvenc"));
    expect(video.selectedCodec).toBe("h264_nvenc");
    expect(menu()).toBeNull();
  });
});

describe("frame rate", () => {
  it("offers 30, 60 and 120 FPS and a row sets the rate", async () => {
    const { video, bar } = mountControls();
    expect(control(bar, "fps").text()).toBe("30");
    const opened = await openMenu(control(bar, "fps"));
    const rows = [...opened.querySelectorAll("[data-lq-option]")];
    expect(rows.map((r) => r.textContent?.trim())).toEqual(["30 FPS", "60 FPS", "120 FPS"]);
    expect(rows.map((r) => r.getAttribute("aria-checked"))).toEqual(["true", "false", "false"]);
    await click(option(60));
    expect(video.selectedFps).toBe(60);
    expect(control(bar, "fps").text()).toBe("60");
  });

  it.each(["fps", "encoder"])("the %s button is locked while recording", async (name) => {
    const { video, bar } = mountControls();
    const opened = await openMenu(control(bar, name));
    expect(opened).not.toBeNull();
    video.isRecording = true;
    await flushPromises();
    expect(menu()).toBeNull();
    expect(control(bar, name).classes()).toContain("lq-bar-locked");
    await control(bar, name).trigger("click");
    await flushPromises();
    expect(menu()).toBeNull();
  });
});

describe("dropdowns", () => {
  it("open below the button, aligned to its right end", async () => {
    const { bar } = mountControls();
    const button = control(bar, "fps");
    const wrap = button.element.parentElement!;
    vi.spyOn(wrap, "getBoundingClientRect").mockReturnValue(
      DOMRect.fromRect({ x: 300, y: 10, width: 50, height: 30 }),
    );
    const opened = await openMenu(button);
    expect(opened.style.top).toBe(`${40 + 6}px`);
    expect(opened.style.right).toBe(`${window.innerWidth - 350}px`);
  });

  it("close on Escape and on a press outside, not on a press inside", async () => {
    const { bar } = mountControls();
    await openMenu(control(bar, "fps"));
    menu()!.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await flushPromises();
    expect(menu()).not.toBeNull();
    document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await flushPromises();
    expect(menu()).toBeNull();

    await openMenu(control(bar, "fps"));
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await flushPromises();
    expect(menu()).toBeNull();
  });

  it("a press on another control of the bar closes the open one", async () => {
    const { bar } = mountControls();
    await openMenu(control(bar, "fps"));
    control(bar, "system").element.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await flushPromises();
    expect(menu()).toBeNull();
  });

  it("keeps mouse-downs from reaching the bar around it", () => {
    const { bar } = mountControls();
    const outer = vi.fn();
    bar.element.parentElement!.addEventListener("mousedown", outer);
    control(bar, "system").element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(outer).not.toHaveBeenCalled();
  });
});

describe("microphone", () => {
  it("reloads the devices, without restarting the preview, when focus enters", async () => {
    const { video, bar } = mountControls();
    await control(bar, "mic").trigger("focusin");
    expect(video.loadAudioDevices).toHaveBeenCalledWith({ restartPreview: false });
    expect(video.loadWebcams).not.toHaveBeenCalled();
  });

  it.each<[string, AudioInputDevice[], boolean, string | undefined, string, string]>([
    ["on with a device chosen", MICS, true, "USB Mic", "lucide-mic", "USB Mic"],
    ["on, nothing chosen", MICS, true, undefined, "lucide-mic", "Microphone"],
    ["off", MICS, false, "USB Mic", "lucide-mic-off", "USB Mic"],
    ["without devices", [], true, "USB Mic", "lucide-mic-off", "No microphones found"],
  ])("%s: icon and tooltip", async (_, devices, enabled, selected, icon, tip) => {
    const { video, bar } = mountControls();
    video.audioDevices = devices;
    video.enableMic = enabled;
    video.selectedMic = selected;
    await flushPromises();
    const button = control(bar, "mic");
    expect(button.find("svg").classes()).toContain(icon);
    expect(button.find("svg").classes().includes("opacity-50")).toBe(devices.length === 0);
    expect(button.classes()).toContain(video.micOn ? "text-white" : "text-neutral-500");
    expect(tipOf(button)).toBe(tip);
    expect(button.find("[data-lq-mic-meter]").exists()).toBe(video.micOn);
  });

  it.each<[number, string]>([
    [0, "0%"],
    [0.1, "30%"],
    [1 / 3, "100%"],
    [0.9, "100%"],
  ])("level %s fills the meter to %s", async (level, height) => {
    const { video, bar } = mountControls();
    video.audioDevices = MICS;
    video.micLevel = level;
    await flushPromises();
    const fill = bar.get("[data-lq-mic-meter] > span").element as HTMLElement;
    expect(fill.style.height).toBe(height);
  });

  it("lists the devices: the chosen one marked, a row picks it, the switch toggles", async () => {
    const { video, bar } = mountControls();
    video.audioDevices = MICS;
    video.selectedMic = "USB Mic";
    await flushPromises();
    const opened = await openMenu(control(bar, "mic"));
    expect(opened.textContent).toContain("Select Device");
    expect(option("USB Mic")?.querySelector("[data-lq-option-dot]")?.classList).toContain(
      "bg-green-500",
    );
    const long = option(LONG_MIC)!;
    // Cut short in the row, whole in its tooltip.
    expect(long.querySelector("span")?.className).toContain("max-w-[180px]");
    expect(long.querySelector("span")?.className).toContain("truncate");
    expect(tipOf(long)).toBe(LONG_MIC);

    const toggle = opened.querySelector<HTMLButtonElement>("[data-lq-toggle='mic']")!;
    expect(toggle.textContent).toContain("Enable Microphone");
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    await click(toggle);
    expect(video.toggleMic).toHaveBeenCalledWith(false);

    await click(long);
    expect(video.setMicDevice).toHaveBeenCalledWith(LONG_MIC);
  });

  it("shows each device's description and chooses it by its name", async () => {
    const { video, bar } = mountControls();
    video.audioDevices = PULSE_MICS;
    video.selectedMic = "alsa_input.pci-0000_00_1f.3.analog-stereo";
    await flushPromises();
    expect(tipOf(control(bar, "mic"))).toBe("Built-in Audio");
    const opened = await openMenu(control(bar, "mic"));
    const rows = [...opened.querySelectorAll<HTMLElement>("[data-lq-option]")];
    expect(rows.map((r) => [r.dataset.lqOption, r.textContent?.trim(), tipOf(r)])).toEqual([
      ["lq_mic", "Remapped Monitor of Null Output", "Remapped Monitor of Null Output"],
      ["alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio", "Built-in Audio"],
    ]);
    expect(opened.textContent).not.toContain("alsa_input");
    await click(rows[0]!);
    expect(video.setMicDevice).toHaveBeenCalledWith("lq_mic");
  });

  it("without devices the switch is off and dead, and one row says so", async () => {
    const { video, bar } = mountControls();
    const opened = await openMenu(control(bar, "mic"));
    const toggle = opened.querySelector<HTMLButtonElement>("[data-lq-toggle='mic']")!;
    expect(toggle.disabled).toBe(true);
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    await click(toggle);
    expect(video.toggleMic).not.toHaveBeenCalled();
    const rows = [...opened.querySelectorAll<HTMLButtonElement>("[role='menuitemradio']")];
    expect(rows.map((r) => [r.textContent?.trim(), r.disabled])).toEqual([
      ["No microphones found", true],
    ]);
  });

  it("stays usable while recording", async () => {
    const { video, bar } = mountControls();
    video.audioDevices = MICS;
    video.isRecording = true;
    await flushPromises();
    const opened = await openMenu(control(bar, "mic"));
    await click(opened.querySelector("[data-lq-toggle='mic']"));
    expect(video.toggleMic).toHaveBeenCalledWith(false);
  });
});

describe("webcam", () => {
  it("reloads the cameras when focus enters", async () => {
    const { video, bar } = mountControls();
    await control(bar, "webcam").trigger("focusin");
    expect(video.loadWebcams).toHaveBeenCalledOnce();
    expect(video.loadAudioDevices).not.toHaveBeenCalled();
  });

  it.each<[string, CameraInfo[], boolean, string | undefined, string]>([
    ["on with a camera chosen", CAMERAS, true, "Capture Card", "Capture Card"],
    ["on, nothing chosen", CAMERAS, true, undefined, "Webcam"],
    ["off", CAMERAS, false, "Capture Card", "Webcam"],
    ["without cameras", [], true, "Capture Card", "No webcams found"],
  ])("%s: tooltip", async (_, cameras, enabled, selected, tip) => {
    const { video, bar } = mountControls();
    video.webcamDevices = cameras;
    video.enableWebcam = enabled;
    video.selectedWebcam = selected;
    await flushPromises();
    const button = control(bar, "webcam");
    expect(tipOf(button)).toBe(tip);
    const on = enabled && cameras.length > 0;
    expect(button.classes()).toContain(on ? "text-white" : "text-neutral-500");
    expect(button.find("svg").classes().includes("opacity-50")).toBe(cameras.length === 0);
  });

  it("a row picks the camera and the switch flips the webcam", async () => {
    const { video, bar } = mountControls();
    video.webcamDevices = CAMERAS;
    await flushPromises();
    const opened = await openMenu(control(bar, "webcam"));
    const toggle = opened.querySelector<HTMLButtonElement>("[data-lq-toggle='webcam']")!;
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    await click(toggle);
    expect(video.enableWebcam).toBe(true);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    await click(option("Capture Card"));
    expect(video.selectedWebcam).toBe("Capture Card");
  });

  it("without cameras the switch does nothing and one row says so", async () => {
    const { video, bar } = mountControls();
    const opened = await openMenu(control(bar, "webcam"));
    await click(opened.querySelector("[data-lq-toggle='webcam']"));
    expect(video.enableWebcam).toBe(false);
    const rows = [...opened.querySelectorAll<HTMLButtonElement>("[role='menuitemradio']")];
    expect(rows.map((r) => [r.textContent?.trim(), r.disabled])).toEqual([
      ["No webcams found", true],
    ]);
  });
});

describe("system audio and cursor", () => {
  it.each<[boolean, string, string]>([
    [true, "lucide-volume-2", "System Audio On"],
    [false, "lucide-volume-x", "System Audio Off"],
  ])("system audio %s shows %s and %j, a click asks for the opposite", async (on, icon, tip) => {
    const { video, bar } = mountControls();
    video.enableSys = on;
    await flushPromises();
    const button = control(bar, "system");
    expect(button.find("svg").classes()).toContain(icon);
    expect(tipOf(button)).toBe(tip);
    await button.trigger("click");
    expect(video.toggleSys).toHaveBeenCalledWith(!on);
  });

  it("the cursor button flips the option, off at first, and strikes the icon through while off", async () => {
    const { video, bar } = mountControls();
    const button = control(bar, "cursor");
    expect(video.captureCursor).toBe(false);
    expect(tipOf(button)).toBe("Cursor Hidden");
    expect(button.find("[data-lq-cursor-strike]").exists()).toBe(true);
    expect(button.classes()).toContain("text-neutral-500");
    await button.trigger("click");
    expect(video.captureCursor).toBe(true);
    expect(tipOf(button)).toBe("Cursor Visible");
    expect(button.find("[data-lq-cursor-strike]").exists()).toBe(false);
  });

  it("the cursor button is gone while a recording is open in the editor", async () => {
    const { editor, bar } = mountControls();
    editor.session = {
      videoPath: "/videos/rec.mp4",
      audioSystemPath: "",
      audioMicPath: "",
      trackingPath: "",
      webcamPath: "",
      fps: 30,
    };
    await flushPromises();
    expect(bar.find("[data-lq-video-control='cursor']").exists()).toBe(false);
    editor.session = null;
    await flushPromises();
    expect(bar.find("[data-lq-video-control='cursor']").exists()).toBe(true);
  });
});
