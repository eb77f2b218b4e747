// What the overlay panel shows and writes that is more than a field: its title, the timing
// fields' limits and the values they write.
import {
  MIN_OVERLAY_LENGTH,
  clampOverlayEnd,
  clampOverlayStart,
  type OverlayRecord,
} from "../model/overlayRecords";

/** The end fields' limit: the edit's length, or the overlay's own end while there is none. */
export const timingLimit = (o: OverlayRecord, duration: number) =>
  duration > 0 ? duration : o.end;

/** The start a typed or chosen time gives; null when the field holds no number. */
export function startFrom(o: OverlayRecord, value: number): number | null {
  return Number.isFinite(value) ? clampOverlayStart(value, o.end) : null;
}

export function endFrom(o: OverlayRecord, value: number, duration: number): number | null {
  return Number.isFinite(value) ? clampOverlayEnd(value, o.start, timingLimit(o, duration)) : null;
}

/** The start field's largest value, with the one decimal the field shows. */
export const startMax = (o: OverlayRecord) =>
  (Math.floor((o.end - MIN_OVERLAY_LENGTH) * 10 + 1e-9) / 10).toFixed(1);
