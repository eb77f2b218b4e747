// System-wide key combinations, such as "CommandOrControl+Shift+S" or "Shift+F9".
import { invoke, registerCallback, unregisterCallback } from "./core";

export interface ShortcutEvent {
  /** The accelerator text as it was registered. */
  shortcut: string;
  id: number;
  state: "Pressed" | "Released";
}

/**
 * Registers every accelerator with one handler, which gets one Pressed and one Released per
 * press of the keys. All or nothing: rejects with "invalid accelerator …", "shortcut … is
 * already registered" or "…: grabbed by another client", and then none is registered.
 */
export async function register(
  shortcuts: string | string[],
  handler: (event: ShortcutEvent) => void,
): Promise<void> {
  const id = registerCallback<ShortcutEvent>(handler);
  try {
    await invoke("plugin:global-shortcut|register", {
      shortcuts: Array.isArray(shortcuts) ? shortcuts : [shortcuts],
      handler: id,
    });
  } catch (error) {
    unregisterCallback(id);
    throw error;
  }
}

export async function unregister(shortcuts: string | string[]): Promise<void> {
  await invoke("plugin:global-shortcut|unregister", {
    shortcuts: Array.isArray(shortcuts) ? shortcuts : [shortcuts],
  });
}

export async function unregisterAll(): Promise<void> {
  await invoke("plugin:global-shortcut|unregister_all");
}

/** Whether this program holds the combination (under any spelling of it). */
export function isRegistered(shortcut: string): Promise<boolean> {
  return invoke<boolean>("plugin:global-shortcut|is_registered", { shortcut });
}
