// The only way the UI reaches the core: named commands with an object of arguments.
import type { Bridge, InvokeOptions } from "./metadata";

function bridge(): Bridge {
  const b = window.__LQ_BRIDGE__;
  if (!b) throw "the Lumaquill shell is not available in this page";
  return b;
}

/**
 * Calls a command. Byte arrays anywhere in `args` travel as bytes (short ones as arrays of
 * numbers), and byte arrays in a reply arrive as Uint8Arrays. A failure rejects with the core's
 * error text (a string), not an Error.
 */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> | ArrayBuffer | Uint8Array = {},
  options?: InvokeOptions,
): Promise<T> {
  return (await bridge().invoke(cmd, args, options)) as T;
}

export function registerCallback<P>(fn: (payload: P) => void, once = false): number {
  return bridge().callback(fn as (payload: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  window.__LQ_BRIDGE__?.uncallback(id);
}

/**
 * The address under which the page may load a local file (recordings, screenshots). The path
 * is taken as it is: a backslash is a character of a file's name, not a separator.
 */
export function convertFileSrc(path: string): string {
  return bridge().assetUrl(path);
}

/**
 * The address under which a `<video>` or `<audio>` element plays a local file. The web view's
 * media player loads no custom scheme, so it is not the asset URL; `fetch` and images keep
 * using `convertFileSrc`.
 */
export function convertMediaSrc(path: string): string {
  return bridge().mediaUrl(path);
}
