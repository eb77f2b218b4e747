// The main window behaves like an application, not a page: no context menu, no reload keys, and
// no key typed into a field lost to a press the engine handed over late.
import { keepTypedAhead } from "./typedAhead";

function isReloadKey(event: KeyboardEvent): boolean {
  // "r" exactly: with Shift held the key reads "R" and is left alone.
  return event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key === "r");
}

function onContextMenu(event: Event): void {
  event.preventDefault();
}

function onKeyDown(event: KeyboardEvent): void {
  if (isReloadKey(event)) event.preventDefault();
}

/** Adds the listeners and returns what removes them. */
export function guardDocument(doc: Document = document): () => void {
  doc.addEventListener("contextmenu", onContextMenu);
  doc.addEventListener("keydown", onKeyDown);
  const forgetTypedAhead = keepTypedAhead(doc);
  return () => {
    doc.removeEventListener("contextmenu", onContextMenu);
    doc.removeEventListener("keydown", onKeyDown);
    forgetTypedAhead();
  };
}
