// See-through windows: nothing but the view itself may paint, and it fills the window edge to
// edge.
function clearPage(): void {
  const root = document.documentElement;
  const body = document.body;
  root.style.background = "transparent";
  body.style.background = "transparent";
  root.style.margin = "0";
  root.style.padding = "0";
  const app = document.getElementById("app");
  if (app) {
    app.style.margin = "0";
    app.style.padding = "0";
    app.style.position = "absolute";
    app.style.inset = "0";
  }
}

function clipBody(): void {
  const body = document.body;
  body.style.margin = "0";
  body.style.padding = "0";
  body.style.overflow = "hidden";
}

/** Prepares the page of the recording frame and controls windows. */
export function initRecordOverlayStyle(): void {
  clearPage();
  if (new URLSearchParams(window.location.search).get("overlay") === "true") clipBody();
}

/** Prepares the page of the region overlay window, which covers a whole monitor. */
export function initRegionOverlayStyle(): void {
  clearPage();
  clipBody();
}
