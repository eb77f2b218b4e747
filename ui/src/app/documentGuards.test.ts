import { afterEach, describe, expect, it } from "vitest";
import { guardDocument } from "./documentGuards";

let unguard: (() => void) | undefined;
afterEach(() => unguard?.());

function press(init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent("keydown", { cancelable: true, bubbles: true, ...init });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("guardDocument", () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ["F5", { key: "F5" }, true],
    ["Shift+F5", { key: "F5", shiftKey: true }, true],
    ["Ctrl+F5", { key: "F5", ctrlKey: true }, true],
    ["Ctrl+r", { key: "r", ctrlKey: true }, true],
    ["Meta+r", { key: "r", metaKey: true }, true],
    ["Ctrl+Shift+R", { key: "R", ctrlKey: true, shiftKey: true }, false],
    ["r alone", { key: "r" }, false],
    ["Alt+r", { key: "r", altKey: true }, false],
    ["Ctrl+s", { key: "s", ctrlKey: true }, false],
    ["F4", { key: "F4" }, false],
  ])("%s blocked: %s", (_, init, blocked) => {
    unguard = guardDocument();
    expect(press(init)).toBe(blocked);
  });

  it("blocks the context menu until removed, and then nothing", () => {
    unguard = guardDocument();
    const menu = () => {
      const event = new MouseEvent("contextmenu", { cancelable: true, bubbles: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(menu()).toBe(true);
    unguard();
    unguard = undefined;
    expect(menu()).toBe(false);
    expect(press({ key: "F5" })).toBe(false);
  });
});
