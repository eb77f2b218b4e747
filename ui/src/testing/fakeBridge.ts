import type { Bridge, InvokeOptions } from "../shell/metadata";

// `options` carries what travels beside a body of bytes (the file calls' headers).
type Handler = (args: Record<string, unknown>, options?: InvokeOptions) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Delivers an event to this page's listeners, as the core would. */
  emit(event: string, payload: unknown): void;
  remove(): void;
}

/**
 * Installs a stand-in for the shell's injected bridge. Commands answer from `handlers` (a
 * throw becomes the core's refusal); `plugin:event|listen` is served unless a handler replaces it.
 */
export function installBridge(label: string, handlers: Record<string, Handler> = {}): FakeBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners: { event: string; handler: number }[] = [];
  const calls: FakeBridge["calls"] = [];
  let nextId = 1;

  const bridge: Bridge = {
    metadata: { window: { label }, webview: { label, windowLabel: label } },
    async invoke(cmd, args, options) {
      const record = (args ?? {}) as Record<string, unknown>;
      calls.push({ cmd, args: record });
      const handler = handlers[cmd];
      if (handler) return handler(record, options);
      if (cmd === "plugin:event|listen") {
        listeners.push({ event: String(record.event), handler: Number(record.handler) });
        return nextId++;
      }
      if (cmd === "plugin:event|unlisten" || cmd === "plugin:log|log") return null;
      throw `Command ${cmd} not found`;
    },
    callback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    uncallback(id) {
      callbacks.delete(id);
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    mediaUrl: (path) => `http://127.0.0.1:1/media/${encodeURIComponent(path)}`,
  };
  window.__LQ_BRIDGE__ = bridge;

  return {
    calls,
    emit(event, payload) {
      for (const l of listeners.filter((l) => l.event === event)) {
        callbacks.get(l.handler)?.({ event, id: 0, payload });
      }
    },
    remove() {
      delete window.__LQ_BRIDGE__;
    },
  };
}
