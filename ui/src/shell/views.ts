export type ViewName =
  "main" | "record_overlay" | "record_controls" | "region_overlay" | "capture_toolbar";

// Window labels that get a view of their own; every other window is the main one.
const DEDICATED: ReadonlySet<string> = new Set<ViewName>([
  "record_overlay",
  "record_controls",
  "region_overlay",
  "capture_toolbar",
]);

export function viewForLabel(label: string): ViewName {
  return DEDICATED.has(label) ? (label as ViewName) : "main";
}
