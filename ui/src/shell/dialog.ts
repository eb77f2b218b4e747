// Native file choosers and message boxes, modal to the calling window.
import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

/** Custom labels; a button shows when its key is given. Without ok or yes an "Ok" shows. */
export interface MessageButtons {
  ok?: string;
  cancel?: string;
  yes?: string;
  no?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  buttons?: MessageButtons;
}

export interface ConfirmDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

type OpenResult<T extends OpenDialogOptions> = T["multiple"] extends true ? string[] : string;

/** The chosen path (paths with `multiple`), or null when cancelled. */
export function open<T extends OpenDialogOptions>(options: T = {} as T) {
  return invoke<OpenResult<T> | null>("plugin:dialog|open", { options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}) {
  return invoke<string | null>("plugin:dialog|save", { options });
}

/**
 * The label of the pressed button: a custom label as given, otherwise "Ok", "Cancel", "Yes"
 * or "No". Closing the box answers the cancel button (or no, or ok, whichever shows).
 */
export function message(text: string, options: MessageDialogOptions = {}) {
  return invoke<string>("plugin:dialog|message", { message: text, ...options });
}

/** True for yes ("Yes"/"No" buttons unless labelled otherwise). */
export function ask(text: string, options: ConfirmDialogOptions = {}) {
  return invoke<boolean>("plugin:dialog|ask", { message: text, ...options });
}

/** True for ok ("Ok"/"Cancel" buttons unless labelled otherwise). */
export function confirm(text: string, options: ConfirmDialogOptions = {}) {
  return invoke<boolean>("plugin:dialog|confirm", { message: text, ...options });
}
