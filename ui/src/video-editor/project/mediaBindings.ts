// Each file the open edit refers to, with the name it has in a project folder and a way to
// read and move its path. A save copies by these names and a consolidation keeps them, so two
// files must never share a name: the later copy would overwrite the earlier.
import type { Ref } from "vue";
import type { CardRecord } from "../model/cardRecords";
import type { EditorSession } from "../model/sessionRecords";
import type { VoClip } from "../model/voClips";
import type { MediaKey } from "./projectManifest";
import {
  assetExtension,
  baseName,
  isInsideProject,
  isLocalAssetName,
  safeIdPart,
} from "./projectPaths";

export interface MediaBinding {
  /** The manifest's `media` key, or the card field or clip the file belongs to. */
  media: MediaKey | "card" | "voClip";
  assetName: string;
  /** Of a card's file: the card's id and the field that names the file. */
  owner?: { id: string; field: CardFileField };
  get: () => string;
  set: (path: string) => void;
}

export interface BindingSources {
  session: Ref<EditorSession | null>;
  musicTrackPath: Ref<string | null>;
  cards: Ref<CardRecord[]>;
  voClips: Ref<VoClip[]>;
}

const SESSION_MEDIA = [
  ["video", "videoPath", "video", ".mp4"],
  ["audioSystem", "audioSystemPath", "audio_sys", ".wav"],
  ["audioMic", "audioMicPath", "audio_mic", ".wav"],
  ["tracking", "trackingPath", "tracking.json", ""],
  ["webcam", "webcamPath", "webcam", ".mp4"],
] as const;

export const CARD_FILES = [
  ["bgImagePath", "_bg", ".png"],
  ["logoPath", "_logo", ".png"],
  ["audioPath", "_audio", ".mp3"],
  ["bgVideoPath", "_bgvideo", ".mp4"],
] as const;

export type CardFileField = (typeof CARD_FILES)[number][0];

interface Draft {
  media: MediaBinding["media"];
  owner?: MediaBinding["owner"];
  get: () => string;
  set: (path: string) => void;
  /** A fixed name, or the name made from an id part (numbered when taken). */
  name: string | ((idPart: string) => string);
  id?: string;
}

const sameFile = (a: string, b: string) =>
  a.replace(/\\/g, "/").toLowerCase() === b.replace(/\\/g, "/").toLowerCase();

/**
 * The bindings in their order: the session's files, the music, each card's four files, every
 * voice-over clip. With `folder`, a card file or clip already directly in it keeps its own
 * name there (a take recorded into the project is its own asset); a made name another file
 * holds gets "-2", "-3"… after its id part.
 */
export function mediaBindings(s: BindingSources, folder: string | null): MediaBinding[] {
  const drafts: Draft[] = [];
  const open = s.session.value;
  if (open) {
    for (const [media, key, stem, fallback] of SESSION_MEDIA) {
      const path = open[key];
      if (typeof path !== "string" || path === "") continue;
      drafts.push({
        media,
        get: () => (s.session.value?.[key] as string | undefined) ?? "",
        set: (p) => void (s.session.value![key] = p),
        name: media === "tracking" ? stem : stem + assetExtension(path, fallback),
      });
    }
  }
  const music = s.musicTrackPath.value;
  if (music) {
    drafts.push({
      media: "music",
      get: () => s.musicTrackPath.value ?? "",
      set: (p) => void (s.musicTrackPath.value = p),
      name: "music" + assetExtension(music, ".mp3"),
    });
  }
  for (const card of s.cards.value) {
    for (const [key, role, fallback] of CARD_FILES) {
      const path = card[key];
      if (!path) continue;
      drafts.push({
        media: "card",
        get: () => card[key] ?? "",
        set: (p) => void (card[key] = p),
        name: (id) => `card_${id}${role}${assetExtension(path, fallback)}`,
        id: card.id,
        owner: { id: card.id, field: key },
      });
    }
  }
  for (const clip of s.voClips.value) {
    drafts.push({
      media: "voClip",
      get: () => clip.path,
      set: (p) => void (clip.path = p),
      name: (id) => `${id}.wav`,
      id: clip.id,
    });
  }
  return named(drafts, folder);
}

function named(drafts: Draft[], folder: string | null): MediaBinding[] {
  // Name → the file that has it; fixed names and files already in the folder come first.
  const holders = new Map<string, string>();
  const names = new Map<Draft, string>();
  const inFolder = (d: Draft) =>
    folder !== null &&
    typeof d.name === "function" &&
    d.get() !== "" &&
    isInsideProject(d.get(), folder) &&
    isLocalAssetName(baseName(d.get()));
  for (const d of drafts) {
    const name = typeof d.name === "string" ? d.name : inFolder(d) ? baseName(d.get()) : null;
    if (name === null) continue;
    names.set(d, name);
    if (!holders.has(name)) holders.set(name, d.get());
  }
  for (const d of drafts) {
    if (names.has(d) || typeof d.name === "string") continue;
    const base = safeIdPart(d.id ?? "");
    for (let n = 1; ; n++) {
      const name = d.name(n === 1 ? base : `${base}-${n}`);
      const holder = holders.get(name);
      if (holder === undefined || sameFile(holder, d.get())) {
        holders.set(name, d.get());
        names.set(d, name);
        break;
      }
    }
  }
  return drafts.map((d) => ({
    media: d.media,
    assetName: names.get(d)!,
    ...(d.owner ? { owner: d.owner } : {}),
    get: d.get,
    set: d.set,
  }));
}
