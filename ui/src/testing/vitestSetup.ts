// Raises vi.waitFor's and vi.waitUntil's default limit (1 s) for every unit test: they only catch
// a condition that never comes, and on a machine whose cores are busy a store's load through
// fake IndexedDB alone can take longer than a second. A limit a caller passes still holds.
import { vi } from "vitest";

const WAIT_LIMIT_MS = 60_000;

type WaitOptions = number | { timeout?: number; interval?: number } | undefined;

function withLimit(options: WaitOptions): { timeout?: number; interval?: number } {
  if (typeof options === "number") return { timeout: options };
  return { timeout: WAIT_LIMIT_MS, ...options };
}

const waitFor = vi.waitFor.bind(vi);
const waitUntil = vi.waitUntil.bind(vi);
vi.waitFor = ((callback: Parameters<typeof vi.waitFor>[0], options?: WaitOptions) =>
  waitFor(callback, withLimit(options))) as typeof vi.waitFor;
vi.waitUntil = ((callback: Parameters<typeof vi.waitUntil>[0], options?: WaitOptions) =>
  waitUntil(callback, withLimit(options))) as typeof vi.waitUntil;
