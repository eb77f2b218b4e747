import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { nextTick } from "vue";
import { i18n } from "../../i18n";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { deferred } from "../../testing/deferred";
import { openEditor, play, type Editor } from "../testing/editorFixture";
import { newCard } from "../model/cardRecords";
import CardAudio from "./CardAudio.vue";
import CardLayer from "./CardLayer.vue";
import CardProperties from "./CardProperties.vue";

const probe = vi.hoisted(() => ({
  probeBackgroundVideo: vi.fn<(path: string) => Promise<{ duration: number; hasAudio: boolean }>>(),
}));
vi.mock("./probeVideo", () => probe);

let bridge: FakeBridge;
let wrapper: VueWrapper | undefined;
let editor: Editor;
/** What the file dialog answers next: a path, or null for a cancelled choice. */
let chosen: (string | null)[];
let played: HTMLMediaElement[];

beforeEach(() => {
  chosen = [];
  played = [];
  bridge = installBridge("main", { "plugin:dialog|open": () => chosen.shift() ?? null });
  editor = openEditor([
    play(0, 4),
    { kind: "card", cardId: "c1", duration: 3 },
    play(4, 10),
  ]).editor;
  editor.cards = [newCard({ id: "c1", title: "Hi" })];
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (
    this: HTMLMediaElement,
  ) {
    played.push(this);
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge.remove();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const mountView = (view: typeof CardAudio) => {
  wrapper = mount(view, { global: { plugins: [i18n] }, attachTo: document.body });
  return wrapper;
};
const dialogFilters = () =>
  bridge.calls
    .filter((c) => c.cmd === "plugin:dialog|open")
    .map((c) => (c.args.options as { filters: { name: string }[] }).filters.map((f) => f.name));

describe("CardAudio", () => {
  it("plays the card mix by its version, from the playhead, and follows the editor", async () => {
    const audio = mountView(CardAudio).get("audio").element as HTMLAudioElement;
    expect(audio.getAttribute("src")).toBeNull();
    editor.cardMixPath = "/v/a_card_mix.wav";
    editor.cardMixVersion = 1;
    await nextTick();
    const url = `http://127.0.0.1:1/media/${encodeURIComponent("/v/a_card_mix.wav")}`;
    expect(audio.src).toBe(`${url}?v=1`);
    expect(played).toEqual([]);

    editor.currentTime = 4.5;
    editor.isPlaying = true;
    await nextTick();
    expect([played.length, audio.currentTime]).toEqual([1, 4.5]);
    // A new render of the same file while playing: reloaded, started where the playhead is.
    editor.cardMixVersion = 2;
    await nextTick();
    expect([audio.src, played.length]).toEqual([`${url}?v=2`, 2]);

    audio.currentTime = 5;
    editor.currentTime = 5.2;
    await nextTick();
    expect(audio.currentTime).toBe(5);
    editor.currentTime = 6;
    await nextTick();
    expect(audio.currentTime).toBe(6);

    editor.cardMixPath = null;
    await nextTick();
    expect(audio.getAttribute("src")).toBeNull();
  });
});

describe("CardLayer", () => {
  it("shows its canvas only while the playhead is on a card", async () => {
    const layer = mountView(CardLayer);
    const canvas = layer.get("[data-lq-card-layer]");
    expect(canvas.isVisible()).toBe(false);
    editor.currentTime = 5;
    await nextTick();
    expect(canvas.isVisible()).toBe(true);
    editor.currentTime = 7.5;
    await nextTick();
    expect(canvas.isVisible()).toBe(false);
  });
});

describe("CardProperties", () => {
  const panel = () => document.body.querySelector<HTMLElement>("[data-lq-card-properties]");
  // The panel floats inside the preview, from its corner: a preview at (100, 48) to (1000, 648).
  beforeEach(() => {
    const preview = document.createElement("div");
    preview.setAttribute("data-lq-video-preview", "");
    vi.spyOn(preview, "getBoundingClientRect").mockReturnValue(new DOMRect(100, 48, 900, 600));
    document.body.append(preview);
  });
  const click = async (selector: string) => {
    panel()!.querySelector<HTMLElement>(selector)!.click();
    await flushPromises();
  };
  const card = () => editor.cardById("c1")!;

  it("shows while a card is selected and closes with its ×", async () => {
    mountView(CardProperties);
    expect(panel()).toBeNull();
    editor.selectCard("c1");
    await nextTick();
    expect(panel()!.style.top).toBe("64px");
    expect(panel()!.querySelector<HTMLInputElement>("[data-lq-card-title]")!.value).toBe("Hi");
    await click("[data-lq-card-properties] [data-lq-panel-close]");
    expect([editor.selectedCardId, panel()]).toEqual([null, null]);
  });

  it("is dragged by its title bar from where it was pressed, and keeps its presses to itself", async () => {
    mountView(CardProperties);
    editor.selectCard("c1");
    await nextTick();
    const heard = vi.fn();
    document.body.addEventListener("mousedown", heard);
    const bar = panel()!.firstElementChild as HTMLElement;
    vi.spyOn(panel()!, "getBoundingClientRect").mockReturnValue(new DOMRect(700, 64, 236, 500));
    bar.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: 750, clientY: 70 }));
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 700, clientY: 100 }));
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 650, clientY: 130 }));
    window.dispatchEvent(new MouseEvent("mouseup"));
    window.dispatchEvent(new MouseEvent("mousemove", { clientX: 0, clientY: 0 }));
    await nextTick();
    expect([panel()!.style.left, panel()!.style.top, panel()!.style.right]).toEqual([
      "600px",
      "124px",
      "",
    ]);
    expect(heard).not.toHaveBeenCalled();
  });

  it("asks for an image before switching to it, and stays a colour card when the choice is cancelled", async () => {
    mountView(CardProperties);
    editor.selectCard("c1");
    await nextTick();
    chosen = [null];
    await click('[data-lq-card-bg="image"]');
    expect([card().bgType, dialogFilters()]).toEqual(["color", [["Image"]]]);
    chosen = ["/m/pic.webp"];
    await click('[data-lq-card-bg="image"]');
    expect([card().bgType, card().bgImagePath]).toEqual(["image", "/m/pic.webp"]);
    expect(panel()!.querySelector('[data-lq-card-pick="image"]')!.textContent!.trim()).toBe(
      "pic.webp",
    );
    // With the file kept, the kind switches back and forth without asking again.
    await click('[data-lq-card-bg="gradient"]');
    await click('[data-lq-card-bg="image"]');
    expect([card().bgType, dialogFilters().length]).toEqual(["image", 2]);
    panel()!.querySelector<HTMLElement>('[data-lq-card-remove="image"]')!.click();
    await flushPromises();
    expect([card().bgType, card().bgImagePath]).toEqual(["color", undefined]);
  });

  it("probes a chosen background video, and only the latest choice lands", async () => {
    mountView(CardProperties);
    editor.selectCard("c1");
    await nextTick();
    const slow = deferred<{ duration: number; hasAudio: boolean }>();
    probe.probeBackgroundVideo.mockReturnValueOnce(slow.promise);
    probe.probeBackgroundVideo.mockResolvedValueOnce({ duration: 10, hasAudio: true });
    chosen = ["/m/old.mp4"];
    await click('[data-lq-card-bg="video"]');
    chosen = ["D:\\clips\\new.mov"];
    await click('[data-lq-card-bg="video"]');
    slow.resolve({ duration: 99, hasAudio: false });
    await flushPromises();
    expect(card()).toMatchObject({
      bgType: "video",
      bgVideoPath: "D:\\clips\\new.mov",
      bgVideoDuration: 10,
      bgVideoHasAudio: true,
      bgVideoInPoint: 0,
    });
    expect(dialogFilters()).toEqual([["Video"], ["Video"]]);
    expect(panel()!.textContent).toContain("new.mov");
    expect(panel()!.textContent).toContain("Start point: 0.0s");
    expect(panel()!.textContent).toContain("Video volume: 0");
  });

  it("writes its sliders through the store: size as a percentage, the duration to the card's segment", async () => {
    mountView(CardProperties);
    editor.selectCard("c1");
    await nextTick();
    const sliders = [...panel()!.querySelectorAll<HTMLInputElement>('input[type="range"]')];
    const [size, duration] = [sliders[0]!, sliders[1]!];
    expect([size.value, duration.value]).toEqual(["12", "3"]);
    size.value = "20";
    size.dispatchEvent(new Event("input"));
    duration.value = "5";
    duration.dispatchEvent(new Event("input"));
    await nextTick();
    expect(card().titleSize).toBe(0.2);
    expect(editor.editList[1]).toEqual({ kind: "card", cardId: "c1", duration: 5 });
    expect(editor.duration).toBe(15);
    await click("[data-lq-card-delete]");
    expect([editor.cards, editor.selectedCardId, editor.duration]).toEqual([[], null, 10]);
  });
});
