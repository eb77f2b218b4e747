// The video editor's log lines go to the console and to the program's log, where a user's
// report finds them.
import * as log from "../shell/log";

const textOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function logInfo(message: string): void {
  console.info(message);
  void log.info(message);
}

export function logError(message: string): void {
  console.error(message);
  void log.error(message);
}

/** A failure with its error: the console keeps the error itself, the log its text. */
export function logFailure(prefix: string, error: unknown): void {
  console.error(prefix, error);
  void log.error(`${prefix} ${textOf(error)}`);
}

export function logDebug(message: string): void {
  console.debug(message);
  void log.debug(message);
}

export { textOf as errorText };
