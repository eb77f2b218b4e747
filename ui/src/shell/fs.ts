// Files through the core; every path is absolute and checked there against the permission
// table's scopes (key folders and the autostart folder are refused).
import { invoke } from "./core";

export interface WriteFileOptions {
  /** Add to the end instead of replacing the file. Default false. */
  append?: boolean;
  /** Create the file when it is missing. Default true. */
  create?: boolean;
}

export interface MkdirOptions {
  recursive?: boolean;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

// Byte replies arrive as a Uint8Array; an array of numbers is taken as well.
function asBytes(value: Uint8Array | number[]): Uint8Array {
  return value instanceof Uint8Array ? value : Uint8Array.from(value);
}

export const exists = (path: string) => invoke<boolean>("plugin:fs|exists", { path });

export async function readFile(path: string): Promise<Uint8Array> {
  return asBytes(await invoke<Uint8Array | number[]>("plugin:fs|read_file", { path }));
}

/** Fails when the file is not valid UTF-8. */
export const readTextFile = (path: string) => invoke<string>("plugin:fs|read_text_file", { path });

/**
 * Writes bytes as the request body itself, not as JSON: exports are hundreds of MB, and an
 * array of numbers would be about four times larger and built on the UI thread.
 */
export function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer,
  options: WriteFileOptions = {},
): Promise<void> {
  const { append = false, create = true } = options;
  return invoke<void>("plugin:fs|write_file", data, {
    headers: {
      "Lq-Path": encodeURIComponent(path),
      "Lq-Options": JSON.stringify({ append, create }),
    },
  });
}

export const writeTextFile = (path: string, text: string, options?: WriteFileOptions) =>
  writeFile(path, new TextEncoder().encode(text), options);

/** Replaces `toPath` when it exists. */
export const copyFile = (fromPath: string, toPath: string) =>
  invoke<void>("plugin:fs|copy_file", { fromPath, toPath });

export const mkdir = (path: string, options: MkdirOptions = {}) =>
  invoke<void>("plugin:fs|mkdir", { path, options: { recursive: options.recursive ?? false } });

export const readDir = (path: string) => invoke<DirEntry[]>("plugin:fs|read_dir", { path });
