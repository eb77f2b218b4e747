// The tiles of the history panel: screenshots and recordings in one list, newest first.
import type { VideoHistoryEntry } from "../video-editor/videoHistory";
import type { HistoryEntry } from "../screenshot-editor/history/history";

interface PanelItemBase {
  id: string;
  timestamp: number;
  /** An object URL of the picture, or empty while there is none. */
  thumbnail: string;
}

export type HistoryPanelItem =
  | (PanelItemBase & { type: "screenshot"; data: Blob })
  | (PanelItemBase & { type: "video"; videoData: VideoHistoryEntry });

export function historyPanelItems(
  screenshots: readonly HistoryEntry[],
  screenshotUrls: Readonly<Record<string, string>>,
  videos: readonly VideoHistoryEntry[],
  videoUrls: Readonly<Record<string, string>>,
): HistoryPanelItem[] {
  const items: HistoryPanelItem[] = [
    ...screenshots.map((e) => ({
      id: e.id,
      type: "screenshot" as const,
      timestamp: e.timestamp,
      thumbnail: screenshotUrls[e.id] ?? "",
      data: e.data,
    })),
    ...videos.map((v) => ({
      id: v.id,
      type: "video" as const,
      timestamp: v.timestamp,
      thumbnail: videoUrls[v.id] ?? "",
      videoData: v,
    })),
  ];
  return items.sort((a, b) => b.timestamp - a.timestamp);
}

/** Whole minutes, a colon and two-digit seconds, both rounded down: 125.7 s is "2:05". */
export function formatDuration(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}
