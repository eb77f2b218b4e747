// Where the strip's popovers sit on the page (fixed positions, window pixels): above the strip,
// inside the window; the keyframe popover goes below the strip when there is no room above.

export const KEYFRAME_POPOVER_WIDTH = 300;
/** The height the keyframe popover's placement reckons with. */
export const KEYFRAME_POPOVER_HEIGHT = 220;
export const FREEZE_POPOVER_WIDTH = 150;
const GAP = 8;
const EDGE = 8;

export interface StripBox {
  left: number;
  top: number;
  bottom: number;
}

export interface PopoverPlace {
  left: number;
  /** Window y of the popover's bottom edge. */
  bottom: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

/** The keyframe popover for a marker at window x `markerX`. */
export function keyframePopoverPlace(markerX: number, strip: StripBox, windowWidth: number) {
  const left = clamp(markerX - 160, EDGE, windowWidth - KEYFRAME_POPOVER_WIDTH - 28);
  const roomAbove = strip.top >= KEYFRAME_POPOVER_HEIGHT + GAP;
  const bottom = roomAbove ? strip.top - GAP : strip.bottom + KEYFRAME_POPOVER_HEIGHT + GAP;
  return { left, bottom } satisfies PopoverPlace;
}

/** The freeze popover centred over the freeze's middle at strip x `middleX`. */
export function freezePopoverPlace(middleX: number, strip: StripBox, windowWidth: number) {
  const left = clamp(
    middleX + strip.left - FREEZE_POPOVER_WIDTH / 2,
    EDGE,
    windowWidth - FREEZE_POPOVER_WIDTH - EDGE,
  );
  return { left, bottom: strip.top - GAP } satisfies PopoverPlace;
}
