// The recent projects list: newest first, each manifest path once, at most ten.
import { isObject } from "../model/storedValues";

export interface RecentProject {
  path: string;
  name: string;
}

export const MAX_RECENT_PROJECTS = 10;

/** The list with {path, name} at its front and no other entry of that path. */
export function withRecent(list: readonly RecentProject[], path: string, name: string) {
  return [{ path, name }, ...list.filter((p) => p.path !== path)].slice(0, MAX_RECENT_PROJECTS);
}

export const withoutRecent = (list: readonly RecentProject[], path: string) =>
  list.filter((p) => p.path !== path);

/** The stored list: entries that are not {path, name} texts, and repeats, are left out. */
export function readRecentProjects(stored: string | null): RecentProject[] {
  let value: unknown;
  try {
    value = stored === null ? [] : JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const list: RecentProject[] = [];
  for (const entry of value as unknown[]) {
    if (!isObject(entry) || typeof entry.path !== "string" || entry.path === "") continue;
    if (typeof entry.name !== "string" || list.some((p) => p.path === entry.path)) continue;
    list.push({ path: entry.path, name: entry.name });
    if (list.length === MAX_RECENT_PROJECTS) break;
  }
  return list;
}
