import { invoke } from "./core";

type Level = 1 | 2 | 3 | 4 | 5;

function write(level: Level, message: string): Promise<void> {
  return invoke<void>("plugin:log|log", { level, message, location: location.pathname }).catch(
    () => {},
  );
}

// Lines in the program's own log (the Info filter drops trace and debug).
export const trace = (message: string) => write(1, message);
export const debug = (message: string) => write(2, message);
export const info = (message: string) => write(3, message);
export const warn = (message: string) => write(4, message);
export const error = (message: string) => write(5, message);
