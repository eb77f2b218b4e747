// The files an export writes beside its output. Extensions are matched whatever their letter
// case ("clip.MP4" is an MP4), and a temporary file never takes the output's own name: the mix
// reads it while it writes the output, and removes it afterwards.
import { FORMAT_TABLE, type ExportFormat, type VideoContainer } from "./exportFormats";

export type { ExportFormat } from "./exportFormats";

const extensionOf = (format: ExportFormat) => FORMAT_TABLE[format].extension;

function stripExtension(path: string, extension: string): string {
  return path.toLowerCase().endsWith(extension) ? path.slice(0, -extension.length) : path;
}

/** The path with the format's extension added unless it already ends in it (any case). */
export function withFormatExtension(path: string, format: ExportFormat): string {
  const extension = extensionOf(format);
  return path.toLowerCase().endsWith(extension) ? path : path + extension;
}

/**
 * The rendered video of an MP4 or WebM export, before its sound is mixed in: the output's stem,
 * "_temp_video", a mark of this export (two exports to one folder do not share it) and the
 * format's own extension.
 */
export function temporaryVideoPath(output: string, format: VideoContainer, mark: string): string {
  const extension = extensionOf(format);
  const path = `${stripExtension(output, extension)}_temp_video_${mark}${extension}`;
  if (path === output) throw new Error(`The temporary video would overwrite ${output}`);
  return path;
}

/**
 * The silent MP4 a GIF is made from: the GIF's stem and "_temp_gif.mp4", the one name the GIF
 * command removes once the GIF is made.
 */
export function temporaryGifVideoPath(output: string): string {
  const path = `${stripExtension(output, ".gif")}_temp_gif.mp4`;
  if (path === output) throw new Error(`The temporary video would overwrite ${output}`);
  return path;
}

/**
 * The file of part `index` of the temporary video `video`, when the frames are made in parts:
 * the video's mark with "p" and the part's number, a name the core knows as an export's own.
 */
export function temporaryPartPath(video: string, index: number): string {
  const rendered = /^(.*_temp_video_[A-Za-z0-9]+)(\.[A-Za-z0-9]+)$/.exec(video);
  if (rendered) return `${rendered[1]}p${index}${rendered[2]}`;
  const gif = /^(.*)_temp_gif\.mp4$/i.exec(video);
  if (gif) return `${gif[1]}_temp_video_gifp${index}.mp4`;
  throw new Error(`Not an export's temporary video: ${video}`);
}

/** A mark unique to one export of this window. */
export const exportMark = (now = Date.now()) => now.toString(36);
