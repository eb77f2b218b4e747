// The controls row's rules that do not need a page: where a button's tip goes, whether an auto
// zoom would replace keyframes, and the speed popover's presets and label.

export const TIP_DELAY_MS = 400;
export const TIP_HIDE_MS = 2500;
const TIP_GAP = 6;
const TIP_EDGE = 8;

export interface TipPlace {
  /** Centre x, fixed position. */
  left: number;
  /** Distance of the tip's bottom from the window's top. */
  top: number;
}

/** Centred 6 px above the button, the centre held so that the tip's guessed width fits. */
export function tipPlacement(
  button: { left: number; width: number; top: number },
  text: string,
  windowWidth: number,
): TipPlace {
  const half = Math.min(text.length * 7 + 20, 260) / 2;
  const centre = button.left + button.width / 2;
  const lo = TIP_EDGE + half;
  const hi = windowWidth - TIP_EDGE - half;
  return {
    left: lo > hi ? windowWidth / 2 : Math.min(Math.max(centre, lo), hi),
    top: button.top - TIP_GAP,
  };
}

/** With a selection: a keyframe inside it, ends included; without: any keyframe. */
export function autoZoomReplaces(
  keyframes: readonly { time: number }[],
  range: { start: number; end: number } | null,
): boolean {
  if (!range) return keyframes.length > 0;
  return keyframes.some((k) => k.time >= range.start && k.time <= range.end);
}

export const SPEED_PRESETS = [0.25, 0.5, 1, 1.5, 2, 4];
export const SPEED_MIN = 0.25;
export const SPEED_MAX = 4;

export const clampSpeed = (v: number) => Math.min(SPEED_MAX, Math.max(SPEED_MIN, v));

/** Up to two decimals, trailing zeros dropped, and "×". */
export const speedLabel = (v: number) => `${Number(v.toFixed(2))}×`;

export const isPreset = (preset: number, speed: number) => Math.abs(preset - speed) < 0.001;
