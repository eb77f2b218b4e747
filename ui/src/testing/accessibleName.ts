// The accessible name of a control, computed the way assistive technology does for the forms
// the UI uses: aria-labelledby, then aria-label, then the text inside (parts hidden from
// assistive technology left out, images by their alt text), then the title.

function innerText(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  if (!(node instanceof Element) || node.getAttribute("aria-hidden") === "true") return "";
  if (node instanceof HTMLImageElement) return node.alt;
  return [...node.childNodes].map(innerText).join("");
}

const squash = (text: string) => text.replace(/\s+/g, " ").trim();

export function accessibleName(element: Element): string {
  const labelledBy = element.getAttribute("aria-labelledby");
  if (labelledBy) {
    const parts = labelledBy.split(/\s+/).map((id) => document.getElementById(id));
    return squash(parts.map((part) => (part ? innerText(part) : "")).join(" "));
  }
  const label = squash(element.getAttribute("aria-label") ?? "");
  if (label) return label;
  return squash(innerText(element)) || squash(element.getAttribute("title") ?? "");
}

/** The names of every button inside `root`, in document order. */
export const buttonNames = (root: Element) =>
  [...root.querySelectorAll("button")].map(accessibleName);
