export interface BridgeMetadata {
  window: { label: string };
  webview: { label: string; windowLabel: string };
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
