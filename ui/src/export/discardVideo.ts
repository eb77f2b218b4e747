// Removes an export's own temporary video that a failed or cancelled render left.
import { discardExportVideo as discard } from "../shell/commands";

export async function discardExportVideo(path: string): Promise<void> {
  try {
    await discard(path);
  } catch (error) {
    console.error("[Export] Could not remove the unfinished video:", error);
  }
}
