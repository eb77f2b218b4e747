import "./styles/main.css";
import { decodeStartImages, loadStartFonts, stylesheetsLoaded } from "./app/stylesheets";
import { uiFailedToLoad } from "./app/loadFailure";
import { announceStage, reached } from "./app/startStages";

// The UI's code is a chunk of its own, fetched and evaluated while the page loads what its
// first view draws: the stylesheet, then the faces it declares, and the logo. The UI's styles
// are one sheet (the build splits none off with a chunk), since a sheet added later drops the
// faces still loading. The UI mounts once all are in, so its first frame is styled, whole, and
// the one it keeps (the shell shows the main window only then). Each step reached is told to
// the shell, which waits for a start that is getting on however busy the machine.
announceStage("entry");
Promise.all([
  reached("styles", stylesheetsLoaded()).then(() => reached("fonts", loadStartFonts())),
  reached("pictures", decodeStartImages()),
  reached("code", import("./app/start")),
])
  .then(([, , { start }]) => start())
  .catch(uiFailedToLoad);
