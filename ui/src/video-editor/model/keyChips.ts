// The labels of the keystroke chips for the key events active at one moment: the modifiers in a
// fixed order, then the keys in the order they first came, as the preview and the export show them.

/** A key event as the tracking lookups give it: `timestamp` in ms. */
export interface ActiveKey {
  key?: string;
  modifiers?: readonly string[];
  pressed?: boolean;
  timestamp: number;
}

/** Events this much older (ms) than the newest one add nothing. */
export const KEY_CHIP_WINDOW_MS = 300;

/** What a key shows while Shift is held. */
export const KEY_SHIFT_SYMBOLS: Readonly<Record<string, string>> = {
  "1": "!",
  "2": "@",
  "3": "#",
  "4": "$",
  "5": "%",
  "6": "^",
  "7": "&",
  "8": "*",
  "9": "(",
  "0": ")",
  "-": "_",
  "=": "+",
  "[": "{",
  "]": "}",
  "\\": "|",
  ";": ":",
  "'": '"',
  ",": "<",
  ".": ">",
  "/": "?",
  "`": "~",
};

const MODIFIER_OF_NAME: Readonly<Record<string, string>> = {
  Control: "Ctrl",
  Shift: "Shift",
  Alt: "Alt",
  Meta: "Win",
};
const MODIFIER_OF_KEY: Readonly<Record<string, string>> = {
  ...MODIFIER_OF_NAME,
  Ctrl: "Ctrl",
  Win: "Win",
};
const MODIFIER_ORDER = ["Ctrl", "Alt", "Shift", "Win"];

export function keyChipLabels(events: readonly ActiveKey[]): string[] {
  const sorted = [...events].sort((a, b) => a.timestamp - b.timestamp);
  const newest = sorted[sorted.length - 1];
  if (!newest) return [];
  const latest = newest.timestamp;
  const modifiers = new Set<string>();
  const keys: string[] = [];
  for (const event of sorted) {
    if (latest - event.timestamp >= KEY_CHIP_WINDOW_MS) continue;
    for (const name of event.modifiers ?? []) {
      const modifier = MODIFIER_OF_NAME[name];
      if (modifier) modifiers.add(modifier);
    }
    const key = event.key;
    if (key === undefined || key === "") continue;
    const modifier = MODIFIER_OF_KEY[key];
    if (modifier) {
      modifiers.add(modifier);
      continue;
    }
    const label = key.length === 1 ? key.toUpperCase() : key;
    if (!keys.includes(label)) keys.push(label);
  }
  const shifted = modifiers.has("Shift");
  return [
    ...MODIFIER_ORDER.filter((m) => modifiers.has(m)),
    ...keys.map((k) => (shifted ? (KEY_SHIFT_SYMBOLS[k] ?? k) : k)),
  ];
}
