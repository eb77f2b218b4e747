// The frame style and the arrow's look kept in local storage, one key a field, as the screenshot
// editor's store holds them.
import { useStorage, type RemovableRef } from "@vueuse/core";
import { parseBoundedJson } from "../../shell/boundedJson";
import { defaultFrameStyle, type StoredFrameStyle } from "../../drawing/frameStyle";
import {
  defaultShaderParams,
  repairShaderParams,
  type ShaderParams,
} from "../../drawing/shader/params";

export const FRAME_STYLE_KEYS: Record<keyof StoredFrameStyle, string> = {
  padding: "lumaquill-padding",
  borderRadius: "lumaquill-border-radius",
  shadowColor: "lumaquill-shadow-color",
  shadowBlur: "lumaquill-shadow-blur",
  shadowSpread: "lumaquill-shadow-spread",
  shadowOpacity: "lumaquill-shadow-opacity",
  shadowX: "lumaquill-shadow-x",
  shadowY: "lumaquill-shadow-y",
  shadowInset: "lumaquill-shadow-inset",
  background: "lumaquill-background",
  backgroundBlur: "lumaquill-background-blur",
  shaderEnabled: "lumaquill-shader-enabled",
  shaderParams: "lumaquill-shader-params",
};

export const ARROW_STYLE_KEYS = {
  arrowColor: "lumaquill-arrow-color",
  arrowStrokeWidth: "lumaquill-arrow-width",
} as const;

export const BACKGROUND_IMAGE_KEYS = {
  path: "lumaquill-background-image-path",
  mime: "lumaquill-background-image-mime",
} as const;

const sync = { flush: "sync" } as const;
/** A stored style value of more characters is not read: the largest is a few hundred. */
const MAX_STORED_STYLE = 64 * 1024;

function persistedNumber(key: string, initial: number): RemovableRef<number> {
  return useStorage(key, initial, localStorage, {
    ...sync,
    serializer: {
      read: (v) => (Number.isFinite(parseFloat(v)) ? parseFloat(v) : initial),
      write: String,
    },
  });
}

function persistedFlag(key: string, initial: boolean): RemovableRef<boolean> {
  return useStorage(key, initial, localStorage, {
    ...sync,
    serializer: { read: (v) => v === "true", write: String },
  });
}

function persistedText(key: string, initial: string): RemovableRef<string> {
  return useStorage(key, initial, localStorage, {
    ...sync,
    serializer: { read: (v) => v, write: (v) => v },
  });
}

function readShaderParams(text: string): ShaderParams {
  try {
    return repairShaderParams(parseBoundedJson(text, MAX_STORED_STYLE));
  } catch {
    return defaultShaderParams();
  }
}

function persistedShaderParams(key: string): RemovableRef<ShaderParams> {
  const params = useStorage(key, defaultShaderParams(), localStorage, {
    ...sync,
    deep: true,
    serializer: { read: readShaderParams, write: (v) => JSON.stringify(v) },
  });
  // Older or partial objects are stored back complete, as every reader sees them.
  const complete = JSON.stringify(params.value);
  if (localStorage.getItem(key) !== complete) localStorage.setItem(key, complete);
  return params;
}

export type PersistedFrameStyle = {
  [K in keyof StoredFrameStyle]: RemovableRef<StoredFrameStyle[K]>;
};

/** Every stored field bound to its key; absent keys are written with their defaults. */
export function usePersistedFrameStyle(): PersistedFrameStyle {
  const d = defaultFrameStyle();
  const k = FRAME_STYLE_KEYS;
  return {
    padding: persistedNumber(k.padding, d.padding),
    borderRadius: persistedNumber(k.borderRadius, d.borderRadius),
    shadowColor: persistedText(k.shadowColor, d.shadowColor),
    shadowBlur: persistedNumber(k.shadowBlur, d.shadowBlur),
    shadowSpread: persistedNumber(k.shadowSpread, d.shadowSpread),
    shadowOpacity: persistedNumber(k.shadowOpacity, d.shadowOpacity),
    shadowX: persistedNumber(k.shadowX, d.shadowX),
    shadowY: persistedNumber(k.shadowY, d.shadowY),
    shadowInset: persistedFlag(k.shadowInset, d.shadowInset),
    background: persistedText(k.background, d.background),
    backgroundBlur: persistedNumber(k.backgroundBlur, d.backgroundBlur),
    shaderEnabled: persistedFlag(k.shaderEnabled, d.shaderEnabled),
    shaderParams: persistedShaderParams(k.shaderParams),
  };
}

export function usePersistedArrowStyle() {
  return {
    arrowColor: persistedText(ARROW_STYLE_KEYS.arrowColor, "#ff0000"),
    arrowStrokeWidth: persistedNumber(ARROW_STYLE_KEYS.arrowStrokeWidth, 5),
  };
}

export function usePersistedBackgroundImageKeys() {
  return {
    path: useStorage<string | null>(BACKGROUND_IMAGE_KEYS.path, null, localStorage, {
      ...sync,
      serializer: { read: (v) => v, write: (v) => v ?? "" },
    }),
    mime: persistedText(BACKGROUND_IMAGE_KEYS.mime, "image/png"),
  };
}
