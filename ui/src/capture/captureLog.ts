// Capture failures and notes go to the console and to the program's log, where a user's report
// finds them.
import { errorText } from "../recording/video";
import * as log from "../shell/log";

export function logFailure(prefix: string, error: unknown): void {
  console.error(prefix, error);
  void log.error(`${prefix} ${errorText(error)}`);
}

export function logNote(message: string): void {
  console.info(message);
  void log.info(message);
}
