// The desktop's own handlers: the browser, the mail program, the file manager.
import { invoke } from "./core";

/** Only http, https, mailto and tel URLs open; others reject with "Not allowed to open url …". */
export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });

/** Shows the items selected in the file manager, or opens the folder of the first. */
export function revealItemInDir(paths: string | string[]): Promise<void> {
  return invoke<void>("plugin:opener|reveal_item_in_dir", {
    paths: Array.isArray(paths) ? paths : [paths],
  });
}
