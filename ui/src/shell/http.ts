// HTTP requests through the core, which admits only the maker's site (every redirect too).
import { invoke } from "./core";
import { parseBoundedJson } from "./boundedJson";

/** An answer read as JSON may hold this many characters: the maker's answers are a few hundred. */
const MAX_JSON_ANSWER = 4 * 1024 * 1024;

export interface HttpFetchOptions {
  method?: string;
  headers?: Record<string, string> | [string, string][];
  body?: Uint8Array | ArrayBuffer | string;
  /** Limit for setting up the connection, in ms. The whole request always has a limit. */
  connectTimeout?: number;
  maxRedirections?: number;
}

export interface HttpResponse {
  status: number;
  ok: boolean;
  statusText: string;
  /** The URL answered, after redirects. */
  url: string;
  headers: [string, string][];
  text(): Promise<string>;
  json<T = unknown>(): Promise<T>;
  arrayBuffer(): Promise<ArrayBuffer>;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

function bodyBytes(body: HttpFetchOptions["body"]): number[] | Uint8Array | null {
  if (body === undefined) return null;
  if (typeof body === "string") return new TextEncoder().encode(body);
  return body instanceof Uint8Array ? body : new Uint8Array(body);
}

/**
 * Sends a request and resolves with the response head; the body is read on demand, once.
 * Rejects with the core's error text: a URL outside the scope, a time-out, a network failure.
 */
export async function httpFetch(
  url: string,
  options: HttpFetchOptions = {},
): Promise<HttpResponse> {
  const headers = Array.isArray(options.headers)
    ? options.headers
    : Object.entries(options.headers ?? {});
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: options.method ?? "GET",
      url,
      headers,
      data: bodyBytes(options.body),
      connectTimeout: options.connectTimeout,
      maxRedirections: options.maxRedirections,
    },
  });
  const head = await invoke<ResponseHead>("plugin:http|fetch_send", { rid });

  let body: Promise<ArrayBuffer> | undefined;
  const arrayBuffer = () => {
    body ??= invoke<Uint8Array | number[]>("plugin:http|fetch_read_body", { rid: head.rid }).then(
      (bytes) => {
        const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
        return view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength) as ArrayBuffer;
      },
    );
    return body;
  };
  const text = async () => new TextDecoder().decode(await arrayBuffer());
  return {
    status: head.status,
    ok: head.status >= 200 && head.status < 300,
    statusText: head.statusText,
    url: head.url,
    headers: head.headers,
    text,
    json: async <T>() => parseBoundedJson(await text(), MAX_JSON_ANSWER) as T,
    arrayBuffer,
  };
}
