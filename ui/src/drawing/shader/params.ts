// The shader background's parameters: defaults, the random draw and the repair of stored values.

export interface ShaderBlob {
  enabled: boolean;
  colorA: string;
  colorB: string;
  size: number;
  deformation: number;
}

export interface ShaderParams {
  speed: number;
  baseColor: string;
  blob1: ShaderBlob;
  blob2: ShaderBlob;
  swirl: { enabled: boolean; strength: number; speed: number };
  halftone: { enabled: boolean; strength: number; size: number };
}

export const DEFAULT_SHADER_PARAMS: Readonly<ShaderParams> = Object.freeze({
  speed: 0.4,
  baseColor: "#0a0812",
  blob1: { enabled: true, colorA: "#6366f1", colorB: "#a855f7", size: 1.1, deformation: 1.4 },
  blob2: { enabled: true, colorA: "#ec4899", colorB: "#06b6d4", size: 1, deformation: 1.6 },
  swirl: { enabled: true, strength: 1.4, speed: 0.5 },
  halftone: { enabled: false, strength: 0.6, size: 6 },
});

export const SHADER_PALETTE = [
  "#6366f1", "#8b5cf6", "#a855f7", "#ec4899", "#f43f5e", "#06b6d4", "#0ea5e9",
  "#3b82f6", "#10b981", "#84cc16", "#f59e0b", "#ef4444", "#14b8a6", "#e879f9",
  "#fb923c", "#ffffff", "#f0f9ff", "#fdf4ff", "#fff7ed", "#f0fdf4",
] as const; // prettier-ignore

export const LIGHT_BASE_COLORS = ["#ffffff", "#f8f8ff", "#fff0f5", "#f0f8ff", "#fffaf0", "#f5f5f5"];
export const DARK_BASE_COLORS = ["#0a0812", "#0d0d1a", "#0f0a1e", "#050510", "#0a1628", "#1a0a0a"];

export function defaultShaderParams(): ShaderParams {
  return structuredClone(DEFAULT_SHADER_PARAMS) as ShaderParams;
}

const pick = <T>(list: readonly T[]): T => list[Math.floor(Math.random() * list.length)]!;
const draw = (lo: number, hi: number) => Math.round((lo + Math.random() * (hi - lo)) * 10) / 10;

export function randomShaderParams(): ShaderParams {
  const blob = (enabled: boolean, size: [number, number]): ShaderBlob => ({
    enabled,
    colorA: pick(SHADER_PALETTE),
    colorB: pick(SHADER_PALETTE),
    size: draw(...size),
    deformation: draw(0.5, 2.5),
  });
  const speed = draw(0.2, 1.2);
  const baseColor = pick(Math.random() < 0.5 ? LIGHT_BASE_COLORS : DARK_BASE_COLORS);
  const blob1 = blob(true, [0.6, 1.8]);
  const blob2 = blob(Math.random() < 0.8, [0.6, 1.6]);
  const swirl = { enabled: Math.random() < 0.7, strength: draw(0.5, 2.5), speed: draw(0.2, 1.5) };
  const halftone = { enabled: Math.random() < 0.4, strength: draw(0.3, 0.8), size: draw(4, 12) };
  return { speed, baseColor, blob1, blob2, swirl, halftone };
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

// Each field of `value` whose type matches the default's; the default for the rest.
function filled<T>(defaults: T, value: unknown): T {
  if (!isObject(defaults)) {
    if (typeof value !== typeof defaults) return defaults;
    return typeof value === "number" && !Number.isFinite(value) ? defaults : (value as T);
  }
  const source = isObject(value) ? value : {};
  const out: Record<string, unknown> = {};
  for (const [key, fallback] of Object.entries(defaults)) out[key] = filled(fallback, source[key]);
  return out as T;
}

// Keys of an older parameter shape whose values mean something else today.
const RETIRED_KEYS = ["color1", "chromaticAberration", "bands", "filmGrain"];

/**
 * Stored parameters as a complete object. An older shape (a retired key, or no `blob1`) becomes
 * the defaults; otherwise each missing or wrongly typed field takes its default, so that every
 * reader can rely on the whole object.
 */
export function repairShaderParams(value: unknown): ShaderParams {
  if (!isObject(value) || !("blob1" in value) || RETIRED_KEYS.some((k) => k in value)) {
    return defaultShaderParams();
  }
  return filled(defaultShaderParams(), value);
}
