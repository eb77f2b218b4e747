// The custom background picture, kept as a file in the application data folder so that local
// storage holds only its path.
import { exists, mkdir, readFile, writeFile } from "../../shell/fs";
import { appDataDir, join } from "../../shell/path";

export const BACKGROUND_FILE_STEM = "lumaquill-custom-background.";

/** The file name for a picture of this MIME type; types other than JPEG and WebP are named PNG. */
export function backgroundFileName(mime: string): string {
  const ext = mime === "image/jpeg" ? "jpg" : mime === "image/webp" ? "webp" : "png";
  return BACKGROUND_FILE_STEM + ext;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface StoredBackground {
  path: string;
  mime: string;
}

/** Writes a data URL's picture to the backgrounds folder; fails on anything but a base64 data URL. */
export async function saveCustomBackground(dataUrl: string): Promise<StoredBackground> {
  const match = /^data:([^;]+);base64,(.+)$/s.exec(dataUrl);
  if (!match) throw new Error("not a base64 data URL");
  const mime = match[1]!;
  const bytes = base64ToBytes(match[2]!);
  const folder = await join(await appDataDir(), "backgrounds");
  await mkdir(folder, { recursive: true });
  const path = await join(folder, backgroundFileName(mime));
  await writeFile(path, bytes);
  return { path, mime };
}

/** The stored picture as a data URL of its stored type, or null when the file is gone. */
export async function loadCustomBackground(path: string, mime: string): Promise<string | null> {
  if (!(await exists(path))) return null;
  const bytes = await readFile(path);
  return `data:${mime || "image/png"};base64,${bytesToBase64(bytes)}`;
}
