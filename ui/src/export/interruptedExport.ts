// An export marks itself in storage while it runs, with the files it writes. A page that dies
// with its web process (it comes back by itself) takes the export with it and would say
// nothing of it: the page that comes back finds the mark and tells what ran and what is left.
import { exists } from "../shell/fs";
import * as log from "../shell/log";
import { t } from "../i18n";
import { useNotificationStore } from "../notifications/notification";

export const EXPORT_MARK_KEY = "lumaquill-export-running";

interface ExportMark {
  output: string;
  /** The files the export writes before its output: the silent video. */
  temporary: string[];
}

/** Storage failures cost only the mark. */
function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    /* no mark: an interrupted export goes untold */
  }
}

export function markExportRunning(output: string, temporary: string[]): void {
  write(EXPORT_MARK_KEY, JSON.stringify({ output, temporary } satisfies ExportMark));
}

export const clearExportMark = () => write(EXPORT_MARK_KEY, null);

function readMark(): ExportMark | null {
  let value: unknown;
  try {
    const text = localStorage.getItem(EXPORT_MARK_KEY);
    // A mark is two paths: anything longer is not one.
    if (text === null || text.length > 64 * 1024) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const mark = value as Partial<ExportMark> | null;
  if (typeof mark?.output !== "string" || !Array.isArray(mark.temporary)) return null;
  return {
    output: mark.output,
    temporary: mark.temporary.filter((p): p is string => typeof p === "string"),
  };
}

/** At a page's start: says that an export this program ran did not finish, and what is kept. */
export async function reportInterruptedExport(): Promise<void> {
  const mark = readMark();
  clearExportMark();
  if (!mark) return;
  const kept: string[] = [];
  for (const path of [mark.output, ...mark.temporary]) {
    if (await exists(path).catch(() => false)) kept.push(path);
  }
  const message = t("video_editor.export_interrupted", {
    output: mark.output,
    kept:
      kept.length > 0
        ? t("video_editor.export_interrupted_kept", { paths: kept.join(", ") })
        : t("video_editor.export_interrupted_nothing"),
  });
  void log.warn(`[Export] interrupted: ${mark.output}; kept: ${kept.join(", ") || "nothing"}`);
  useNotificationStore().add(message, "warning", 0);
}
