// The frame around a screenshot or a recording (padding, corners, shadow, background): its
// fields and defaults, shared by the screenshot editor, the video preview and the export.
import { defaultShaderParams, type ShaderParams } from "./shader/params";

export interface FrameStyle {
  padding: number;
  borderRadius: number;
  shadowColor: string;
  shadowBlur: number;
  shadowSpread: number;
  shadowOpacity: number;
  shadowX: number;
  shadowY: number;
  shadowInset: boolean;
  background: string;
  /** A data URL, or null. */
  backgroundImage: string | null;
  backgroundBlur: number;
  shaderEnabled: boolean;
  shaderParams: ShaderParams;
}

export type StoredFrameStyle = Omit<FrameStyle, "backgroundImage">;

export const DEFAULT_BACKGROUND = "linear-gradient(135deg, #667eea 0%, #764ba2 100%)";

export function defaultFrameStyle(): StoredFrameStyle {
  return {
    padding: 64,
    borderRadius: 12,
    shadowColor: "#000000",
    shadowBlur: 20,
    shadowSpread: 0,
    shadowOpacity: 0.4,
    shadowX: 0,
    shadowY: 10,
    shadowInset: false,
    background: DEFAULT_BACKGROUND,
    backgroundBlur: 0,
    shaderEnabled: false,
    shaderParams: defaultShaderParams(),
  };
}

/** The shadow colour with its opacity: the six hex digits after "#", else black. */
export function shadowRgba(color: string, opacity: number): string {
  const hex = color.startsWith("#") ? color.slice(1, 7) : "000000";
  const value = /^[0-9a-f]{6}$/i.test(hex) ? parseInt(hex, 16) : 0;
  return `rgba(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255}, ${opacity})`;
}
