// The export dialog's choices, their menus and the save dialog of each format. The labels
// are the formats' and codecs' own names, the same in every language; the quality presets'
// are catalogue keys.
import type { DialogFilter } from "../shell/dialog";
import type { QualityName, VideoCodecChoice } from "./encoderChoice";
import type { ExportFormat } from "./exportPaths";

export interface MenuEntry<T> {
  value: T;
  label: string;
}

export const FORMATS: MenuEntry<ExportFormat>[] = [
  { value: "mp4", label: "MP4" },
  { value: "webm", label: "WebM" },
  { value: "gif", label: "GIF" },
];

export function codecsFor(format: ExportFormat): MenuEntry<VideoCodecChoice>[] {
  if (format === "webm") {
    return [
      { value: "vp9", label: "VP9" },
      { value: "vp8", label: "VP8" },
    ];
  }
  return [{ value: "avc", label: "H.264 (AVC)" }];
}

export const QUALITY_MENU: MenuEntry<QualityName>[] = [
  { value: "QUALITY_VERY_HIGH", label: "video_editor.quality_very_high" },
  { value: "QUALITY_HIGH", label: "video_editor.quality_high" },
  { value: "QUALITY_MEDIUM", label: "video_editor.quality_medium" },
  { value: "QUALITY_LOW", label: "video_editor.quality_low" },
];

export const GIF_FPS_MENU: MenuEntry<number>[] = [10, 15, 20, 24].map((fps) => ({
  value: fps,
  label: `${fps} FPS`,
}));

export const GIF_WIDTH_MENU: MenuEntry<number>[] = [320, 480, 640, 800, 960].map((width) => ({
  value: width,
  label: `${width}px`,
}));

export interface ExportChoices {
  format: ExportFormat;
  codec: VideoCodecChoice;
  quality: QualityName;
  gifFps: number;
  gifWidth: number;
}

export const defaultChoices = (): ExportChoices => ({
  format: "mp4",
  codec: "avc",
  quality: "QUALITY_HIGH",
  gifFps: 15,
  gifWidth: 640,
});

/** MP4 takes H.264, WebM starts at VP9; a GIF keeps the codec it had. */
export function codecAfterFormat(format: ExportFormat, codec: VideoCodecChoice): VideoCodecChoice {
  if (format === "mp4") return "avc";
  if (format === "webm") return "vp9";
  return codec;
}

const FILTER_NAMES: Record<ExportFormat, string> = {
  gif: "Animated GIF",
  mp4: "MP4 Video",
  webm: "WebM Video",
};

export function saveDialogOptions(format: ExportFormat): {
  defaultPath: string;
  filters: DialogFilter[];
} {
  return {
    defaultPath: `exported_video.${format}`,
    filters: [{ name: FILTER_NAMES[format], extensions: [format] }],
  };
}
