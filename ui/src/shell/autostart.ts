// Starting the app with the desktop session (an XDG autostart entry written by the core).
import { invoke } from "./core";

export const enable = () => invoke<void>("plugin:autostart|enable");
export const disable = () => invoke<void>("plugin:autostart|disable");
export const isEnabled = () => invoke<boolean>("plugin:autostart|is_enabled");
