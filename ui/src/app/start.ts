import { exposeCaptureTestHooks } from "./testHooks";
import { bootstrap } from "./bootstrap";

/** Builds and mounts the UI of this window. */
export function start(): void {
  bootstrap()
    .then(() => exposeCaptureTestHooks())
    .catch((error: unknown) => console.error("Failed to start the UI:", error));
}
