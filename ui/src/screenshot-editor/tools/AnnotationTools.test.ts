import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount, type VueWrapper } from "@vue/test-utils";
import { createPinia, setActivePinia } from "pinia";
import { useNotificationStore } from "../../notifications/notification";
import { tooltip } from "../../ui/tooltip";
import { i18n } from "../../i18n";
import type { OcrResult, OcrWord } from "../../shell/commands";
import { deferred } from "../../testing/deferred";
import { installBridge, type FakeBridge } from "../../testing/fakeBridge";
import AnnotationTools from "./AnnotationTools.vue";
import { useEditorStore } from "../store";
import { renderScreenshot } from "../render/renderScreenshot";

vi.mock("../render/renderScreenshot", async (original) => ({
  ...(await original<typeof import("../render/renderScreenshot")>()),
  renderScreenshot: vi.fn(),
}));
const render = vi.mocked(renderScreenshot);

const PNG = new Uint8Array([137, 80, 78, 71]);
const PLAIN = new Uint8Array([1, 2, 3, 4, 5]);

let bridge: FakeBridge | undefined;
let wrapper: VueWrapper | undefined;

function mountTools(handlers: Parameters<typeof installBridge>[1] = {}) {
  const pinia = createPinia();
  setActivePinia(pinia);
  bridge = installBridge("main", handlers);
  const editor = useEditorStore();
  const notifications = useNotificationStore();
  wrapper = mount(AnnotationTools, {
    attachTo: document.body,
    global: { plugins: [pinia, i18n], directives: { tooltip } },
  });
  return { editor, notifications, tools: wrapper, bridge };
}

const tool = (name: string) => wrapper!.get(`[data-lq-tool='${name}']`);
const press = async (name: string) => {
  await tool(name).trigger("click");
  await flushPromises();
};
const toasts = (notifications: ReturnType<typeof useNotificationStore>) =>
  notifications.notifications.map((n) => [n.type, n.message]);
const calls = (cmd: string) => bridge!.calls.filter((c) => c.cmd === cmd);

const ARROW = { x1: 1, y1: 2, x2: 30, y2: 40, color: "#ff0000", width: 5 };
const BLUR = { x: 5, y: 6, w: 20, h: 10 };

beforeEach(() => {
  localStorage.clear();
  render.mockReset();
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(PLAIN)),
  );
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  bridge?.remove();
  bridge = undefined;
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("tools", () => {
  it.each([
    { presses: ["arrow"], tool: "arrow" },
    { presses: ["arrow", "arrow"], tool: "cursor" },
    { presses: ["arrow", "blur"], tool: "blur" },
    { presses: ["blur", "blur"], tool: "cursor" },
    { presses: ["blur", "arrow"], tool: "arrow" },
  ])("$presses leaves the $tool tool", async ({ presses, tool: expected }) => {
    const { editor } = mountTools();
    for (const name of presses) await press(name);
    expect(editor.activeTool).toBe(expected);
    expect(tool("arrow").attributes("aria-pressed")).toBe(String(expected === "arrow"));
    expect(tool("blur").attributes("aria-pressed")).toBe(String(expected === "blur"));
    // The style drop-down is lit with its tool.
    expect(tool("arrow-style").classes().includes("text-white")).toBe(expected === "arrow");
  });

  it("undoes each kind on its own, and only while there is something to undo", async () => {
    const { editor } = mountTools();
    const disabled = () =>
      ["undo-arrow", "undo-blur"].map((name) => tool(name).attributes("disabled") !== undefined);
    expect(disabled()).toEqual([true, true]);

    editor.addArrow(ARROW);
    editor.addArrow({ ...ARROW, x2: 90 });
    editor.addBlur(BLUR);
    await flushPromises();
    expect(disabled()).toEqual([false, false]);

    await press("undo-arrow");
    expect(editor.arrows).toEqual([ARROW]);
    await press("undo-arrow");
    expect(editor.arrows).toEqual([]);
    expect(editor.blurs).toEqual([BLUR]);
    expect(disabled()).toEqual([true, false]);

    await press("undo-blur");
    expect(editor.blurs).toEqual([]);
    expect(disabled()).toEqual([true, true]);
  });

  it("clears the picture with everything on it, keeping the tool and the style", async () => {
    const { editor } = mountTools();
    editor.setImage("data:image/png;base64,AA==");
    editor.activeTool = "blur";
    editor.padding = 30;
    editor.addArrow(ARROW);
    editor.addBlur(BLUR);
    editor.addSticker({ emoji: "🔥", x: 0.5, y: 0.5, size: 0.08, rotation: 0 });
    editor.setOcrBoxes([{ text: "hi", x: 1, y: 1, w: 9, h: 9 }]);
    await press("clear");
    expect(editor.imageData).toBeNull();
    expect([editor.arrows, editor.blurs, editor.stickers, editor.ocrBoxes]).toEqual([
      [],
      [],
      [],
      [],
    ]);
    expect(editor.ocrEnabled).toBe(false);
    expect([editor.activeTool, editor.padding]).toEqual(["blur", 30]);
  });

  it("keeps mouse presses inside the row", async () => {
    mountTools();
    const outside = vi.fn();
    document.body.addEventListener("mousedown", outside);
    await tool("blur").trigger("mousedown");
    expect(outside).not.toHaveBeenCalled();
  });
});

describe("arrow style panel", () => {
  const panel = () => document.querySelector<HTMLElement>("[data-lq-arrow-style]");

  it("sets the colour from eight swatches and the width as a number", async () => {
    const { editor } = mountTools();
    await press("arrow-style");
    const swatches = [...panel()!.querySelectorAll<HTMLButtonElement>("[data-lq-arrow-color]")];
    expect(swatches.map((s) => s.getAttribute("aria-label"))).toEqual([
      "#ff0000",
      "#00ff00",
      "#0000ff",
      "#ffff00",
      "#ff00ff",
      "#00ffff",
      "#ffffff",
      "#000000",
    ]);
    const bordered = () => swatches.filter((s) => s.classList.contains("border-white"));
    expect(bordered()).toEqual([swatches[0]]);

    swatches[5]!.click();
    await flushPromises();
    expect(editor.arrowColor).toBe("#00ffff");
    expect(bordered()).toEqual([swatches[5]]);

    const slider = panel()!.querySelector<HTMLInputElement>("[data-lq-slider] input")!;
    expect([slider.min, slider.max, slider.step]).toEqual(["1", "20", "1"]);
    slider.value = "12";
    slider.dispatchEvent(new Event("input"));
    await flushPromises();
    expect(editor.arrowStrokeWidth).toBe(12);
    expect(panel()!.textContent).toContain("Thickness: 12px");
  });
});

describe("copy", () => {
  it.each([
    {
      what: "a copied picture",
      renders: true,
      copies: true,
      toast: ["success", "Copied to clipboard!"],
      log: null,
    },
    {
      what: "a failed render",
      renders: false,
      copies: true,
      toast: ["error", "Render failed: Failed to load image"],
      log: "Failed to render:",
    },
    {
      what: "a refused copy",
      renders: true,
      copies: false,
      toast: ["error", "Copy failed: no clipboard owner"],
      log: "Failed to copy:",
    },
  ])("reports $what", async ({ renders, copies, toast, log }) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { editor, notifications } = mountTools({
      copy_to_clipboard: () => {
        if (!copies) throw "no clipboard owner";
        return null;
      },
    });
    editor.setImage("data:image/png;base64,AA==");
    if (renders) render.mockResolvedValue(PNG);
    else render.mockRejectedValue(new Error("Failed to load image"));

    await press("copy");
    expect(toasts(notifications)).toEqual([toast]);
    expect(calls("copy_to_clipboard").length).toBe(renders ? 1 : 0);
    expect(logged.mock.calls.map((c) => c[0])).toEqual(log ? [log] : []);
  });

  it("renders the picture in its frame style with its annotations and copies those bytes", async () => {
    const { editor } = mountTools({ copy_to_clipboard: () => null });
    const url = "data:image/png;base64,AA==";
    editor.setImage(url);
    Object.assign(editor, { padding: 40, shadowOpacity: 0.25, background: "#ffffff" });
    editor.shaderParams.halftone.enabled = true;
    editor.addArrow(ARROW);
    editor.addBlur(BLUR);
    editor.addSticker({ emoji: "🚀", x: 0.2, y: 0.3, size: 0.1, rotation: 15 });
    render.mockResolvedValue(PNG);

    await press("copy");
    const request = render.mock.calls[0]![0];
    expect(request).toMatchObject({
      ...editor.frameStyle(),
      imageData: url,
      blurs: [BLUR],
      arrows: [ARROW],
      stickers: [{ emoji: "🚀", x: 0.2, y: 0.3, size: 0.1, rotation: 15 }],
    });
    expect(request.padding).toBe(40);
    expect(request.shaderParams?.halftone.enabled).toBe(true);
    expect(calls("copy_to_clipboard")[0]!.args.bytes).toEqual(PNG);
    // Edits made while a render runs stay out of it.
    editor.arrows[0]!.x2 = 99;
    editor.addBlur(BLUR);
    editor.shaderParams.halftone.enabled = false;
    expect([request.arrows[0]!.x2, request.blurs.length]).toEqual([30, 1]);
    expect(request.shaderParams?.halftone.enabled).toBe(true);
  });

  it("without a picture says so and renders nothing", async () => {
    const { notifications } = mountTools();
    await press("copy");
    expect(toasts(notifications)).toEqual([["error", "No image to save!"]]);
    expect(render).not.toHaveBeenCalled();
    expect(calls("copy_to_clipboard")).toEqual([]);
  });
});

describe("the picture's URL while it is read", () => {
  // The store revokes a replaced picture's URL unless a reader still holds it.
  it.each([
    { what: "rendering for the copy", button: "copy" },
    { what: "reading the plain bytes for recognition", button: "ocr" },
  ])("stays readable while $what", async ({ button }) => {
    const { editor } = mountTools({
      copy_to_clipboard: () => null,
      ocr_image: () => ({ text: "", words: [] }),
    });
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const first = URL.createObjectURL(new Blob([PLAIN], { type: "image/png" }));
    editor.setImage(first);
    const reading = deferred<void>();
    render.mockImplementation(async () => {
      await reading.promise;
      return PNG;
    });
    vi.mocked(fetch).mockImplementation(async () => {
      await reading.promise;
      return new Response(PLAIN);
    });

    await press(button);
    editor.setImage(URL.createObjectURL(new Blob([PLAIN], { type: "image/png" })));
    expect(revoked).not.toHaveBeenCalledWith(first);
    reading.resolve();
    await flushPromises();
    expect(revoked).toHaveBeenCalledWith(first);
  });
});

describe("text recognition", () => {
  const word = (text: string, x: number | null, width: number | null, height: number | null) =>
    ({ text, x, y: 7, width, height }) satisfies OcrWord;

  it.each([
    {
      what: "keeps readable words in boxes larger than 2 pixels",
      words: [
        word("Hello", 10, 40, 12),
        word("", 60, 20, 12),
        word("  \t", 90, 20, 12),
        word("dot", 120, 2, 12),
        word("flat", 140, 20, 2),
        word("null", 160, null, 12),
        word(" you", null, 3, 3),
      ],
      boxes: [
        { text: "Hello", x: 10, y: 7, w: 40, h: 12 },
        { text: " you", x: 0, y: 7, w: 3, h: 3 },
      ],
      toast: ["success", "Text recognized. Click boxes to copy."],
    },
    {
      what: "reports no text when nothing is left",
      words: [word(" ", 1, 40, 12), word("tiny", 1, 2, 2)],
      boxes: [],
      toast: ["error", "No text found"],
    },
  ])("$what", async ({ words, boxes, toast }) => {
    const { editor, notifications } = mountTools({
      ocr_image: () => ({ text: "", words }) satisfies OcrResult,
    });
    editor.setImage("data:image/png;base64,AA==");
    await press("ocr");
    expect(calls("ocr_image").map((c) => c.args.bytes)).toEqual([PLAIN]);
    expect(editor.ocrBoxes.map(({ id: _, ...box }) => box)).toEqual(boxes);
    expect(editor.ocrEnabled).toBe(boxes.length > 0);
    expect(toasts(notifications)).toEqual([toast]);
    expect(tool("ocr").attributes("aria-pressed")).toBe(String(boxes.length > 0));
  });

  it.each([
    {
      what: "a failing command clears the boxes",
      failAt: "ocr",
      toast: ["error", "Text recognition failed: engine missing"],
    },
    {
      what: "unreadable picture bytes",
      failAt: "fetch",
      toast: ["error", "Render failed: gone"],
    },
  ])("reports $what", async ({ failAt, toast }) => {
    const { editor, notifications } = mountTools({
      ocr_image: () => {
        throw "engine missing";
      },
    });
    if (failAt === "fetch") vi.mocked(fetch).mockRejectedValue(new TypeError("gone"));
    editor.setImage("data:image/png;base64,AA==");
    await press("ocr");
    expect(toasts(notifications)).toEqual([toast]);
    expect(calls("ocr_image").length).toBe(failAt === "ocr" ? 1 : 0);
    expect(editor.ocrBoxes).toEqual([]);
    expect(editor.ocrEnabled).toBe(false);
  });

  it("hides shown boxes on the next press without recognising again", async () => {
    const { editor, notifications } = mountTools({ ocr_image: () => ({ text: "", words: [] }) });
    editor.setImage("data:image/png;base64,AA==");
    editor.setOcrBoxes([{ text: "hi", x: 1, y: 1, w: 9, h: 9 }]);
    await press("ocr");
    expect(editor.ocrBoxes).toEqual([]);
    expect(editor.ocrEnabled).toBe(false);
    expect(calls("ocr_image")).toEqual([]);
    expect(notifications.notifications).toEqual([]);
  });

  it("without a picture says so", async () => {
    const { notifications } = mountTools();
    await press("ocr");
    expect(toasts(notifications)).toEqual([["error", "No image to save!"]]);
    expect(fetch).not.toHaveBeenCalled();
    expect(calls("ocr_image")).toEqual([]);
  });

  it("is busy until the core answers, ignoring presses meanwhile", async () => {
    const answer = deferred<OcrResult>();
    const { editor } = mountTools({ ocr_image: () => answer.promise });
    editor.setImage("data:image/png;base64,AA==");
    await press("ocr");
    expect(tool("ocr").attributes("aria-busy")).toBe("true");
    // It shows that it works: a spinner turns in the button until the answer.
    expect(tool("ocr").find("[data-lq-ocr-working]").classes()).toContain("animate-spin");
    await press("ocr");
    await press("ocr");
    expect(calls("ocr_image").length).toBe(1);

    answer.resolve({ text: "Hi", words: [word("Hi", 3, 10, 10)] });
    await flushPromises();
    expect(tool("ocr").attributes("aria-busy")).toBe("false");
    expect(tool("ocr").find("[data-lq-ocr-working]").exists()).toBe(false);
    expect(editor.ocrBoxes.map((b) => b.text)).toEqual(["Hi"]);
    // Free again: the next press hides the boxes.
    await press("ocr");
    expect(editor.ocrEnabled).toBe(false);
  });

  it("drops an answer that comes after the picture was replaced", async () => {
    const answer = deferred<OcrResult>();
    const { editor, notifications } = mountTools({ ocr_image: () => answer.promise });
    editor.setImage("data:image/png;base64,AA==");
    await press("ocr");
    editor.setImage("data:image/png;base64,AQ==");
    answer.resolve({ text: "Hi", words: [word("Hi", 3, 10, 10)] });
    await flushPromises();
    expect(editor.ocrBoxes).toEqual([]);
    expect(notifications.notifications).toEqual([]);
  });
});
