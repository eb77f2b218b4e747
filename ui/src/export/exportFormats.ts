// The export's formats, one row each in tables the compiler holds complete: a new format is a
// row here, and each dispatch over formats reads its row or is a switch whose default fails to
// compile for a format it does not name (the dialog's settings, how the export is made, the
// encoder of a container). The page writes its frames into an MP4 or a WebM container; a GIF is
// made by the core from an MP4 the page writes. The core's sound mix and part join tell the
// containers apart themselves, by the output's extension or the format they are given.
import { Mp4OutputFormat, WebMOutputFormat, type OutputFormat } from "mediabunny";
import type { VideoCodecChoice } from "./encoderChoice";

export type ExportFormat = "mp4" | "webm" | "gif";
/** The containers the page writes an export's frames into. */
export type VideoContainer = "mp4" | "webm";

export interface MenuEntry<T> {
  value: T;
  label: string;
}

export interface FormatRow {
  /** The format's own name, the same in every language. */
  label: string;
  /** The save dialog's filter name. */
  filterName: string;
  /** With its dot. */
  extension: string;
  /** The container the page renders the frames into. */
  container: VideoContainer;
  /** Whether its codec is the user's choice (a GIF's frames are the core's to encode). */
  choosesCodec: boolean;
  /** The catalogue key of the line under the format menu. */
  hint: string;
}

export const FORMAT_TABLE: Record<ExportFormat, FormatRow> = {
  mp4: {
    label: "MP4",
    filterName: "MP4 Video",
    extension: ".mp4",
    container: "mp4",
    choosesCodec: true,
    hint: "video_editor.format_hint_new",
  },
  webm: {
    label: "WebM",
    filterName: "WebM Video",
    extension: ".webm",
    container: "webm",
    choosesCodec: true,
    hint: "video_editor.format_hint_new",
  },
  gif: {
    label: "GIF",
    filterName: "Animated GIF",
    extension: ".gif",
    container: "mp4",
    choosesCodec: false,
    hint: "video_editor.format_hint_gif",
  },
};

export interface ContainerRow {
  /** The muxer: front to back only, so that the file streams to disk; the mix makes the final file. */
  muxer: () => OutputFormat;
  /** The codecs it takes, the first the one a change to this format starts at. */
  codecs: readonly MenuEntry<VideoCodecChoice>[];
}

export const CONTAINER_TABLE: Record<VideoContainer, ContainerRow> = {
  mp4: {
    muxer: () => new Mp4OutputFormat({ fastStart: "fragmented" }),
    codecs: [{ value: "avc", label: "H.264 (AVC)" }],
  },
  webm: {
    muxer: () => new WebMOutputFormat({ appendOnly: true }),
    codecs: [
      { value: "vp9", label: "VP9" },
      { value: "vp8", label: "VP8" },
    ],
  },
};

/** The codecs a format's menu offers: those of the container its frames are rendered into. */
export const codecsOf = (format: ExportFormat) =>
  CONTAINER_TABLE[FORMAT_TABLE[format].container].codecs;
