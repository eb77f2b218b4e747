import "./styles/main.css";
import { afterFirstFrame, applyDeferredStylesheets } from "./app/stylesheets";

// The UI's code is a chunk of its own, fetched and evaluated while the main window paints the
// static shell of index.html (evaluating it in the entry would hold that first frame back). The
// stylesheets apply after that frame, and the UI mounts once they have, so it never shows
// unstyled.
Promise.all([afterFirstFrame().then(() => applyDeferredStylesheets()), import("./app/start")])
  .then(([, { start }]) => start())
  .catch((error: unknown) => console.error("Failed to load the UI:", error));
