// The sound under cards, as clips on the output-time axis: a card's own sound file and its
// background video's sound, each laid over the card's span. Derived afresh from the edit list
// and the cards, never stored.
import { segmentLength, type EditSegment } from "./editList";
import type { CardRecord } from "./cardRecords";
import type { VoClip } from "./voClips";

export const CARD_AUDIO_PREFIX = "cardaud_";
export const CARD_VIDEO_AUDIO_PREFIX = "cardbgv_";

const fadeWithin = (fade: number, length: number) => Math.min(fade, length / 2);

export function cardAudioClips(
  list: readonly EditSegment[],
  cardById: (id: string) => CardRecord | null | undefined,
): VoClip[] {
  const clips: VoClip[] = [];
  let t = 0;
  for (const segment of list) {
    const length = segmentLength(segment);
    const card = segment.kind === "card" ? cardById(segment.cardId) : null;
    if (card) {
      if (card.audioPath) {
        clips.push({
          id: CARD_AUDIO_PREFIX + card.id,
          path: card.audioPath,
          start: t,
          duration: length,
          inPoint: 0,
          gain: card.audioGain,
          crossIn: fadeWithin(card.audioFadeIn, length),
          crossOut: fadeWithin(card.audioFadeOut, length),
        });
      }
      if (
        card.bgType === "video" &&
        card.bgVideoPath &&
        card.bgVideoHasAudio &&
        card.bgVideoVolume > 0
      ) {
        clips.push({
          id: CARD_VIDEO_AUDIO_PREFIX + card.id,
          path: card.bgVideoPath,
          start: t,
          duration: length,
          inPoint: card.bgVideoInPoint,
          gain: card.bgVideoVolume,
          crossIn: fadeWithin(card.fadeIn, length),
          crossOut: fadeWithin(card.fadeOut, length),
        });
      }
    }
    t += length;
  }
  return clips;
}
