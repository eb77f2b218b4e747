// The global shortcuts: their table, the stored table's upgrades and the accelerator texts the
// settings page builds from a key press.
import { parseBoundedJson } from "../shell/boundedJson";

/** Action ids in table order, which is also the order of registration. */
export const SHORTCUT_ACTIONS = [
  "showApp",
  "fullscreen",
  "region",
  "window",
  "recordFullscreen",
  "recordRegion",
  "recordWindow",
  "pauseRecording",
  "stopRecording",
  "captureToolbar",
] as const;

export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

/** Accelerator text per action; an empty text means no shortcut. */
export type ShortcutTable = Record<ShortcutAction, string>;

/** A combination that could not be registered and the core's reason, per failing action. */
export type ShortcutFailures = Partial<
  Record<ShortcutAction, { accelerator: string; error: string }>
>;

export const DEFAULT_SHORTCUTS: Readonly<ShortcutTable> = Object.freeze({
  showApp: "CommandOrControl+Shift+S",
  fullscreen: "PrintScreen",
  region: "Shift+PrintScreen",
  window: "CommandOrControl+PrintScreen",
  recordFullscreen: "Shift+F9",
  recordRegion: "Shift+F10",
  recordWindow: "Shift+F11",
  pauseRecording: "Shift+F8",
  stopRecording: "Shift+Escape",
  captureToolbar: "CommandOrControl+Shift+C",
});

/** The UI event a press emits, for the actions that only emit one. */
export const SHORTCUT_EVENTS: Partial<Record<ShortcutAction, string>> = {
  fullscreen: "shortcut-fullscreen",
  region: "shortcut-region",
  window: "shortcut-window",
  recordFullscreen: "shortcut-record-fullscreen",
  recordRegion: "shortcut-record-region",
  recordWindow: "shortcut-record-window",
  pauseRecording: "shortcut-pause-recording",
  stopRecording: "shortcut-stop-recording",
};

export const defaultShortcuts = (): ShortcutTable => ({ ...DEFAULT_SHORTCUTS });

/** A stored table of more characters is not read: a real one is under a kilobyte. */
const MAX_STORED_TABLE = 64 * 1024;

/**
 * The table a stored JSON text gives: old defaults upgraded, then laid over the defaults.
 * Unknown ids are kept (they are stored back, never registered). Throws on text that is not
 * JSON, too large or too deep, and on JSON null, which the caller reports.
 */
export function parseStoredShortcuts(text: string): ShortcutTable {
  const stored = parseBoundedJson(text, MAX_STORED_TABLE);
  const entries = stored as Record<string, unknown>;
  // Earlier releases stopped on PrintScreen and paused on Shift+F12; both collide with capture.
  if (entries.stopRecording === "PrintScreen") entries.stopRecording = "Shift+Escape";
  if (entries.pauseRecording === "Shift+F12") entries.pauseRecording = "Shift+F8";
  // Only an object adds entries; any other JSON value (a number, a text) leaves the defaults.
  const own = typeof stored === "object" && !Array.isArray(stored) ? entries : {};
  return { ...DEFAULT_SHORTCUTS, ...own } as ShortcutTable;
}

/** The parts a key cap row shows; a trailing "+" key stays one part. */
export function acceleratorParts(accelerator: string): string[] {
  if (!accelerator) return [];
  if (accelerator === "+") return ["+"];
  const plusKey = accelerator.endsWith("++");
  const body = plusKey ? accelerator.slice(0, -2) : accelerator;
  const parts = body.split("+");
  if (plusKey) parts.push("+");
  return parts.map((p) => (p === "CommandOrControl" ? "Ctrl" : p));
}

export type KeyEventLike = Pick<
  KeyboardEvent,
  "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey"
>;

/** What a key event means while a combination is captured. */
export type CapturedKey =
  { kind: "cancel" } | { kind: "modifier" } | { kind: "accelerator"; accelerator: string };

const MODIFIER_CODES = new Set([
  "ControlLeft",
  "ControlRight",
  "ShiftLeft",
  "ShiftRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
]);
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph"]);

export function acceleratorFromKeyEvent(event: KeyEventLike): CapturedKey {
  if (event.key === "Escape") return { kind: "cancel" };
  const modifiers: string[] = [];
  if (event.ctrlKey || event.metaKey) modifiers.push("CommandOrControl");
  if (event.altKey) modifiers.push("Alt");
  if (event.shiftKey) modifiers.push("Shift");
  if (MODIFIER_CODES.has(event.code) || MODIFIER_KEYS.has(event.key)) return { kind: "modifier" };

  // Letters and digits come from the physical key, whatever the layout and Shift make of them.
  let name = event.key;
  const physical = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code);
  if (physical) name = physical[1] ?? physical[2] ?? name;

  const upper = name.toUpperCase();
  if (upper === "PRINTSCREEN" || event.code === "PrintScreen") name = "PrintScreen";
  else if (upper === "SPACE" || name === " " || event.code === "Space") name = "Space";
  else if (upper === "ENTER" || event.code === "Enter") name = "Enter";
  else if (name.length === 1) name = upper;

  return { kind: "accelerator", accelerator: [...modifiers, name].join("+") };
}
