import "./styles/main.css";
import {
  afterFirstFrame,
  applyDeferredStylesheets,
  decodeStartImages,
  loadStartFonts,
} from "./app/stylesheets";

// The UI's code is a chunk of its own, fetched and evaluated while the main window paints the
// static shell of index.html (evaluating it in the entry would hold that first frame back). The
// stylesheets apply after that frame. The UI mounts once they have and the faces and the logo it
// draws have loaded (the faces asked for once the chunk's own sheet is in: a sheet added later
// drops the faces still loading), so its first frame is styled, whole, and the one it keeps.
Promise.all([afterFirstFrame().then(() => applyDeferredStylesheets()), import("./app/start")])
  .then(async ([, { start }]) => {
    await Promise.all([loadStartFonts(), decodeStartImages()]);
    start();
  })
  .catch((error: unknown) => console.error("Failed to load the UI:", error));
