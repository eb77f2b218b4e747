// The card shown at the playhead, with what its drawing needs: its span and the time into it.
import { cardAtTimeline, segmentLength, timelineLength, type EditSegment } from "../model/editList";
import type { CardRecord } from "../model/cardRecords";

export interface ShownCard {
  card: CardRecord;
  /** The card segment's length. */
  duration: number;
  /** Seconds since the segment's start. */
  local: number;
}

/** At or past the end of the edit the last segment is the one shown. */
export function currentCard(
  list: readonly EditSegment[],
  t: number,
  cardById: (id: string) => CardRecord | null,
): ShownCard | null {
  const time = Math.min(Math.max(t, 0), timelineLength(list));
  const found = cardAtTimeline(list, time);
  const card = found && cardById(found.seg.cardId);
  if (!found || !card) return null;
  return { card, duration: segmentLength(found.seg), local: found.local };
}
