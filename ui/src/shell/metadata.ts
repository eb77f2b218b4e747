export interface BridgeMetadata {
  window: { label: string };
  webview: { label: string; windowLabel: string };
}

declare global {
  interface Window {
    // Injected by the shell before the page's scripts run; absent in a plain browser.
    __LQ_BRIDGE__?: { metadata: BridgeMetadata };
  }
}

const FALLBACK_LABEL = "main";

export function currentWindowLabel(): string {
  const label: unknown = window.__LQ_BRIDGE__?.metadata?.window?.label;
  return typeof label === "string" && label !== "" ? label : FALLBACK_LABEL;
}
