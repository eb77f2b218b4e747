/**
 * Prepares the page of the recording frame and controls windows: their windows are
 * see-through, so nothing but the view itself may paint, and it fills the window edge to edge.
 */
export function initRecordOverlayStyle(): void {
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
  if (new URLSearchParams(window.location.search).get("overlay") === "true") {
    body.style.margin = "0";
    body.style.padding = "0";
    body.style.overflow = "hidden";
  }
}
