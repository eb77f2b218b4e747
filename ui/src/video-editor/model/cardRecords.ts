// Cards: full-frame title, intro and outro screens, shown where the edit list has a card
// segment naming them.
import { makeEditorId } from "./editorId";
import { finite, isObject } from "./storedValues";

export const CARD_BACKGROUNDS = ["color", "gradient", "image", "video"] as const;
export type CardBackground = (typeof CARD_BACKGROUNDS)[number];

export interface CardRecord {
  id: string;
  bgType: CardBackground;
  bgColor: string;
  /** A linear gradient; the angle in degrees. */
  bgGradient: { angle: number; from: string; to: string };
  bgImagePath?: string;
  bgVideoPath?: string;
  bgVideoInPoint: number;
  /** 0 until the background video is probed. */
  bgVideoDuration: number;
  bgVideoVolume: number;
  bgVideoHasAudio: boolean;
  title: string;
  subtitle: string;
  textColor: string;
  fontFamily: string;
  /** Fraction of the frame height. */
  titleSize: number;
  logoPath?: string;
  /** Logo height as a fraction of the frame height. */
  logoScale: number;
  fadeIn: number;
  fadeOut: number;
  audioPath?: string;
  audioGain: number;
  audioFadeIn: number;
  audioFadeOut: number;
}

const CARD_DEFAULTS: Readonly<Omit<CardRecord, "id">> = {
  bgType: "color",
  bgColor: "#0a0a0a",
  bgGradient: { angle: 135, from: "#1e293b", to: "#0a0a0a" },
  bgVideoInPoint: 0,
  bgVideoDuration: 0,
  bgVideoVolume: 0,
  bgVideoHasAudio: false,
  title: "",
  subtitle: "",
  textColor: "#ffffff",
  fontFamily: "Arial",
  titleSize: 0.12,
  logoScale: 0.2,
  fadeIn: 0.4,
  fadeOut: 0.4,
  audioGain: 1,
  audioFadeIn: 0.4,
  audioFadeOut: 0.4,
};

/** Where in a card of length `d` its fades first let it be drawn at its strongest. */
export function cardPeakTime(card: Pick<CardRecord, "fadeIn" | "fadeOut">, d: number): number {
  const fadeIn = Math.max(0, card.fadeIn);
  const fadeOut = Math.max(0, card.fadeOut);
  if (fadeIn + fadeOut <= d) return fadeIn;
  return (d * fadeIn) / (fadeIn + fadeOut);
}

/** A card with every default and a new id, the given fields laid over them. */
export function newCard(fields: Partial<CardRecord> = {}): CardRecord {
  return {
    id: makeEditorId("card"),
    ...CARD_DEFAULTS,
    bgGradient: { ...CARD_DEFAULTS.bgGradient },
    ...fields,
  };
}

/**
 * The cards of a stored list, each complete: entries without an id are dropped, a member of
 * the wrong type takes its default, other members are left out, and `mapPath` turns each
 * stored file path into the one to use.
 */
export function readCards(value: unknown, mapPath: (path: string) => string): CardRecord[] {
  if (!Array.isArray(value)) return [];
  const cards: CardRecord[] = [];
  for (const entry of value as unknown[]) {
    if (!isObject(entry) || typeof entry.id !== "string" || entry.id === "") continue;
    const d = CARD_DEFAULTS;
    const text = (v: unknown, fallback: string) => (typeof v === "string" ? v : fallback);
    const number = (v: unknown, fallback: number) => (finite(v) ? v : fallback);
    const length = (v: unknown, fallback: number) => Math.max(0, number(v, fallback));
    const gradient = isObject(entry.bgGradient) ? entry.bgGradient : {};
    const card: CardRecord = {
      id: entry.id,
      bgType:
        entry.bgType === "gradient" || entry.bgType === "image" || entry.bgType === "video"
          ? entry.bgType
          : "color",
      bgColor: text(entry.bgColor, d.bgColor),
      bgGradient: {
        angle: number(gradient.angle, d.bgGradient.angle),
        from: text(gradient.from, d.bgGradient.from),
        to: text(gradient.to, d.bgGradient.to),
      },
      bgVideoInPoint: length(entry.bgVideoInPoint, d.bgVideoInPoint),
      bgVideoDuration: length(entry.bgVideoDuration, d.bgVideoDuration),
      bgVideoVolume: length(entry.bgVideoVolume, d.bgVideoVolume),
      bgVideoHasAudio: entry.bgVideoHasAudio === true,
      title: text(entry.title, d.title),
      subtitle: text(entry.subtitle, d.subtitle),
      textColor: text(entry.textColor, d.textColor),
      fontFamily: text(entry.fontFamily, d.fontFamily),
      titleSize: number(entry.titleSize, d.titleSize),
      logoScale: number(entry.logoScale, d.logoScale),
      fadeIn: length(entry.fadeIn, d.fadeIn),
      fadeOut: length(entry.fadeOut, d.fadeOut),
      audioGain: number(entry.audioGain, d.audioGain),
      audioFadeIn: length(entry.audioFadeIn, d.audioFadeIn),
      audioFadeOut: length(entry.audioFadeOut, d.audioFadeOut),
    };
    for (const key of ["bgImagePath", "bgVideoPath", "logoPath", "audioPath"] as const) {
      const path = entry[key];
      if (typeof path === "string" && path !== "") card[key] = mapPath(path);
    }
    cards.push(card);
  }
  return cards;
}
