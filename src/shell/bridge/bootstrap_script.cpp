/*
 * Builds the JavaScript that connects a page to the core, by filling five placeholders in a fixed
 * template. On pages of the app origin the script first wraps the audio and media classes, so that
 * page code loaded later gets the wrapped ones. It then defines `invoke`, which encodes the
 * arguments, sends them over the extension's channel or by fetch, and decodes the reply; a status
 * outside 200 to 299 throws the decoded value. The bridge object and the two mouse listeners at
 * the end share that function. On other origins the script returns before it installs anything.
 */
#include "shell/bridge/bootstrap_script.h"

#include <nlohmann/json.hpp>
#include <string>

#include "base/usable_cpus.h"

namespace lumaquill::shell {
namespace {

// Injected at document start into the top frame of every view. Kept as plain ES2020 so that
// it runs before any module of the page.
constexpr const char* kTemplate = R"JS((() => {
  // Only pages of the app origin talk to the core.
  if (location.protocol !== "lumaquill:") return;

  // WebKitGTK 2.50: AudioData.copyTo into the source's own layout (f32 -> f32, mono f32 ->
  // f32-planar) aborts the web process with "free(): invalid pointer", while converting copies
  // work. Such copies go through s32-planar and are converted back here.
  if (typeof AudioData !== "undefined" && AudioData.prototype.copyTo) {
    const originalCopyTo = AudioData.prototype.copyTo;
    const base = (f) => String(f).replace("-planar", "");
    const planar = (f) => String(f).endsWith("-planar");
    const fromS32 = {
      f32: (v) => v / 2147483648,
      s32: (v) => v,
      s16: (v) => v >> 16,
      u8: (v) => (v >> 24) + 128,
    };
    const views = { f32: Float32Array, s32: Int32Array, s16: Int16Array, u8: Uint8Array };
    AudioData.prototype.copyTo = function (destination, options = {}) {
      const source = this.format;
      const target = options.format ?? source;
      const sameLayout =
        base(source) === base(target) && (source === target || this.numberOfChannels === 1);
      if (!sameLayout || !fromS32[base(target)]) {
        return originalCopyTo.call(this, destination, options);
      }
      const frameOffset = options.frameOffset ?? 0;
      const frameCount = options.frameCount ?? this.numberOfFrames - frameOffset;
      const View = views[base(target)];
      const buffer = destination instanceof ArrayBuffer ? destination : destination.buffer;
      const offset = destination instanceof ArrayBuffer ? 0 : destination.byteOffset;
      const convert = fromS32[base(target)];
      const channel = (index) => {
        const samples = new Int32Array(frameCount);
        originalCopyTo.call(this, samples, {
          planeIndex: index,
          frameOffset,
          frameCount,
          format: "s32-planar",
        });
        return samples;
      };
      if (planar(target)) {
        const out = new View(buffer, offset, frameCount);
        const samples = channel(options.planeIndex ?? 0);
        for (let i = 0; i < frameCount; i++) out[i] = convert(samples[i]);
        return;
      }
      const channels = this.numberOfChannels;
      const out = new View(buffer, offset, frameCount * channels);
      for (let c = 0; c < channels; c++) {
        const samples = channel(c);
        for (let i = 0; i < frameCount; i++) out[i * channels + c] = convert(samples[i]);
      }
    };
  }

  // WebKitGTK 2.50: the first WebCodecs call before GStreamer is initialised in the web
  // process aborts that process. Touching a media element initialises it. That takes some
  // 35 ms, so it waits for the first use of a WebCodecs class, of a worker (which may use
  // them) or of a media element's source, instead of holding up the page's first paint. The
  // web process is told at once, so that it watches the media made from then on.
  const mediaReadyCall =
    typeof window.__LQ_MEDIA_READY__ === "function" ? window.__LQ_MEDIA_READY__ : null;
  let mediaReady = false;
  const readyMedia = () => {
    if (mediaReady) return;
    mediaReady = true;
    try {
      document.createElement("video").canPlayType("video/mp4");
      mediaReadyCall?.();
    } catch (_) {}
  };
  const mediaSource = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src");
  if (mediaSource?.set) {
    Object.defineProperty(HTMLMediaElement.prototype, "src", {
      ...mediaSource,
      set(value) {
        readyMedia();
        mediaSource.set.call(this, value);
      },
    });
  }
  const setAttribute = Element.prototype.setAttribute;
  HTMLMediaElement.prototype.setAttribute = function (name, value) {
    if (String(name).toLowerCase() === "src") readyMedia();
    return setAttribute.call(this, name, value);
  };
  for (const name of [
    "AudioData",
    "AudioDecoder",
    "AudioEncoder",
    "EncodedAudioChunk",
    "EncodedVideoChunk",
    "ImageDecoder",
    "VideoColorSpace",
    "VideoDecoder",
    "VideoEncoder",
    "VideoFrame",
    "Worker",
    "SharedWorker",
  ]) {
    const original = window[name];
    if (typeof original !== "function") continue;
    const guarded = new Proxy(original, {
      construct(target, args, newTarget) {
        readyMedia();
        return Reflect.construct(target, args, newTarget === guarded ? target : newTarget);
      },
      // Static methods (isConfigSupported) and the prototype.
      get(target, key) {
        readyMedia();
        return Reflect.get(target, key);
      },
    });
    window[name] = guarded;
  }

  const KEY = __KEY__;
  const mediaBase = __MEDIA_BASE__;
  const metadata = Object.freeze({
    window: Object.freeze({ label: __WINDOW__ }),
    webview: Object.freeze({ label: __WEBVIEW__, windowLabel: __WINDOW__ }),
    // The CPUs the program may run on (its affinity and CPU quota), which the page's parallel
    // work is sized by: navigator.hardwareConcurrency counts the machine's, capped at 8.
    cores: __CORES__,
  });
  const callbacks = new Map();
  // Each page numbers its callbacks from a point of its own: a delivery meant for the page
  // before a reload (already on its way when the page went) then finds no callback, rather
  // than a different one under the same number.
  let nextCallback = 1 + (crypto.getRandomValues(new Uint32Array(1))[0] >>> 1);

  // Bodies of calls and replies (the core reads and writes the same forms): JSON text; raw
  // bytes; or a frame, JSON whose large byte arrays travel as they are after it. A frame is the
  // head's length in decimal, a line feed, the head `[value, [[path, length], ...]]` (the value
  // with null where each byte array was), then the bytes of each array in turn.
  const JSON_TYPE = "application/json";
  const BYTES_TYPE = "application/octet-stream";
  const FRAME_TYPE = "application/vnd.lumaquill.frame";
  // Shorter byte arrays go as arrays of numbers inside the JSON.
  const RAW_BYTES_FROM = 4096;
  const utf8 = new TextEncoder();
  const asBytes = (v) =>
    v instanceof Uint8Array ? v : new Uint8Array(v.buffer ?? v, v.byteOffset ?? 0, v.byteLength);
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

  // The body of `args`: its parts, to be sent one after another, and their type.
  const encodeArgs = (args) => {
    if (isBytes(args) || Array.isArray(args)) {
      return { type: BYTES_TYPE, parts: [Array.isArray(args) ? new Uint8Array(args) : asBytes(args)] };
    }
    const sections = [];
    const paths = new WeakMap();
    const text = JSON.stringify(args ?? {}, function (key, v) {
      const isRoot = key === "" && !paths.has(this);
      const path = () =>
        isRoot ? [] : [...paths.get(this), Array.isArray(this) ? Number(key) : key];
      if (isBytes(v)) {
        const bytes = asBytes(v);
        if (bytes.length < RAW_BYTES_FROM) return Array.from(bytes);
        sections.push([path(), bytes]);
        return null;
      }
      if (v instanceof Map) v = Object.fromEntries(v);
      if (v !== null && typeof v === "object") paths.set(v, path());
      return v;
    }) ?? "{}";
    if (!sections.length) return { type: JSON_TYPE, parts: [utf8.encode(text)] };
    const head = utf8.encode(
      "[" + text + "," + JSON.stringify(sections.map(([p, b]) => [p, b.length])) + "]",
    );
    return {
      type: FRAME_TYPE,
      parts: [utf8.encode(head.length + "\n"), head, ...sections.map(([, b]) => b)],
    };
  };

  const decodeFrame = (body) => {
    const text = new TextDecoder();
    const line = body.indexOf(10);
    const headLength = Number(text.decode(body.subarray(0, line)));
    let at = line + 1 + headLength;
    const [value, sections] = JSON.parse(text.decode(body.subarray(line + 1, at)));
    let root = value;
    for (const [path, length] of sections) {
      const bytes = body.slice(at, at + length);
      at += length;
      if (!path.length) {
        root = bytes;
        continue;
      }
      let holder = root;
      for (let i = 0; i < path.length - 1; i++) holder = holder[path[i]];
      holder[path[path.length - 1]] = bytes;
    }
    return root;
  };

  const decodeReply = (type, body) => {
    if (type.startsWith(BYTES_TYPE)) return body;
    if (type.startsWith(FRAME_TYPE)) return decodeFrame(body);
    return body.length === 0 ? null : JSON.parse(new TextDecoder().decode(body));
  };

  const joinParts = (parts) => {
    if (parts.length === 1) return parts[0];
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  };

  // Over the ipc scheme. The body is one ArrayBuffer: WebKitGTK 2.50 crashes the UI process
  // reading a Blob body of a custom scheme request.
  const sendByFetch = async (cmd, headers, parts) => {
    const response = await fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      body: joinParts(parts),
      headers,
    });
    return {
      status: response.status,
      type: response.headers.get("Content-Type") ?? "",
      body: new Uint8Array(await response.arrayBuffer()),
    };
  };

  // Over the channel of the core's web-process extension, when it is there: far faster for
  // large bodies. It answers status 0 for a call the core did not take, which then goes by fetch.
  const channel = typeof window.__LQ_CHANNEL__ === "function" ? window.__LQ_CHANNEL__ : null;
  const sendByChannel = (cmd, headers, parts) =>
    new Promise((resolve, reject) => {
      const names = JSON.stringify(Object.fromEntries(new Headers(headers)));
      channel("/" + encodeURIComponent(cmd), names, parts, (status, type, body) => {
        if (status === 0) resolve(null);
        else if (status < 0) reject(new TypeError(type));
        else resolve({ status, type, body });
      });
    });

  const invoke = async (cmd, args = {}, options = { headers: {} }) => {
    const { type, parts } = encodeArgs(args);
    const headers = { "Content-Type": type, "Lq-Invoke-Key": KEY, ...(options?.headers ?? {}) };
    const reply =
      (channel && (await sendByChannel(cmd, headers, parts))) ??
      (await sendByFetch(cmd, headers, parts));
    const value = decodeReply(reply.type, reply.body);
    if (reply.status >= 200 && reply.status < 300) return value;
    throw value;
  };

  const bridge = {
    metadata,
    invoke,
    callback(fn, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once });
      return id;
    },
    uncallback(id) {
      callbacks.delete(id);
    },
    assetUrl(path) {
      return "asset://localhost/" + encodeURIComponent(path);
    },
    // WebKitGTK's media player loads no custom scheme: media elements go through the shell's
    // loopback media server, which serves the same files.
    mediaUrl(path) {
      return mediaBase ? mediaBase + encodeURIComponent(path) : this.assetUrl(path);
    },
    _cb(id, payload) {
      const entry = callbacks.get(id);
      if (!entry) return;
      if (entry.once) callbacks.delete(id);
      entry.fn(payload);
    },
  };
  Object.defineProperty(window, "__LQ_BRIDGE__", {
    value: Object.freeze(bridge),
    enumerable: false,
    writable: false,
    configurable: false,
  });

  const label = metadata.window.label;
  // A press on an element that itself carries the attribute moves the frameless window; a
  // double press toggles maximisation. Children without the attribute behave as usual.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-lq-drag-region")) return;
    event.preventDefault();
    const cmd = event.detail === 2 ? "internal_toggle_maximize" : "start_dragging";
    invoke("plugin:window|" + cmd, { label }).catch(() => {});
  });

  // Links meant for a new window, or opened with Ctrl or Shift, go to the system's handler.
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.target instanceof Element ? event.target.closest("a") : null;
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(anchor.href, location.href);
    } catch (_) {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";

// Replaces each occurrence of `from` in place. `from` must not be empty: an empty string is found
// at every position, the end included, so the loop would not finish. The callers below pass
// literal placeholder names, which meet this.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a value that contains its own placeholder
  // neither loops nor is expanded twice. In `label: __WINDOW__ }` the placeholder is found at 7;
  // after `"main"` (six characters) is put there, the next search starts at 13, the space before
  // the brace.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    // The value may be longer or shorter than the placeholder, and the rest of the string moves to
    // fit. `__WINDOW__` has ten characters, so `"main"` shortens the script by four; this is why
    // the next position is counted from to.size() and not from from.size().
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

// The values become fixed text in the returned string, so views that differ in a label, key or
// media base each need a string of their own. The four string parameters must be valid UTF-8,
// because dump() with its default settings throws on anything else. The placeholder names here and
// in the template have to match letter for letter: replace_all does not report a name it did not
// find, and the placeholder would then stay in the script as an undefined identifier.
std::string bootstrap_script(const std::string& window_label, const std::string& webview_label,
                             const std::string& invoke_key, const std::string& media_base) {
  // The constant template is copied and the copy edited. The body format in it must stay in step
  // with the core. For example, `{data: <5000 bytes>}` exceeds the 4096 limit, so it leaves as a
  // frame: the head `[{"data":null},[[["data"],5000]]]` has 33 bytes, and the body is "33", a line
  // feed, the head and the 5000 bytes, 5036 in all. With 4095 bytes the array would be written as
  // numbers inside plain JSON. Arguments that are themselves an array or a byte buffer skip both
  // forms and go as raw bytes.
  std::string script = kTemplate;
  // dump() yields a complete JavaScript string literal with quotes and escapes: main becomes
  // `"main"`, and `a"b` becomes `"a\"b"`. The template therefore leaves its placeholders unquoted.
  // This label appears twice in the metadata, as the window's own label and as the web view's
  // windowLabel. The mousedown listener also sends it with start_dragging and
  // internal_toggle_maximize, to say which window is meant.
  replace_all(script, "__WINDOW__", nlohmann::json(window_label).dump());
  // The script itself does not read this label again; page code gets it from the bridge's
  // metadata. It is separate from the window label because the two are passed in separately and
  // may differ.
  replace_all(script, "__WEBVIEW__", nlohmann::json(webview_label).dump());
  // The key becomes a constant inside the script's function and is not a member of the bridge
  // object. `invoke` adds it to each call as the Lq-Invoke-Key header. The same headers are used
  // for both ways of sending, so a call that the channel answers with status 0 goes out again by
  // fetch with its key. Headers from the caller's options are spread last, so a caller can replace
  // the Content-Type chosen by encodeArgs.
  replace_all(script, "__KEY__", nlohmann::json(invoke_key).dump());
  // An empty base becomes `""`, which JavaScript treats as false, so mediaUrl() falls back to
  // assetUrl(). Any other base is joined directly to the encoded path with no separator, so it has
  // to end where the path is to begin. The path stays one component, because its slashes are
  // encoded too: `/a b.mp4` is appended as `%2Fa%20b.mp4`.
  replace_all(script, "__MEDIA_BASE__", nlohmann::json(media_base).dump());
  // A decimal number is already a valid JavaScript literal, so it needs no dump(): with six usable
  // CPUs the line reads `cores: 6,`. The count is taken when the string is built, so a later
  // change of affinity or quota does not reach pages that run this string.
  replace_all(script, "__CORES__", std::to_string(usable_cpus()));
  // The result is a complete function expression that calls itself, so its constants and helpers
  // do not become globals of the page.
  return script;
}

}  // namespace lumaquill::shell
