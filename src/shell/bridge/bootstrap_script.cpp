#include "shell/bridge/bootstrap_script.h"

#include <nlohmann/json.hpp>

namespace lumaquill::shell {
namespace {

// Injected at document start into the top frame of every view. Kept as plain ES2020 so that
// it runs before any module of the page.
constexpr const char* kTemplate = R"JS((() => {
  // Only pages of the app origin talk to the core.
  if (location.protocol !== "lumaquill:") return;

  // WebKitGTK 2.50: the first WebCodecs call before GStreamer is initialised in the web
  // process aborts that process. Touching a media element initialises it.
  try {
    document.createElement("video").canPlayType("video/mp4");
  } catch (_) {}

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

  const KEY = __KEY__;
  const metadata = Object.freeze({
    window: Object.freeze({ label: __WINDOW__ }),
    webview: Object.freeze({ label: __WEBVIEW__, windowLabel: __WINDOW__ }),
  });
  const callbacks = new Map();
  let nextCallback = 1;

  // Byte arrays travel as arrays of numbers. Large ones are written straight into the body's
  // bytes rather than through JSON.stringify, which would build one string per byte. The body
  // is one ArrayBuffer: WebKitGTK 2.50 crashes the UI process reading a Blob body of a custom
  // scheme request.
  const DIGITS = [];
  for (let i = 0; i < 256; i++) DIGITS.push(Array.from(String(i), (ch) => ch.charCodeAt(0)));
  const textLength = (bytes) => {
    let n = bytes.length === 0 ? 2 : bytes.length + 1; // brackets and commas
    for (let i = 0; i < bytes.length; i++) n += bytes[i] >= 100 ? 3 : bytes[i] >= 10 ? 2 : 1;
    return n;
  };
  const writeBytes = (bytes, out, at) => {
    out[at++] = 91; // [
    for (let i = 0; i < bytes.length; i++) {
      if (i > 0) out[at++] = 44; // ,
      const d = DIGITS[bytes[i]];
      for (let k = 0; k < d.length; k++) out[at++] = d[k];
    }
    out[at++] = 93; // ]
    return at;
  };
  const asBytes = (v) =>
    v instanceof Uint8Array ? v : new Uint8Array(v.buffer ?? v, v.byteOffset ?? 0, v.byteLength);
  const utf8 = new TextEncoder();
  const serialize = (args) => {
    const large = [];
    const marker = "\uE000" + Math.random().toString(36).slice(2) + ":";
    const text = JSON.stringify(args, (key, v) => {
      if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) {
        const bytes = asBytes(v);
        if (bytes.length < 4096) return Array.from(bytes);
        large.push(bytes);
        return marker + (large.length - 1);
      }
      if (v instanceof Map) return Object.fromEntries(v);
      return v;
    });
    if (!large.length) return text ?? "{}";
    const pieces = [];
    const pattern = new RegExp('"' + marker + '(\\d+)"', "g");
    let last = 0;
    for (const m of text.matchAll(pattern)) {
      pieces.push(utf8.encode(text.slice(last, m.index)), large[Number(m[1])]);
      last = m.index + m[0].length;
    }
    pieces.push(utf8.encode(text.slice(last)));
    let total = 0;
    pieces.forEach((p, i) => (total += i % 2 ? textLength(p) : p.length));
    const out = new Uint8Array(total);
    let at = 0;
    pieces.forEach((p, i) => {
      if (i % 2) {
        at = writeBytes(p, out, at);
      } else {
        out.set(p, at);
        at += p.length;
      }
    });
    return out;
  };
  // Replies that are one large array of numbers 0-255 come back as a Uint8Array.
  const decodeBytes = (buf) => {
    let i = 1;
    const out = new Uint8Array(Math.ceil(buf.length / 2));
    let n = 0;
    while (i < buf.length) {
      let c = buf[i];
      if (c === 93) return i === buf.length - 1 ? out.slice(0, n) : null;
      if (c === 44 || c === 32 || c === 10 || c === 13 || c === 9) {
        i++;
        continue;
      }
      let v = 0;
      let digits = 0;
      while (c >= 48 && c <= 57) {
        v = v * 10 + (c - 48);
        digits++;
        c = buf[++i];
      }
      if (digits === 0 || v > 255) return null;
      out[n++] = v;
    }
    return null;
  };
  const parseReply = (buf) => {
    if (buf.length === 0) return null;
    if (buf.length >= 256 && buf[0] === 91) {
      const bytes = decodeBytes(buf);
      if (bytes) return bytes;
    }
    return JSON.parse(new TextDecoder().decode(buf));
  };

  const invoke = async (cmd, args = {}, options = { headers: {} }) => {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args);
    const body = raw ? (Array.isArray(args) ? new Uint8Array(args) : args) : serialize(args ?? {});
    const response = await fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      body,
      headers: {
        "Content-Type": raw ? "application/octet-stream" : "application/json",
        "Lq-Invoke-Key": KEY,
        ...(options?.headers ?? {}),
      },
    });
    const value = parseReply(new Uint8Array(await response.arrayBuffer()));
    if (response.ok) return value;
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

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string bootstrap_script(const std::string& window_label, const std::string& webview_label,
                             const std::string& invoke_key) {
  std::string script = kTemplate;
  replace_all(script, "__WINDOW__", nlohmann::json(window_label).dump());
  replace_all(script, "__WEBVIEW__", nlohmann::json(webview_label).dump());
  replace_all(script, "__KEY__", nlohmann::json(invoke_key).dump());
  return script;
}

}  // namespace lumaquill::shell
