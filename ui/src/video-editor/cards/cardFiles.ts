// The files a card is given: chosen one at a time in the shell's file dialog, by kind.
import { open, type DialogFilter } from "../../shell/dialog";
import { logFailure } from "../editorLog";

export type CardFileKind = "image" | "video" | "audio";

export const CARD_FILE_FILTERS: Record<CardFileKind, DialogFilter> = {
  image: { name: "Image", extensions: ["png", "jpg", "jpeg", "webp", "gif", "bmp"] },
  video: { name: "Video", extensions: ["mp4", "mov", "webm", "mkv", "m4v"] },
  audio: { name: "Audio", extensions: ["mp3", "wav", "aac", "ogg", "m4a"] },
};

/** The chosen file, or null when the choice was cancelled (or the dialog failed). */
export async function chooseCardFile(kind: CardFileKind): Promise<string | null> {
  try {
    const chosen = await open({ multiple: false, filters: [CARD_FILE_FILTERS[kind]] });
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  } catch (error) {
    logFailure("[Cards] file choice failed:", error);
    return null;
  }
}

/** A path's last component. */
export const fileName = (path: string): string =>
  path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
