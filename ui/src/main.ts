import "./styles/main.css";

// The UI's code is a chunk of its own, fetched and evaluated while the main window paints the
// static shell of index.html (evaluating it in the entry would hold that first frame back).
import("./app/start")
  .then(({ start }) => start())
  .catch((error: unknown) => console.error("Failed to load the UI:", error));
