import { invoke, registerCallback, unregisterCallback } from "./core";
import { currentWindowLabel } from "./metadata";

export interface LqEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventTarget = { kind: "Any" } | { kind: "Window"; label: string };
export type UnlistenFn = () => void;

/**
 * Listens to an event emitted by the core or by any window (the emitter included).
 * Rejects when the window may not listen (the permission table refuses it).
 */
export async function listen<T>(
  event: string,
  handler: (event: LqEvent<T>) => void,
  options: { target?: EventTarget } = {},
): Promise<UnlistenFn> {
  const callbackId = registerCallback<LqEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: options.target ?? { kind: "Any" },
      handler: callbackId,
    });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    unregisterCallback(callbackId);
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

/** Listens until the first event arrives. */
export async function once<T>(
  event: string,
  handler: (event: LqEvent<T>) => void,
  options: { target?: EventTarget } = {},
): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | undefined;
  let fired = false;
  // An event may come before listen() settles: it must find no remover yet rather than
  // a constant not yet set.
  // eslint-disable-next-line prefer-const
  unlisten = await listen<T>(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      unlisten?.();
      handler(e);
    },
    options,
  );
  if (fired) unlisten();
  return unlisten;
}

/** Sends an event to every listener of every window, this one included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}

/** Sends an event to the listeners of one window. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: { kind: "Window", label }, event, payload });
}

export function currentLabel(): string {
  return currentWindowLabel();
}
