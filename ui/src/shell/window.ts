import { invoke } from "./core";
import { currentWindowLabel } from "./metadata";

export interface Position {
  x: number;
  y: number;
}
export interface Size {
  width: number;
  height: number;
}
export interface Monitor {
  name: string | null;
  scaleFactor: number;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
}

export type SizeValue = { Logical: Size } | { Physical: Size };
export type PositionValue = { Logical: Position } | { Physical: Position };

export const LogicalSize = (width: number, height: number): SizeValue => ({
  Logical: { width, height },
});
export const PhysicalSize = (width: number, height: number): SizeValue => ({
  Physical: { width, height },
});
export const LogicalPosition = (x: number, y: number): PositionValue => ({ Logical: { x, y } });
export const PhysicalPosition = (x: number, y: number): PositionValue => ({ Physical: { x, y } });

/** One window of the app, addressed by label; any window may command another. */
export class AppWindow {
  constructor(readonly label: string) {}

  private call<T = null>(cmd: string, extra: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${cmd}`, { label: this.label, ...extra });
  }

  minimize = () => this.call("minimize");
  unminimize = () => this.call("unminimize");
  maximize = () => this.call("maximize");
  unmaximize = () => this.call("unmaximize");
  toggleMaximize = () => this.call("internal_toggle_maximize");
  /** A close request: the core's close rules decide whether the window hides or the app ends. */
  close = () => this.call("close");
  show = () => this.call("show");
  hide = () => this.call("hide");
  setFocus = () => this.call("set_focus");
  center = () => this.call("center");
  startDragging = () => this.call("start_dragging");
  setFullscreen = (value: boolean) => this.call("set_fullscreen", { value });
  isMaximized = () => this.call<boolean>("is_maximized");
  isMinimized = () => this.call<boolean>("is_minimized");
  isVisible = () => this.call<boolean>("is_visible");
  isFocused = () => this.call<boolean>("is_focused");
  scaleFactor = () => this.call<number>("scale_factor");
  outerPosition = () => this.call<Position>("outer_position");
  innerSize = () => this.call<Size>("inner_size");
  outerSize = () => this.call<Size>("outer_size");
  setSize = (value: SizeValue) => this.call("set_size", { value });
  setPosition = (value: PositionValue) => this.call("set_position", { value });
  currentMonitor = () => this.call<Monitor | null>("current_monitor");
}

export function getCurrentWindow(): AppWindow {
  return new AppWindow(currentWindowLabel());
}

export async function getAllWindows(): Promise<AppWindow[]> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.map((label) => new AppWindow(label));
}

/** The window with this label, or null when it does not exist. */
export async function getWindow(label: string): Promise<AppWindow | null> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.includes(label) ? new AppWindow(label) : null;
}

export const primaryMonitor = () => invoke<Monitor | null>("plugin:window|primary_monitor");
export const availableMonitors = () => invoke<Monitor[]>("plugin:window|available_monitors");
export const monitorFromPoint = (x: number, y: number) =>
  invoke<Monitor | null>("plugin:window|monitor_from_point", { x, y });
export const cursorPosition = () => invoke<Position>("plugin:window|cursor_position");
