import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { tooltip } from "../../ui/tooltip";
import { i18n } from "../../i18n";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import { useEditorStore } from "../store";
import EditorProperties from "./EditorProperties.vue";
import { DEFAULT_BACKGROUND } from "../../drawing/frameStyle";
import {
  DEFAULT_SHADER_PARAMS,
  randomShaderParams,
  type ShaderParams,
} from "../../drawing/shader/params";

let bridge: FakeBridge | undefined;
let wrapper: VueWrapper | undefined;

const IMAGE = "data:image/png;base64,iVBORw0KGgo=";
const PURPLE = "linear-gradient(135deg,#667eea 0%,#764ba2 100%)";

function mountPanel(before?: (editor: ReturnType<typeof useEditorStore>) => void) {
  const pinia = createPinia();
  setActivePinia(pinia);
  bridge = installBridge("main");
  const editor = useEditorStore();
  before?.(editor);
  wrapper = mount(EditorProperties, {
    attachTo: document.body,
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
  return { editor, bar: wrapper };
}

const $ = <T extends Element = HTMLElement>(selector: string) =>
  document.querySelector<T>(selector);
const $$ = <T extends Element = HTMLElement>(selector: string) => [
  ...document.querySelectorAll<T>(selector),
];

async function click(el: Element | null | undefined) {
  if (!el) throw new Error("nothing to click");
  (el as HTMLElement).click();
  await flushPromises();
}

const openPanel = (name: string) => click($(`[data-lq-properties='${name}']`));
const openPanels = () => $$("[data-lq-menu]");

beforeEach(() => localStorage.clear());
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge?.remove();
  bridge = undefined;
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("drop-downs", () => {
  it("shows one panel at a time, and a second click on its button closes it", async () => {
    mountPanel();
    const panels = {
      background: "[data-lq-background-panel]",
      shader: "[data-lq-shader-panel]",
      shadow: "[data-lq-shadow-panel]",
      dimensions: "[data-lq-dimensions-panel]",
    };
    for (const [name, selector] of Object.entries(panels)) {
      // A keyboard press: no pointer-down reaches the document to close the open one.
      await openPanel(name);
      expect(openPanels().length).toBe(1);
      expect($(selector)).not.toBeNull();
      expect($(`[data-lq-properties='${name}']`)!.getAttribute("aria-expanded")).toBe("true");
    }
    await openPanel("dimensions");
    expect(openPanels()).toEqual([]);
  });

  it("lights the shader button in violet while the shader is on", async () => {
    const { editor } = mountPanel();
    const button = () => $("[data-lq-properties='shader']")!;
    expect(button().classList.contains("text-violet-400")).toBe(false);
    editor.shaderEnabled = true;
    await flushPromises();
    expect(button().classList.contains("text-violet-400")).toBe(true);
  });
});

describe("background", () => {
  const swatches = () => $$<HTMLButtonElement>("[data-lq-preset]");
  const chosen = () =>
    swatches()
      .filter((s) => s.getAttribute("aria-pressed") === "true")
      .map((s) => s.getAttribute("aria-label"));

  it("marks a preset chosen on its exact text while the shader is off", async () => {
    const { editor } = mountPanel();
    await openPanel("background");
    expect(swatches().length).toBe(8);
    // The default is the purple preset written with spaces: no swatch is chosen.
    expect(editor.background).toBe(DEFAULT_BACKGROUND);
    expect(chosen()).toEqual([]);

    editor.background = PURPLE;
    await flushPromises();
    expect(chosen()).toEqual([PURPLE]);
    editor.shaderEnabled = true;
    await flushPromises();
    expect(chosen()).toEqual([]);
  });

  it("a preset switches the shader off and drops the custom image", async () => {
    const { editor } = mountPanel((e) => {
      e.shaderEnabled = true;
      e.backgroundImage = IMAGE;
    });
    await openPanel("background");
    await click(swatches().find((s) => s.getAttribute("aria-label") === "transparent"));
    expect([editor.shaderEnabled, editor.background, editor.backgroundImage]).toEqual([
      false,
      "transparent",
      null,
    ]);
    expect(chosen()).toEqual(["transparent"]);
  });

  it("a chosen file becomes the background image, leaving the shader as it was", async () => {
    const { editor } = mountPanel((e) => (e.shaderEnabled = true));
    await openPanel("background");
    const input = $<HTMLInputElement>("[data-lq-background-file]")!;
    expect(input.accept).toBe("image/*");
    const file = new File([new Uint8Array([137, 80, 78, 71])], "bg.png", { type: "image/png" });
    Object.defineProperty(input, "files", { value: [file] });
    input.dispatchEvent(new Event("change"));
    await vi.waitFor(() => expect(editor.backgroundImage).toBe("data:image/png;base64,iVBORw=="));
    expect(editor.shaderEnabled).toBe(true);
  });
});

describe("shader", () => {
  const sections = () => $$("[data-lq-shader-section]");
  const section = (title: string) =>
    sections().find(
      (s) => s.querySelector("[data-lq-section-title]")!.textContent!.trim() === title,
    )!;
  const openTitles = () =>
    sections()
      .filter(
        (s) =>
          s.querySelector("[data-lq-section-header]")!.getAttribute("aria-expanded") === "true",
      )
      .map((s) => s.querySelector("[data-lq-section-title]")!.textContent!.trim());

  it.each([
    { what: "the switch turns it on", control: "[data-lq-shader-switch]", from: false, to: true },
    { what: "the switch turns it off", control: "[data-lq-shader-switch]", from: true, to: false },
    { what: "Randomize turns it on", control: "[data-lq-shader-randomize]", from: false, to: true },
    { what: "Randomize keeps it on", control: "[data-lq-shader-randomize]", from: true, to: true },
    { what: "Reset leaves it off", control: "[data-lq-shader-reset]", from: false, to: false },
    { what: "Reset leaves it on", control: "[data-lq-shader-reset]", from: true, to: true },
  ])("$what and keeps the custom image", async ({ control, from, to }) => {
    const { editor } = mountPanel((e) => {
      e.shaderEnabled = from;
      e.backgroundImage = IMAGE;
    });
    await openPanel("shader");
    await click($(control));
    expect(editor.shaderEnabled).toBe(to);
    expect(editor.backgroundImage).toBe(IMAGE);
    expect($<HTMLInputElement>("[data-lq-shader-switch]")!.checked).toBe(to);
  });

  it("Randomize draws new parameters and Reset brings back a copy of the defaults", async () => {
    const { editor } = mountPanel();
    await openPanel("shader");
    vi.spyOn(Math, "random").mockReturnValue(0.99);
    const drawn = randomShaderParams();
    await click($("[data-lq-shader-randomize]"));
    expect(editor.shaderParams).toEqual(drawn);
    expect(JSON.parse(localStorage.getItem("lumaquill-shader-params")!)).toEqual(drawn);

    await click($("[data-lq-shader-reset]"));
    expect(editor.shaderParams).toEqual(DEFAULT_SHADER_PARAMS);
    editor.shaderParams.blob1.size = 2;
    expect(DEFAULT_SHADER_PARAMS.blob1.size).toBe(1.1);
  });

  it("opens at most one section, Blob 1 first; a check box only switches its layer", async () => {
    const { editor } = mountPanel();
    await openPanel("shader");
    expect(sections().map((s) => s.textContent!.trim())).toEqual(
      ["Blob 1", "Blob 2", "Swirl", "Halftone"].map((title, i) =>
        i === 0 ? expect.stringContaining(title) : title,
      ),
    );
    expect(openTitles()).toEqual(["Blob 1"]);

    await click(section("Swirl").querySelector("[data-lq-section-header]"));
    expect(openTitles()).toEqual(["Swirl"]);
    await click(section("Swirl").querySelector("[data-lq-section-header]"));
    expect(openTitles()).toEqual([]);

    const title = section("Blob 2").querySelector("[data-lq-section-title]")!;
    expect(title.classList.contains("opacity-50")).toBe(false);
    await click(section("Blob 2").querySelector("[data-lq-section-enabled]"));
    expect(editor.shaderParams.blob2.enabled).toBe(false);
    expect(openTitles()).toEqual([]);
    expect(title.classList.contains("opacity-50")).toBe(true);
    // The halftone starts off.
    expect(section("Halftone").querySelector("[data-lq-section-title]")!.classList).toContain(
      "opacity-50",
    );
  });

  it("replaces parameters without blobs by the defaults before anything writes into them", async () => {
    const { editor } = mountPanel((e) => {
      e.shaderParams = { speed: 2, baseColor: "#ffffff" } as unknown as ShaderParams;
    });
    expect(editor.shaderParams).toEqual(DEFAULT_SHADER_PARAMS);
    await openPanel("shader");
    expect(section("Blob 1").textContent).toContain("Size: 1.1");
  });
});

describe("sliders", () => {
  // Where a slider lives, the value it is moved to, what it writes and how it is labelled.
  const SLIDERS: { panel: string; section?: string; path: string; value: string; label: string }[] =
    [
      { panel: "background", path: "backgroundBlur", value: "7", label: "Background Blur: 7px" },
      { panel: "shader", path: "shaderParams.speed", value: "1.3", label: "Speed: 1.3" },
      { panel: "shader", path: "shaderParams.blob1.size", value: "1.75", label: "Size: 1.8" },
      {
        panel: "shader",
        path: "shaderParams.blob1.deformation",
        value: "2.5",
        label: "Deformation: 2.5",
      },
      {
        panel: "shader",
        section: "Blob 2",
        path: "shaderParams.blob2.size",
        value: "0.4",
        label: "Size: 0.4",
      },
      {
        panel: "shader",
        section: "Swirl",
        path: "shaderParams.swirl.strength",
        value: "3",
        label: "Strength: 3.0",
      },
      {
        panel: "shader",
        section: "Swirl",
        path: "shaderParams.swirl.speed",
        value: "0.2",
        label: "Speed: 0.2",
      },
      {
        panel: "shader",
        section: "Halftone",
        path: "shaderParams.halftone.strength",
        value: "0.35",
        label: "Strength: 0.35",
      },
      {
        panel: "shader",
        section: "Halftone",
        path: "shaderParams.halftone.size",
        value: "12.5",
        label: "Size: 12.5",
      },
      { panel: "shadow", path: "shadowOpacity", value: "0.55", label: "Opacity" },
      { panel: "shadow", path: "shadowBlur", value: "64", label: "Blur: 64px" },
      { panel: "shadow", path: "shadowSpread", value: "-12", label: "Spread: -12px" },
      { panel: "shadow", path: "shadowX", value: "-50", label: "X: -50" },
      { panel: "shadow", path: "shadowY", value: "33", label: "Y: 33" },
      { panel: "dimensions", path: "padding", value: "64", label: "Padding: 64px" },
      { panel: "dimensions", path: "borderRadius", value: "0", label: "Border Radius: 0px" },
    ];

  const read = (root: object, path: string) =>
    path.split(".").reduce<unknown>((node, key) => (node as Record<string, unknown>)[key], root);

  it.each(SLIDERS)(
    "$path writes the number $value",
    async ({ panel, section, path, value, label }) => {
      const { editor } = mountPanel((e) => {
        // Away from every value moved to, so each move is a change.
        Object.assign(e, { padding: 10, borderRadius: 10, backgroundBlur: 1 });
      });
      await openPanel(panel);
      if (section) {
        const header = $$("[data-lq-shader-section]")
          .find((s) => s.textContent!.includes(section))!
          .querySelector("[data-lq-section-header]");
        await click(header);
      }
      const slider = $(`[data-lq-slider='${path}']`)!;
      const input = slider.querySelector("input")!;
      input.value = value;
      input.dispatchEvent(new Event("input"));
      await flushPromises();
      expect(read(editor, path)).toBe(Number(value));
      expect(slider.textContent!.trim()).toBe(label);
    },
  );

  it("offer the stated ranges and steps", async () => {
    mountPanel();
    const ranges: Record<string, string[]> = {};
    for (const panel of ["background", "shader", "shadow", "dimensions"]) {
      await openPanel(panel);
      for (const header of $$("[data-lq-section-header]")) {
        if (header.getAttribute("aria-expanded") !== "true") await click(header);
        for (const slider of $$("[data-lq-slider]")) {
          const input = slider.querySelector("input")!;
          ranges[slider.dataset.lqSlider!] = [input.min, input.max, input.step];
        }
      }
      for (const slider of $$("[data-lq-slider]")) {
        const input = slider.querySelector("input")!;
        ranges[slider.dataset.lqSlider!] = [input.min, input.max, input.step];
      }
    }
    expect(ranges).toEqual({
      backgroundBlur: ["0", "20", "1"],
      "shaderParams.speed": ["0.1", "3", "0.1"],
      "shaderParams.blob1.size": ["0.2", "2", "0.05"],
      "shaderParams.blob1.deformation": ["0", "3", "0.1"],
      "shaderParams.blob2.size": ["0.2", "2", "0.05"],
      "shaderParams.blob2.deformation": ["0", "3", "0.1"],
      "shaderParams.swirl.strength": ["0", "3", "0.1"],
      "shaderParams.swirl.speed": ["0.1", "2", "0.1"],
      "shaderParams.halftone.strength": ["0", "1", "0.01"],
      "shaderParams.halftone.size": ["2", "20", "0.5"],
      shadowOpacity: ["0", "1", "0.05"],
      shadowBlur: ["0", "100", "1"],
      shadowSpread: ["-20", "50", "1"],
      shadowX: ["-50", "50", "1"],
      shadowY: ["-50", "50", "1"],
      padding: ["0", "100", "1"],
      borderRadius: ["0", "50", "1"],
    });
  });
});
