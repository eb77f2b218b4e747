import { announceFailedStart } from "../shell/pageReady";
import { underTestControl } from "../shell/testControl";
import { bootstrap } from "./bootstrap";

/**
 * Builds and mounts the UI of this window. The test hooks reach the export's engine, which a
 * normal run loads only with the export dialog, so they load only under the test control.
 */
export function start(): void {
  const hooks = underTestControl().then((on) => (on ? import("./testHooks") : null));
  bootstrap()
    .then(() => hooks)
    .then((module) => module?.exposeCaptureTestHooks())
    .catch((error: unknown) => {
      console.error("Failed to start the UI:", error);
      announceFailedStart();
    });
}
