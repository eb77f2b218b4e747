import { describe, expect, it } from "vitest";
import {
  acceleratorFromKeyEvent,
  acceleratorParts,
  DEFAULT_SHORTCUTS,
  parseStoredShortcuts,
  type KeyEventLike,
} from "./shortcuts";

type Mods = Partial<Pick<KeyEventLike, "ctrlKey" | "metaKey" | "altKey" | "shiftKey">>;
const key = (k: string, code: string, mods: Mods = {}): KeyEventLike => ({
  key: k,
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const ctrl = { ctrlKey: true };
const shift = { shiftKey: true };

describe("acceleratorFromKeyEvent", () => {
  it.each<[string, KeyEventLike, string]>([
    [
      "Ctrl+Shift with the A key",
      key("A", "KeyA", { ...ctrl, ...shift }),
      "CommandOrControl+Shift+A",
    ],
    ["the Meta key as Ctrl", key("a", "KeyA", { metaKey: true }), "CommandOrControl+A"],
    [
      "all three modifiers in order",
      key("x", "KeyX", { ...shift, altKey: true, ...ctrl }),
      "CommandOrControl+Alt+Shift+X",
    ],
    ["the physical digit under Shift", key("!", "Digit1", shift), "Shift+1"],
    ["the physical letter on another layout", key("ф", "KeyA", ctrl), "CommandOrControl+A"],
    ["a function key by its name", key("F7", "F7", shift), "Shift+F7"],
    ["an arrow key by its name", key("ArrowUp", "ArrowUp", ctrl), "CommandOrControl+ArrowUp"],
    ["PrintScreen with Shift", key("PrintScreen", "PrintScreen", shift), "Shift+PrintScreen"],
    ["PrintScreen by its code alone", key("Unidentified", "PrintScreen"), "PrintScreen"],
    ["the space bar", key(" ", "Space", ctrl), "CommandOrControl+Space"],
    ["Enter", key("Enter", "Enter", { altKey: true }), "Alt+Enter"],
    ["the numpad Enter", key("Enter", "NumpadEnter", ctrl), "CommandOrControl+Enter"],
    ["a comma", key(",", "Comma", ctrl), "CommandOrControl+,"],
    ["a shifted slash as the web view reports it", key("?", "Slash", shift), "Shift+?"],
    ["a bracket", key("[", "BracketLeft", { altKey: true }), "Alt+["],
    ["the plus key last", key("+", "Equal", { ...ctrl, ...shift }), "CommandOrControl+Shift++"],
    ["the physical digit on a layout with accents", key("é", "Digit2"), "2"],
    ["another layout's letter in upper case", key("ö", "Semicolon", ctrl), "CommandOrControl+Ö"],
  ])("%s", (_, event, expected) => {
    expect(acceleratorFromKeyEvent(event)).toEqual({ kind: "accelerator", accelerator: expected });
  });

  it.each<[string, KeyEventLike]>([
    ["Escape alone", key("Escape", "Escape")],
    ["Escape with Shift", key("Escape", "Escape", shift)],
    ["Escape with Ctrl and Alt", key("Escape", "Escape", { ...ctrl, altKey: true })],
  ])("%s cancels", (_, event) => {
    expect(acceleratorFromKeyEvent(event)).toEqual({ kind: "cancel" });
  });

  it.each<[string, KeyEventLike]>([
    ["Control", key("Control", "ControlLeft", ctrl)],
    ["Shift", key("Shift", "ShiftRight", shift)],
    ["Alt", key("Alt", "AltLeft", { altKey: true })],
    ["Meta", key("Meta", "MetaLeft", { metaKey: true })],
    ["AltGraph with an unknown code", key("AltGraph", "")],
    ["a modifier code whatever its key", key("Unidentified", "ControlRight")],
  ])("a lone %s keeps the capture going", (_, event) => {
    expect(acceleratorFromKeyEvent(event)).toEqual({ kind: "modifier" });
  });
});

describe("parseStoredShortcuts", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      "moves stop off PrintScreen",
      { stopRecording: "PrintScreen" },
      { stopRecording: "Shift+Escape" },
    ],
    ["moves pause off Shift+F12", { pauseRecording: "Shift+F12" }, { pauseRecording: "Shift+F8" }],
    ["keeps a chosen stop key", { stopRecording: "Shift+F12" }, { stopRecording: "Shift+F12" }],
    ["keeps PrintScreen on another action", { region: "PrintScreen" }, { region: "PrintScreen" }],
    ["keeps an empty entry", { showApp: "" }, { showApp: "" }],
    ["keeps an unknown id", { zoom: "Alt+Z" }, { zoom: "Alt+Z" }],
  ])("%s and completes the rest from the defaults", (_, stored, changed) => {
    expect(parseStoredShortcuts(JSON.stringify(stored))).toEqual({
      ...DEFAULT_SHORTCUTS,
      ...changed,
    });
  });

  it.each(["5", '"text"', "[1,2]", "true"])("a stored %s changes no action", (text) => {
    expect(parseStoredShortcuts(text)).toEqual(DEFAULT_SHORTCUTS);
  });

  it.each(["null", "{not json", ""])("throws on %j", (text) => {
    expect(() => parseStoredShortcuts(text)).toThrow();
  });

  it("refuses a stored text too deep or too large before parsing it", () => {
    const deep = `{"showApp":${"[".repeat(10_000)}${"]".repeat(10_000)}}`;
    expect(() => parseStoredShortcuts(deep)).toThrow("JSON nesting deeper than 64 levels");
    const large = JSON.stringify({ showApp: "x".repeat(70_000) });
    expect(() => parseStoredShortcuts(large)).toThrow("more than 65536 characters");
  });

  it("returns a new table, never the defaults themselves", () => {
    const table = parseStoredShortcuts("{}");
    table.showApp = "Alt+S";
    expect(DEFAULT_SHORTCUTS.showApp).toBe("CommandOrControl+Shift+S");
  });
});

describe("acceleratorParts", () => {
  it.each<[string, string[]]>([
    ["CommandOrControl+Shift+S", ["Ctrl", "Shift", "S"]],
    ["PrintScreen", ["PrintScreen"]],
    ["CommandOrControl+Shift++", ["Ctrl", "Shift", "+"]],
    ["+", ["+"]],
    ["", []],
  ])("%j shows as %j", (accelerator, parts) => {
    expect(acceleratorParts(accelerator)).toEqual(parts);
  });
});
