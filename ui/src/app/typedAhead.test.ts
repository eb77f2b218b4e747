// Keys the engine handed the page before the press that focused a field, in the order a busy
// machine gave them: the field gets those typed after the press, and nothing else.
import { afterEach, describe, expect, it } from "vitest";
import { keepTypedAhead } from "./typedAhead";

let remove: (() => void) | undefined;
afterEach(() => {
  remove?.();
  document.body.replaceChildren();
});

/** A key on the focused element (the body when nothing is), typed at `time`. */
function key(text: string, time: number, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent("keydown", {
    key: text,
    bubbles: true,
    cancelable: true,
    ...init,
  });
  Object.defineProperty(event, "timeStamp", { value: time });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

/** A press on `field` at `time` that focuses it, as the engine's default action does. */
function press(field: HTMLElement, time: number, button = 0) {
  const event = new MouseEvent("mousedown", { bubbles: true, button });
  Object.defineProperty(event, "timeStamp", { value: time });
  field.dispatchEvent(event);
  field.focus();
  field.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button }));
}

function setup(html = `<input type="text">`) {
  document.body.innerHTML = html;
  const field = document.body.firstElementChild as HTMLInputElement;
  const typed: string[] = [];
  field.addEventListener("input", () => typed.push(field.value));
  remove = keepTypedAhead(document);
  return { field, typed };
}

describe("keys typed after a press that reached the page before it", () => {
  it("go into the field the press focused, before the keys that follow", () => {
    const { field, typed } = setup();
    // Typed at 110 and 170, handed over before the press of 100.
    key("M", 110);
    key("y", 170);
    press(field, 100);
    expect(field.value).toBe("My");
    expect(typed).toEqual(["My"]);
  });

  it.each<[string, () => void]>([
    ["typed before the press", () => key("M", 90)],
    [
      "a shortcut took",
      () => {
        window.addEventListener("keydown", (e) => e.preventDefault(), {
          once: true,
          capture: true,
        });
        key("M", 110);
      },
    ],
    ["with Ctrl", () => key("m", 110, { ctrlKey: true })],
    ["not printable", () => key("Shift", 110)],
  ])("leave out a key %s", (_, typeKey) => {
    const { field } = setup();
    typeKey();
    press(field, 100);
    expect(field.value).toBe("");
  });

  it.each([
    ["a secondary press", `<input type="text">`, 2],
    ["a checkbox", `<input type="checkbox">`, 0],
    ["a button", `<button>b</button>`, 0],
  ])("go nowhere after %s", (_, html, button) => {
    const { field } = setup(html);
    key("M", 110);
    press(field, 100, button);
    expect((field as HTMLInputElement).value ?? "").not.toContain("M");
    // Nor into a field focused by a later press.
    document.body.insertAdjacentHTML("beforeend", `<input type="text" id="later">`);
    const later = document.getElementById("later") as HTMLInputElement;
    press(later, 200);
    expect(later.value).toBe("");
  });

  it("are given once, and only by a press", () => {
    const { field } = setup(`<input type="text"><input type="text" id="second">`);
    key("a", 110);
    field.focus();
    expect(field.value).toBe("");
    field.blur();
    press(field, 100);
    expect(field.value).toBe("a");
    field.blur();
    press(document.getElementById("second")!, 100);
    expect((document.getElementById("second") as HTMLInputElement).value).toBe("");
  });
});
