import { announceFailedStart } from "../shell/pageReady";

/** The UI could not load: says so, and has the window show what the page has. */
export function uiFailedToLoad(error: unknown): void {
  console.error("Failed to load the UI:", error);
  announceFailedStart();
}
