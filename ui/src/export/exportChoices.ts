// The export dialog's choices, their menus and the save dialog of each format. The labels
// are the formats' and codecs' own names, the same in every language; the quality presets'
// are catalogue keys.
import type { DialogFilter } from "../shell/dialog";
import type { QualityName, VideoCodecChoice } from "./encoderChoice";
import { FORMAT_TABLE, codecsOf, type ExportFormat, type MenuEntry } from "./exportFormats";

export type { MenuEntry } from "./exportFormats";

export const FORMATS: MenuEntry<ExportFormat>[] = (Object.keys(FORMAT_TABLE) as ExportFormat[]).map(
  (value) => ({ value, label: FORMAT_TABLE[value].label }),
);

export const codecsFor = (format: ExportFormat): MenuEntry<VideoCodecChoice>[] => [
  ...codecsOf(format),
];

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

/** A format starts at its first codec (MP4 at H.264, WebM at VP9); a GIF keeps the one it had. */
export function codecAfterFormat(format: ExportFormat, codec: VideoCodecChoice): VideoCodecChoice {
  return FORMAT_TABLE[format].choosesCodec ? codecsOf(format)[0]!.value : codec;
}

export function saveDialogOptions(format: ExportFormat): {
  defaultPath: string;
  filters: DialogFilter[];
} {
  const { extension, filterName } = FORMAT_TABLE[format];
  return {
    defaultPath: `exported_video${extension}`,
    filters: [{ name: filterName, extensions: [extension.slice(1)] }],
  };
}
