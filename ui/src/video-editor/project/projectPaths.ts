// Path texts of project folders. Paths may come with "\" or "/" (a project saved elsewhere and
// moved here), so every function here takes both.

const lastSeparator = (path: string) => Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));

/** The text before the last separator, or the whole path without one. */
export function dirName(path: string): string {
  const cut = lastSeparator(path);
  return cut < 0 ? path : path.slice(0, cut);
}

/** The text after the last separator, or the whole path without one. */
export function baseName(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

/** The name before its last dot; a name whose only dot leads it is kept whole. */
export function stripExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** From the last dot on, dot included; empty without one. */
export function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot);
}

/** `name` in `folder`, with the folder's own separator, never doubled. */
export function joinPath(folder: string, name: string): string {
  const separator = folder.includes("\\") ? "\\" : "/";
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

const normalised = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();

/** Whether the file lies directly in `folder` (not in a subfolder of it). */
export function isInsideProject(path: string, folder: string): boolean {
  const cut = lastSeparator(path);
  if (cut < 0) return false;
  return normalised(path.slice(0, cut)) === normalised(folder);
}

/** A plain file name of the project folder: no separators, no "..", no drive letter. */
export function isLocalAssetName(name: string): boolean {
  return (
    name.length >= 1 &&
    name.length <= 128 &&
    !name.includes("/") &&
    !name.includes("\\") &&
    !name.includes("..") &&
    !/^[A-Za-z]:/.test(name)
  );
}

/** The source's lower-cased extension when it is a short plain one, else the fallback. */
export function assetExtension(path: string, fallback: string): string {
  const extension = extensionOf(path).toLowerCase();
  return /^\.[a-z0-9]{1,5}$/.test(extension) ? extension : fallback;
}

/** An id as a file-name part: letters, digits, "_" and "-" only, at most 64, never empty. */
export function safeIdPart(id: string): string {
  const kept = id.replace(/[^A-Za-z0-9_-]/g, "").slice(0, 64);
  return kept === "" ? "x" : kept;
}
