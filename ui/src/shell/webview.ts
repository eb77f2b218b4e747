import { invoke } from "./core";
import { AppWindow } from "./window";

export interface WebviewWindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  x?: number;
  y?: number;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  resizable?: boolean;
  visible?: boolean;
  shadow?: boolean;
  focus?: boolean;
}

/** Creates a window with its own view of the app; rejects when the label is taken. */
export async function createWebviewWindow(
  label: string,
  options: WebviewWindowOptions,
): Promise<AppWindow> {
  await invoke("plugin:webview|create_webview_window", { options: { label, ...options } });
  return new AppWindow(label);
}
