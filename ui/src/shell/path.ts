// Folders the core knows and POSIX path arithmetic done by the core.
import { invoke } from "./core";

export type BaseDirectory =
  | "AppData"
  | "AppLocalData"
  | "AppConfig"
  | "AppLog"
  | "Home"
  | "Picture"
  | "Video"
  | "Temp"
  | "Desktop"
  | "Document"
  | "Download"
  | "Audio"
  | "Public"
  | "Template";

/** A folder by name, with `path` (relative) joined to it when given. */
export const resolveDirectory = (directory: BaseDirectory, path?: string) =>
  invoke<string>("plugin:path|resolve_directory", { directory, path });

export const appDataDir = () => resolveDirectory("AppData");
export const appLocalDataDir = () => resolveDirectory("AppLocalData");
export const appConfigDir = () => resolveDirectory("AppConfig");
export const appLogDir = () => resolveDirectory("AppLog");
export const homeDir = () => resolveDirectory("Home");
export const pictureDir = () => resolveDirectory("Picture");
export const videoDir = () => resolveDirectory("Video");
export const tempDir = () => resolveDirectory("Temp");
export const desktopDir = () => resolveDirectory("Desktop");
export const documentDir = () => resolveDirectory("Document");
export const downloadDir = () => resolveDirectory("Download");

/** Joined with "/" and normalised; a later absolute part does not restart the path. */
export const join = (...paths: string[]) => invoke<string>("plugin:path|join", { paths });
/** Absolute: from the last absolute part, else from the core's working folder. */
export const resolve = (...paths: string[]) => invoke<string>("plugin:path|resolve", { paths });
export const normalize = (path: string) => invoke<string>("plugin:path|normalize", { path });
export const dirname = (path: string) => invoke<string>("plugin:path|dirname", { path });
export const basename = (path: string, ext?: string) =>
  invoke<string>("plugin:path|basename", { path, ext });
export const extname = (path: string) => invoke<string>("plugin:path|extname", { path });
export const isAbsolute = (path: string) => invoke<boolean>("plugin:path|is_absolute", { path });
