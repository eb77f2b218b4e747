// The screenshot being edited, its annotations, the arrow style and the frame style.
import { defineStore } from "pinia";
import { computed, ref, watch } from "vue";
import { BlobUrlRegistry } from "../ui/blobUrls";
import { loadCustomBackground, saveCustomBackground } from "./frame-style/customBackground";
import {
  usePersistedArrowStyle,
  usePersistedBackgroundImageKeys,
  usePersistedFrameStyle,
} from "./frame-style/storedStyle";
import type { FrameStyle } from "../drawing/frameStyle";
import { wordsClearOf } from "./tools/text/recognisedWords";
import { useViewportStore } from "../viewport/viewport";
import { screenshotRenderRequest } from "./render/renderRequest";
import { renderScreenshot } from "./render/renderScreenshot";

export type EditorTool = "cursor" | "arrow" | "blur";

export interface BlurRegion {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ScreenshotArrow {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  color: string;
  width: number;
}

export interface Sticker {
  id: string;
  emoji: string;
  /** Centre as fractions of the picture's width and height. */
  x: number;
  y: number;
  /** Font size as a fraction of the picture's width. */
  size: number;
  /** Degrees, clockwise. */
  rotation: number;
}

export interface OcrWord {
  text: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface OcrBox extends OcrWord {
  id: string;
}

export const useEditorStore = defineStore("editor", () => {
  const viewport = useViewportStore();

  const imageData = ref<string | null>(null);
  const imageBlob = ref<Blob | null>(null);
  const activeTool = ref<EditorTool>("cursor");
  const blurs = ref<BlurRegion[]>([]);
  const arrows = ref<ScreenshotArrow[]>([]);
  const stickers = ref<Sticker[]>([]);
  const selectedStickerId = ref<string | null>(null);
  const ocrBoxes = ref<OcrBox[]>([]);
  const ocrEnabled = ref(false);
  const displayWidth = ref(0);
  const displayHeight = ref(0);

  const style = usePersistedFrameStyle();
  const { arrowColor, arrowStrokeWidth } = usePersistedArrowStyle();
  const backgroundImage = ref<string | null>(null);
  const stored = usePersistedBackgroundImageKeys();

  // The store owns every blob: URL it is given for the picture: the one it replaces is revoked
  // as soon as no render or fetch still reads it.
  const imageUrls = new BlobUrlRegistry();
  let painted: { url: string; waiters: (() => void)[] } | null = null;
  let canvases = 0;

  function adoptImageUrl(url: string | null) {
    const previous = imageData.value;
    if (url === previous) return;
    if (url?.startsWith("blob:")) imageUrls.register(url);
    imageData.value = url;
    imageUrls.release(previous);
    settlePaintWaiters();
  }

  function setImage(url: string | null, blob?: Blob | null) {
    adoptImageUrl(url);
    imageBlob.value = blob ?? null;
    blurs.value = [];
    arrows.value = [];
    stickers.value = [];
    ocrBoxes.value = [];
    ocrEnabled.value = false;
    selectedStickerId.value = null;
    viewport.reset();
  }

  function refreshImageUrl(url: string) {
    adoptImageUrl(url);
  }

  /** Keeps the current picture's URL readable until the returned function is called. */
  function holdImage(): () => void {
    return imageUrls.hold(imageData.value);
  }

  function settlePaintWaiters() {
    const waiters = painted?.waiters ?? [];
    painted = null;
    for (const resolve of waiters) resolve();
  }

  /**
   * Resolves once a canvas has drawn the picture at this URL, or at once when no canvas shows
   * the picture; a picture replaced before it was drawn settles its waiters too.
   */
  function whenPainted(url: string): Promise<void> {
    if (canvases === 0 || imageData.value !== url) return Promise.resolve();
    if (painted?.url !== url) {
      settlePaintWaiters();
      painted = { url, waiters: [] };
    }
    const entry = painted;
    return new Promise((resolve) => entry.waiters.push(resolve));
  }

  /** Called by a canvas once it has drawn the picture at this URL. */
  function markPainted(url: string) {
    if (painted?.url === url) settlePaintWaiters();
  }

  /** A canvas that shows the picture comes or goes; the last one to go settles the waiters. */
  function canvasMounted(): () => void {
    canvases += 1;
    let gone = false;
    return () => {
      if (gone) return;
      gone = true;
      canvases -= 1;
      if (canvases === 0) settlePaintWaiters();
    };
  }

  /** How many picture URLs the store keeps alive. */
  const liveImageUrls = () => imageUrls.size;

  const addBlur = (region: BlurRegion) => void blurs.value.push(region);
  const addArrow = (arrow: ScreenshotArrow) => void arrows.value.push(arrow);

  function addSticker(fields: Omit<Sticker, "id">): string {
    const id = crypto.randomUUID();
    stickers.value.push({ ...fields, id });
    selectedStickerId.value = id;
    return id;
  }

  function updateSticker(id: string, changes: Partial<Omit<Sticker, "id">>) {
    const sticker = stickers.value.find((s) => s.id === id);
    if (sticker) Object.assign(sticker, changes);
  }

  function removeSticker(id: string) {
    stickers.value = stickers.value.filter((s) => s.id !== id);
    if (selectedStickerId.value === id) selectedStickerId.value = null;
  }

  const undoArrow = () => void arrows.value.pop();
  const undoBlur = () => void blurs.value.pop();

  function setOcrBoxes(words: OcrWord[]) {
    ocrBoxes.value = words.map((w, i) => ({
      ...w,
      id: [i, w.x, w.y, w.w, w.h, w.text].join("-"),
    }));
    ocrEnabled.value = ocrBoxes.value.length > 0;
  }

  // Words under a blur region are what the region hides: never shown nor copied.
  const readableOcrBoxes = computed(() => wordsClearOf(ocrBoxes.value, blurs.value));

  function clearOcrBoxes() {
    ocrBoxes.value = [];
    ocrEnabled.value = false;
  }

  /** The frame style as it stands, for one render or one preview frame. */
  function frameStyle(): FrameStyle {
    const values = Object.fromEntries(Object.entries(style).map(([k, r]) => [k, r.value]));
    return {
      ...(values as Omit<FrameStyle, "backgroundImage">),
      backgroundImage: backgroundImage.value,
    };
  }

  // The custom background: saved to its file on every change but the one the load makes.
  let loading = false;
  let saves = Promise.resolve();

  watch(
    backgroundImage,
    (value) => {
      if (loading) return;
      if (!value) {
        stored.path.value = null;
        return;
      }
      if (!value.startsWith("data:")) return; // shown, not kept
      saves = saves.then(async () => {
        try {
          const file = await saveCustomBackground(value);
          stored.path.value = file.path;
          stored.mime.value = file.mime;
        } catch {
          stored.path.value = null;
        }
      });
    },
    { flush: "sync" },
  );

  async function restoreCustomBackground() {
    const path = stored.path.value;
    if (!path) return;
    let image: string | null;
    try {
      image = await loadCustomBackground(path, stored.mime.value);
    } catch {
      image = null;
    }
    if (image === null) stored.path.value = null;
    loading = true;
    backgroundImage.value = image;
    loading = false;
  }

  const backgroundReady = restoreCustomBackground();

  return {
    imageData,
    imageBlob,
    activeTool,
    blurs,
    arrows,
    stickers,
    selectedStickerId,
    ocrBoxes,
    readableOcrBoxes,
    ocrEnabled,
    displayWidth,
    displayHeight,
    ...style,
    backgroundImage,
    arrowColor,
    arrowStrokeWidth,
    setImage,
    refreshImageUrl,
    holdImage,
    whenPainted,
    markPainted,
    canvasMounted,
    liveImageUrls,
    addBlur,
    addArrow,
    addSticker,
    updateSticker,
    removeSticker,
    undoArrow,
    undoBlur,
    setOcrBoxes,
    clearOcrBoxes,
    frameStyle,
    /** Settles once the stored custom background has been read (or found missing). */
    backgroundReady,
    /** Settles once the custom background saves asked for so far have ended. */
    backgroundSaved: () => saves,
  };
});

/** The edited screenshot as PNG bytes: its picture, frame style and annotations at the call. */
export function renderEditedScreenshot(
  editor: ReturnType<typeof useEditorStore>,
  imageData: string,
): Promise<Uint8Array> {
  return renderScreenshot(screenshotRenderRequest(editor, imageData));
}
