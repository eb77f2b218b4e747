import { beforeEach, describe, expect, it } from "vitest";
import { createPinia, setActivePinia } from "pinia";
import { nextTick } from "vue";
import { installBridge, type FakeBridge } from "../testing/fakeBridge";
import { useEditorStore } from "./store";
import { BACKGROUND_IMAGE_KEYS, FRAME_STYLE_KEYS } from "./frame-style/storedStyle";
import { DEFAULT_SHADER_PARAMS } from "../drawing/shader/params";
import { useViewportStore } from "../viewport/viewport";

const APP_DATA = "/home/u/.local/share/lumaquill";
const PARAMS_KEY = FRAME_STYLE_KEYS.shaderParams;

// Files of the fake core, by full path.
let files: Map<string, Uint8Array>;
let bridge: FakeBridge;
let failWrites: boolean;

function installFiles() {
  files = new Map();
  failWrites = false;
  bridge = installBridge("main", {
    "plugin:path|resolve_directory": ({ directory }) => {
      if (directory !== "AppData") throw `unexpected folder ${String(directory)}`;
      return APP_DATA;
    },
    "plugin:path|join": ({ paths }) => (paths as string[]).join("/"),
    "plugin:fs|mkdir": () => null,
    "plugin:fs|exists": ({ path }) => files.has(String(path)),
    "plugin:fs|read_file": ({ path }) => {
      const bytes = files.get(String(path));
      if (!bytes) throw "No such file or directory";
      return bytes;
    },
    "plugin:fs|write_file": (body, options) => {
      if (failWrites) throw "Permission denied";
      const path = decodeURIComponent(String(options?.headers?.["Lq-Path"]));
      files.set(path, new Uint8Array(body as unknown as Uint8Array));
      return null;
    },
  });
}

// A fresh window: new stores over the same storage and files.
async function startStore() {
  setActivePinia(createPinia());
  const store = useEditorStore();
  await store.backgroundReady;
  return store;
}

const dataUrl = (mime: string, bytes: number[]) =>
  `data:${mime};base64,${btoa(String.fromCharCode(...bytes))}`;

beforeEach(() => {
  localStorage.clear();
  installFiles();
});

describe("frame and arrow style keys", () => {
  it("writes every default as text on fresh storage and reads it back typed", async () => {
    const store = await startStore();
    const stored = Object.fromEntries(
      Object.keys(localStorage)
        .sort()
        .map((k) => [k, localStorage.getItem(k)]),
    );
    expect(stored).toEqual({
      "lumaquill-arrow-color": "#ff0000",
      "lumaquill-arrow-width": "5",
      "lumaquill-background": "linear-gradient(135deg, #667eea 0%, #764ba2 100%)",
      "lumaquill-background-blur": "0",
      "lumaquill-background-image-mime": "image/png",
      "lumaquill-border-radius": "12",
      "lumaquill-padding": "64",
      "lumaquill-shader-enabled": "false",
      "lumaquill-shader-params": JSON.stringify(DEFAULT_SHADER_PARAMS),
      "lumaquill-shadow-blur": "20",
      "lumaquill-shadow-color": "#000000",
      "lumaquill-shadow-inset": "false",
      "lumaquill-shadow-opacity": "0.4",
      "lumaquill-shadow-spread": "0",
      "lumaquill-shadow-x": "0",
      "lumaquill-shadow-y": "10",
    });
    expect([store.padding, store.shadowOpacity, store.shadowInset, store.arrowStrokeWidth]).toEqual(
      [64, 0.4, false, 5],
    );
  });

  it("reads stored text back as numbers and booleans and writes changes as text", async () => {
    localStorage.setItem(FRAME_STYLE_KEYS.padding, "12.5");
    localStorage.setItem(FRAME_STYLE_KEYS.shaderEnabled, "true");
    const store = await startStore();
    expect([store.padding, store.shaderEnabled]).toEqual([12.5, true]);
    store.shadowY = -7;
    store.shadowInset = true;
    expect(localStorage.getItem(FRAME_STYLE_KEYS.shadowY)).toBe("-7");
    expect(localStorage.getItem(FRAME_STYLE_KEYS.shadowInset)).toBe("true");
  });

  it("follows a change that another window writes", async () => {
    const store = await startStore();
    for (const [key, newValue] of [
      [FRAME_STYLE_KEYS.padding, "30"],
      [FRAME_STYLE_KEYS.shaderEnabled, "true"],
      [PARAMS_KEY, JSON.stringify({ ...DEFAULT_SHADER_PARAMS, speed: 2 })],
    ] as const) {
      localStorage.setItem(key, newValue);
      window.dispatchEvent(
        new StorageEvent("storage", { key, newValue, storageArea: localStorage }),
      );
    }
    await nextTick();
    expect([store.padding, store.shaderEnabled, store.shaderParams.speed]).toEqual([30, true, 2]);
  });

  it("keeps a new shader field change in storage as JSON", async () => {
    const store = await startStore();
    store.shaderParams.halftone.size = 11;
    await nextTick();
    expect(JSON.parse(localStorage.getItem(PARAMS_KEY)!).halftone.size).toBe(11);
  });
});

describe("stored shader parameters", () => {
  const defaults = structuredClone(DEFAULT_SHADER_PARAMS);
  const { halftone: _halftone, ...withoutHalftone } = structuredClone(DEFAULT_SHADER_PARAMS);
  const custom = { ...structuredClone(DEFAULT_SHADER_PARAMS), speed: 1.7, baseColor: "#ffffff" };

  it.each<[string, string, unknown]>([
    ["an old shape with color1", JSON.stringify({ ...custom, color1: "#ff0000" }), defaults],
    [
      "an old shape with chromaticAberration",
      JSON.stringify({ ...custom, chromaticAberration: 1 }),
      defaults,
    ],
    ["no blob1", JSON.stringify({ speed: 1.7, baseColor: "#ffffff" }), defaults],
    [
      "blob1 without halftone",
      JSON.stringify({ ...withoutHalftone, speed: 1.7 }),
      { ...defaults, speed: 1.7 },
    ],
    [
      "wrongly typed fields",
      JSON.stringify({
        ...custom,
        speed: "fast",
        blob2: { ...custom.blob2, size: null, enabled: 1 },
      }),
      { ...custom, speed: defaults.speed },
    ],
    ["a complete custom object", JSON.stringify(custom), custom],
    ["text that is not JSON", "{not json", defaults],
  ])("%s is read and stored back as a complete object", async (_, text, expected) => {
    localStorage.setItem(PARAMS_KEY, text);
    const store = await startStore();
    expect(store.shaderParams).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(PARAMS_KEY)!)).toEqual(expected);
    // Every field a drawer reads is there.
    expect(typeof store.shaderParams.halftone.enabled).toBe("boolean");
  });
});

describe("custom background file", () => {
  it.each([
    ["image/jpeg", "lumaquill-custom-background.jpg"],
    ["image/webp", "lumaquill-custom-background.webp"],
    ["image/png", "lumaquill-custom-background.png"],
    ["image/gif", "lumaquill-custom-background.png"],
  ])("a %s picture is written as %s and comes back with its type", async (mime, name) => {
    const store = await startStore();
    const url = dataUrl(mime, [1, 2, 250, 0, 7]);
    store.backgroundImage = url;
    await store.backgroundSaved();
    const path = `${APP_DATA}/backgrounds/${name}`;
    expect([...files.keys()]).toEqual([path]);
    expect(Array.from(files.get(path)!)).toEqual([1, 2, 250, 0, 7]);
    expect(localStorage.getItem(BACKGROUND_IMAGE_KEYS.path)).toBe(path);
    expect(localStorage.getItem(BACKGROUND_IMAGE_KEYS.mime)).toBe(mime);
    expect(bridge.calls.find((c) => c.cmd === "plugin:fs|mkdir")?.args).toEqual({
      path: `${APP_DATA}/backgrounds`,
      options: { recursive: true },
    });

    const next = await startStore();
    expect(next.backgroundImage).toBe(url);
    // The load itself writes nothing.
    expect(bridge.calls.filter((c) => c.cmd === "plugin:fs|write_file")).toHaveLength(1);
  });

  it.each<[string, () => void | Promise<void>]>([
    ["the file was deleted between runs", () => void files.clear()],
    [
      "the file cannot be read",
      () => {
        for (const path of files.keys()) files.set(path, undefined as unknown as Uint8Array);
      },
    ],
  ])("clears the stored path and the picture when %s", async (_, breakIt) => {
    const first = await startStore();
    first.backgroundImage = dataUrl("image/png", [9]);
    await first.backgroundSaved();
    await breakIt();
    const next = await startStore();
    expect(next.backgroundImage).toBeNull();
    expect(localStorage.getItem(BACKGROUND_IMAGE_KEYS.path)).toBeNull();
  });

  it.each<[string, string, () => void]>([
    ["a failed write", dataUrl("image/png", [1]), () => (failWrites = true)],
    ["a data URL without base64", "data:image/png,plain", () => {}],
    ["bad base64", "data:image/png;base64,@@@", () => {}],
  ])("%s clears the stored path but keeps the picture for this run", async (_, url, prepare) => {
    localStorage.setItem(BACKGROUND_IMAGE_KEYS.path, "/old/path.png");
    const store = await startStore();
    prepare();
    store.backgroundImage = url;
    await store.backgroundSaved();
    expect(localStorage.getItem(BACKGROUND_IMAGE_KEYS.path)).toBeNull();
    expect(store.backgroundImage).toBe(url);
  });

  it("removing the picture removes the path key and leaves the file", async () => {
    const store = await startStore();
    store.backgroundImage = dataUrl("image/png", [3]);
    await store.backgroundSaved();
    store.backgroundImage = null;
    await store.backgroundSaved();
    expect(localStorage.getItem(BACKGROUND_IMAGE_KEYS.path)).toBeNull();
    expect(files.size).toBe(1);
  });
});

describe("document operations", () => {
  it("setImage keeps tool and style but drops annotations, selection and zoom", async () => {
    const store = await startStore();
    const viewport = useViewportStore();
    store.setImage("blob:first");
    store.activeTool = "blur";
    store.padding = 20;
    store.addBlur({ x: 1, y: 2, w: 10, h: 10 });
    store.addArrow({ x1: 0, y1: 0, x2: 9, y2: 9, color: "#ff0000", width: 5 });
    store.addSticker({ emoji: "🔥", x: -1, y: -1, size: 0.08, rotation: 0 });
    store.setOcrBoxes([{ text: "hi", x: 1, y: 2, w: 3, h: 4 }]);
    viewport.setScale(2);
    viewport.setTranslate(5, 6);

    const blob = new Blob([new Uint8Array([1])], { type: "image/png" });
    store.setImage("blob:second", blob);
    expect({
      imageData: store.imageData,
      imageBlob: store.imageBlob,
      tool: store.activeTool,
      padding: store.padding,
      lists: [store.blurs, store.arrows, store.stickers, store.ocrBoxes],
      ocr: store.ocrEnabled,
      selected: store.selectedStickerId,
      zoom: [viewport.scale, viewport.translate],
    }).toEqual({
      imageData: "blob:second",
      imageBlob: blob,
      tool: "blur",
      padding: 20,
      lists: [[], [], [], []],
      ocr: false,
      selected: null,
      zoom: [1, { x: 0, y: 0 }],
    });
  });

  it("each undo removes the newest of its own kind only", async () => {
    const store = await startStore();
    store.addBlur({ x: 0, y: 0, w: 8, h: 8 });
    store.addBlur({ x: 1, y: 1, w: 8, h: 8 });
    store.addArrow({ x1: 0, y1: 0, x2: 9, y2: 9, color: "#ff0000", width: 5 });
    store.undoArrow();
    store.undoArrow();
    expect([store.arrows.length, store.blurs.length]).toEqual([0, 2]);
    store.undoBlur();
    expect(store.blurs).toEqual([{ x: 0, y: 0, w: 8, h: 8 }]);
  });

  it("stickers: added selected, merged by id, removed with their selection", async () => {
    const store = await startStore();
    const a = store.addSticker({ emoji: "😀", x: -1, y: -1, size: 0.08, rotation: 0 });
    const b = store.addSticker({ emoji: "🔥", x: 0.2, y: 0.3, size: 0.1, rotation: 10 });
    expect(a).not.toBe(b);
    expect(store.selectedStickerId).toBe(b);
    store.updateSticker(a, { x: 0.5, y: 0.5 });
    store.updateSticker("unknown", { x: 9 });
    expect(store.stickers.map((s) => [s.emoji, s.x, s.y])).toEqual([
      ["😀", 0.5, 0.5],
      ["🔥", 0.2, 0.3],
    ]);
    store.removeSticker(a);
    expect(store.selectedStickerId).toBe(b);
    store.removeSticker(b);
    expect([store.stickers, store.selectedStickerId]).toEqual([[], null]);
  });

  it("text boxes get their ids and switch the boxes on only when there are some", async () => {
    const store = await startStore();
    store.setOcrBoxes([
      { text: "Hello", x: 1, y: 2.5, w: 30, h: 9 },
      { text: "you", x: 40, y: 2, w: 20, h: 9 },
    ]);
    expect(store.ocrBoxes.map((b) => b.id)).toEqual(["0-1-2.5-30-9-Hello", "1-40-2-20-9-you"]);
    expect(store.ocrEnabled).toBe(true);
    store.setOcrBoxes([]);
    expect(store.ocrEnabled).toBe(false);
  });

  it("offers no word that touches a blur region, as blurs come and go", async () => {
    const store = await startStore();
    // The invoice number at x 100-140 and the words around it.
    store.setOcrBoxes([
      { text: "Invoice", x: 40, y: 10, w: 50, h: 12 },
      { text: "48213", x: 100, y: 10, w: 40, h: 12 },
      { text: "due", x: 150, y: 10, w: 20, h: 12 },
      { text: "ends", x: 60, y: 30, w: 40, h: 12 },
    ]);
    const readable = () => store.readableOcrBoxes.map((b) => b.text);
    expect(readable()).toEqual(["Invoice", "48213", "due", "ends"]);
    // Over the number's lower edge, and ending on the left where "ends" ends.
    store.addBlur({ x: 100, y: 20, w: 45, h: 20 });
    expect(readable()).toEqual(["Invoice", "due"]);
    // A region touching a word's corner is over it too.
    store.addBlur({ x: 170, y: 22, w: 5, h: 5 });
    expect(readable()).toEqual(["Invoice"]);
    store.undoBlur();
    store.undoBlur();
    expect(readable()).toEqual(["Invoice", "48213", "due", "ends"]);
  });
});

describe("viewport", () => {
  it.each([
    [7, 5],
    [0.01, 0.1],
    [2.5, 2.5],
  ])("setScale(%s) gives %s", (value, expected) => {
    setActivePinia(createPinia());
    const viewport = useViewportStore();
    viewport.setScale(value);
    expect(viewport.scale).toBe(expected);
  });
});
