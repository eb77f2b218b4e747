// The sliders of the style panels: what each one moves, its label key, range, step and how its
// value is shown.

import type { SliderRange } from "../../ui/sliderRange";

type EditorNumber =
  | "arrowStrokeWidth"
  | "backgroundBlur"
  | "shadowOpacity"
  | "shadowBlur"
  | "shadowSpread"
  | "shadowX"
  | "shadowY"
  | "padding"
  | "borderRadius";

const L = "editor.properties.";
const px = { unit: "px" } as const;
const oneDecimal = { digits: 1 } as const;

export const ARROW_WIDTH: SliderRange<EditorNumber> = {
  field: "arrowStrokeWidth",
  label: L + "thickness",
  min: 1,
  max: 20,
  ...px,
};

export const BACKGROUND_BLUR: SliderRange<EditorNumber> = {
  field: "backgroundBlur",
  label: L + "background_blur",
  min: 0,
  max: 20,
  ...px,
};

export const SHADOW: SliderRange<EditorNumber>[] = [
  { field: "shadowOpacity", label: L + "opacity", min: 0, max: 1, step: 0.05, digits: null },
  { field: "shadowBlur", label: L + "blur", min: 0, max: 100, ...px },
  { field: "shadowSpread", label: L + "spread", min: -20, max: 50, ...px },
];

/** Shown side by side. */
export const SHADOW_OFFSET: SliderRange<EditorNumber>[] = [
  { field: "shadowX", label: L + "x", min: -50, max: 50 },
  { field: "shadowY", label: L + "y", min: -50, max: 50 },
];

export const DIMENSIONS: SliderRange<EditorNumber>[] = [
  { field: "padding", label: L + "padding", min: 0, max: 100, ...px },
  { field: "borderRadius", label: L + "border_radius", min: 0, max: 50, ...px },
];

export const SHADER_SPEED: SliderRange<"speed"> = {
  field: "speed",
  label: L + "shader_speed",
  min: 0.1,
  max: 3,
  step: 0.1,
  ...oneDecimal,
};

export const BLOB: SliderRange<"size" | "deformation">[] = [
  { field: "size", label: L + "shader_size", min: 0.2, max: 2, step: 0.05, ...oneDecimal },
  {
    field: "deformation",
    label: L + "shader_deformation",
    min: 0,
    max: 3,
    step: 0.1,
    ...oneDecimal,
  },
];

export const SWIRL: SliderRange<"strength" | "speed">[] = [
  { field: "strength", label: L + "shader_strength", min: 0, max: 3, step: 0.1, ...oneDecimal },
  { field: "speed", label: L + "shader_speed", min: 0.1, max: 2, step: 0.1, ...oneDecimal },
];

export const HALFTONE: SliderRange<"strength" | "size">[] = [
  { field: "strength", label: L + "shader_strength", min: 0, max: 1, step: 0.01, digits: 2 },
  { field: "size", label: L + "shader_size", min: 2, max: 20, step: 0.5, ...oneDecimal },
];
