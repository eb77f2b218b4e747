export interface BridgeMetadata {
  window: { label: string };
  webview: { label: string; windowLabel: string };
  /** The CPUs the program may run on (its affinity and CPU quota); absent in older shells. */
  cores?: number;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

// What the shell injects before the page's scripts run; absent in a plain browser.
export interface Bridge {
  metadata: BridgeMetadata;
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  callback(fn: (payload: unknown) => void, once?: boolean): number;
  uncallback(id: number): void;
  assetUrl(path: string): string;
  mediaUrl(path: string): string;
}

declare global {
  interface Window {
    __LQ_BRIDGE__?: Bridge;
  }
}

const FALLBACK_LABEL = "main";

export function currentWindowLabel(): string {
  const label: unknown = window.__LQ_BRIDGE__?.metadata?.window?.label;
  return typeof label === "string" && label !== "" ? label : FALLBACK_LABEL;
}

const FALLBACK_CORES = 2;

const isCount = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 1;

/**
 * The CPUs parallel work may be spread over: the fewer of the browser's count (the machine's
 * online CPUs, capped at 8 by WebKit, whatever the program may run on) and the shell's figure
 * (the CPUs the program may run on); either alone when the other is not a count, and 2 when
 * neither is.
 */
export function coreBudget(hardwareConcurrency: unknown, shellCores: unknown): number {
  const counts = [hardwareConcurrency, shellCores].filter(isCount);
  return counts.length > 0 ? Math.min(...counts) : FALLBACK_CORES;
}

/** This page's (or worker's: it has no bridge) core budget, by `coreBudget`. */
export function usableCores(): number {
  const bridge = (globalThis as { __LQ_BRIDGE__?: Bridge }).__LQ_BRIDGE__;
  return coreBudget(globalThis.navigator?.hardwareConcurrency, bridge?.metadata?.cores);
}
