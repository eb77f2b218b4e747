// Keys typed right after the press that puts the caret in a field. The web engine hands the page
// keys and pointer presses through queues of their own, so on a busy machine a key typed after
// the press can reach the page before it, on whatever held the focus then, and the field never
// gets it. Each printable key that nothing took is kept a moment with its time (the event's own,
// taken when it was typed); a press that then focuses a field gives it the keys typed after it.

/** At most this many keys are kept, each for at most this long. */
const KEPT_KEYS = 64;
const KEPT_MS = 10_000;

const isField = (target: EventTarget | null): target is HTMLInputElement | HTMLTextAreaElement =>
  target instanceof HTMLTextAreaElement ||
  (target instanceof HTMLInputElement &&
    ["text", "search", "url", "email", "tel", "password", ""].includes(target.type));

const isEditable = (target: EventTarget | null) =>
  isField(target) ||
  target instanceof HTMLInputElement ||
  target instanceof HTMLSelectElement ||
  (target instanceof HTMLElement && target.isContentEditable);

interface Kept {
  text: string;
  time: number;
}

/** Listens on `doc`; returns what removes the listeners. */
export function keepTypedAhead(doc: Document = document): () => void {
  let kept: Kept[] = [];
  let pressTime: number | null = null;

  // After every other handler: a key a shortcut took (default prevented) is not kept.
  function onKey(event: KeyboardEvent): void {
    if (event.defaultPrevented || isEditable(event.target)) return;
    if (event.key.length !== 1 || event.ctrlKey || event.metaKey || event.altKey) return;
    kept.push({ text: event.key, time: event.timeStamp });
    if (kept.length > KEPT_KEYS) kept.shift();
  }

  function onPress(event: MouseEvent): void {
    pressTime = event.button === 0 ? event.timeStamp : null;
  }

  // The press's own focus: before any key that comes after it reaches the field.
  function onFocus(event: FocusEvent): void {
    const at = pressTime;
    pressTime = null;
    const field = event.target;
    if (at === null || !isField(field)) return;
    const text = kept
      .filter((k) => k.time > at && k.time - at < KEPT_MS)
      .map((k) => k.text)
      .join("");
    kept = [];
    if (text === "" || field.readOnly || field.disabled) return;
    const end = field.value.length;
    field.setRangeText(text, end, end, "end");
    field.dispatchEvent(
      new InputEvent("input", { bubbles: true, inputType: "insertText", data: text }),
    );
  }

  const release = () => void (pressTime = null);

  doc.addEventListener("keydown", onKey);
  doc.addEventListener("mousedown", onPress, { capture: true });
  doc.addEventListener("mouseup", release, { capture: true });
  doc.addEventListener("focusin", onFocus, { capture: true });
  return () => {
    doc.removeEventListener("keydown", onKey);
    doc.removeEventListener("mousedown", onPress, { capture: true });
    doc.removeEventListener("mouseup", release, { capture: true });
    doc.removeEventListener("focusin", onFocus, { capture: true });
  };
}
