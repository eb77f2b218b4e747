import { bootstrap } from "./app/bootstrap";
import { exposeCaptureTestHooks } from "./capture/testHooks";
import "./styles/main.css";

bootstrap()
  .then(() => exposeCaptureTestHooks())
  .catch((error: unknown) => console.error("Failed to start the UI:", error));
