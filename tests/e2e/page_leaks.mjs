// A count, in a real page, of what its code made and did not give back: installed before the
// work, it wraps the page's makers of things that hold memory or keep code alive (media
// elements, canvases, audio contexts, workers, object URLs, bitmaps, video frames, listeners on
// the window and the document, intervals, observers) and tells, when asked, which of them are
// still held and where each was made. Things are weakly held, so a collection (the control
// channel's "collect") leaves only what the page itself still reaches.

/** Installs the count in the page (once; a second install keeps the first). */
export const installLeakProbe = `
if (window.__LQ_LEAKS__) return true;
const made = new Set(); // { kind, ref, where, live(thing) }
const where = () => (new Error().stack ?? "").split("\\n").slice(2, 7).map((l) => l.trim())
  .filter((l) => !l.includes("node_modules/.vite") ).join(" < ");
const total = {}; // kind -> how many were made since the last mark
const keep = (kind, thing, live) => {
  total[kind] = (total[kind] ?? 0) + 1;
  made.add({ kind, ref: new WeakRef(thing), where: where(), live });
  return thing;
};
// The engine keeps currentSrc after an element is emptied; its network state tells.
const mediaHeld = (el) => el.networkState !== HTMLMediaElement.NETWORK_EMPTY || el.srcObject != null;
const canvasHeld = (el) => el.width * el.height > 0;
const createElement = Document.prototype.createElement;
Document.prototype.createElement = function (name, ...rest) {
  const el = createElement.call(this, name, ...rest);
  if (el instanceof HTMLMediaElement) keep("media element", el, mediaHeld);
  else if (el instanceof HTMLCanvasElement) keep("canvas", el, canvasHeld);
  // An element still reachable off the page after a collection: a tree something still holds.
  else keep(\`detached <\${el.localName}>\`, el, (e) => !e.isConnected);
  return el;
};
const wrapClass = (name, kind, live, onMade = () => {}) => {
  const Base = window[name];
  if (!Base) return;
  const Wrapped = new Proxy(Base, {
    construct(target, args, newTarget) {
      const thing = Reflect.construct(target, args, newTarget);
      onMade(thing);
      return keep(kind, thing, live);
    },
  });
  window[name] = Wrapped;
};
wrapClass("Audio", "media element", mediaHeld);
wrapClass("AudioContext", "audio context", (c) => c.state !== "closed");
wrapClass("OfflineAudioContext", "audio context", () => false);
const ended = new WeakSet();
const terminate = Worker.prototype.terminate;
Worker.prototype.terminate = function () { ended.add(this); return terminate.call(this); };
wrapClass("Worker", "worker", (w) => !ended.has(w));
for (const name of ["ResizeObserver", "MutationObserver", "IntersectionObserver"]) {
  const watching = new WeakMap();
  const proto = window[name]?.prototype;
  if (!proto) continue;
  const observe = proto.observe, disconnect = proto.disconnect, unobserve = proto.unobserve;
  proto.observe = function (target, ...rest) {
    (watching.get(this) ?? watching.set(this, new Set()).get(this)).add(target);
    return observe.call(this, target, ...rest);
  };
  if (unobserve) proto.unobserve = function (target) {
    watching.get(this)?.delete(target);
    return unobserve.call(this, target);
  };
  proto.disconnect = function () { watching.delete(this); return disconnect.call(this); };
  wrapClass(name, name, (o) => (watching.get(o)?.size ?? 0) > 0);
}
const closed = new WeakSet();
for (const name of ["ImageBitmap", "VideoFrame"]) {
  const proto = window[name]?.prototype;
  if (!proto) continue;
  const close = proto.close;
  proto.close = function () { closed.add(this); return close.call(this); };
}
wrapClass("VideoFrame", "VideoFrame", (f) => !closed.has(f));
const createImageBitmap = window.createImageBitmap;
window.createImageBitmap = async function (...args) {
  return keep("ImageBitmap", await createImageBitmap.apply(this, args),
    (b) => !closed.has(b) && b.width * b.height > 0);
};
const urls = new Map();
const createObjectURL = URL.createObjectURL, revokeObjectURL = URL.revokeObjectURL;
URL.createObjectURL = function (thing) {
  const url = createObjectURL.call(URL, thing);
  urls.set(url, { kind: "object URL", where: where(), size: thing?.size ?? 0 });
  return url;
};
URL.revokeObjectURL = function (url) { urls.delete(url); return revokeObjectURL.call(URL, url); };
const listeners = new Map(); // key -> { kind, where }
const targetName = (t) => (t === window ? "window" : t === document ? "document" : null);
const keyOf = (t, type, fn, options) =>
  [targetName(t), type, typeof options === "boolean" ? options : !!options?.capture];
const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
const byTarget = new Map();
EventTarget.prototype.addEventListener = function (type, fn, options) {
  const name = targetName(this);
  if (name && fn) {
    const key = keyOf(this, type, fn, options).join(":");
    let map = byTarget.get(key);
    if (!map) byTarget.set(key, (map = new Map()));
    if (!map.has(fn)) map.set(fn, { kind: \`\${name} \${type} listener\`, where: where() });
    const signal = options?.signal;
    signal?.addEventListener("abort", () => map.delete(fn));
  }
  return add.call(this, type, fn, options);
};
EventTarget.prototype.removeEventListener = function (type, fn, options) {
  if (targetName(this) && fn) byTarget.get(keyOf(this, type, fn, options).join(":"))?.delete(fn);
  return remove.call(this, type, fn, options);
};
const intervals = new Map();
const setInterval = window.setInterval, clearInterval = window.clearInterval;
window.setInterval = function (...args) {
  const id = setInterval.apply(window, args);
  intervals.set(id, { kind: "interval", where: where() });
  return id;
};
window.clearInterval = function (id) { intervals.delete(id); return clearInterval.call(window, id); };
let frames = 0;
const raf = window.requestAnimationFrame;
window.requestAnimationFrame = function (fn) { frames++; return raf.call(window, fn); };
window.__LQ_LEAKS__ = {
  // What is held now of what was made since the last mark (everything at the first).
  mark() {
    for (const m of made) m.old = true;
    for (const kind of Object.keys(total)) delete total[kind];
    for (const v of urls.values()) v.old = true;
    for (const map of byTarget.values()) for (const v of map.values()) v.old = true;
    for (const v of intervals.values()) v.old = true;
    return true;
  },
  held({ all = false } = {}) {
    const out = [];
    for (const m of made) {
      const thing = m.ref.deref();
      if (!thing) { made.delete(m); continue; }
      if (!all && m.old) continue;
      if (!m.live(thing)) continue;
      let note = "";
      if (thing instanceof Node) note = thing.isConnected ? "on the page" : "off the page";
      if (m.kind.startsWith("detached")) note += \` \${thing.outerHTML.slice(0, 160)}\`;
      if (thing instanceof HTMLCanvasElement) note += \` \${thing.width}x\${thing.height}\`;
      if (thing instanceof HTMLMediaElement) note += \` \${thing.getAttribute("src") ?? thing.currentSrc}\`;
      out.push({ kind: m.kind, note: note.trim(), where: m.where });
    }
    for (const [url, v] of urls) if (all || !v.old) out.push({ kind: v.kind, note: \`\${url} \${v.size} B\`, where: v.where });
    for (const map of byTarget.values())
      for (const v of map.values()) if (all || !v.old) out.push({ kind: v.kind, note: "", where: v.where });
    for (const v of intervals.values()) if (all || !v.old) out.push({ kind: v.kind, note: "", where: v.where });
    return out;
  },
  // Notes the media elements and canvases at work now: those on the page, and the media
  // elements off it that hold a source (a frame being taken from a video). A canvas off the
  // page may be one the page has dropped already.
  atWork() {
    for (const m of made) {
      const thing = m.ref.deref();
      if (!thing || (m.kind !== "media element" && m.kind !== "canvas")) continue;
      m.atWork =
        thing.isConnected || (thing instanceof HTMLMediaElement && m.live(thing) && !m.told);
    }
    return true;
  },
  // Those of the media elements and canvases at work at the last note that are now off the
  // page and still hold a source or pixels, before any collection: what a dropped element
  // keeps until the collector takes it. Each is told once.
  dropped() {
    const out = [];
    for (const m of made) {
      const thing = m.ref.deref();
      if (!thing || m.old || m.told || !m.atWork || thing.isConnected) continue;
      if (!m.live(thing)) continue;
      m.told = true;
      const note = thing instanceof HTMLCanvasElement ? \`\${thing.width}x\${thing.height}\`
        : thing.getAttribute("src") ?? thing.currentSrc;
      out.push({ kind: m.kind, note, where: m.where });
    }
    return out;
  },
  // How many of each kind were made since the last mark, and how many of those are still
  // reachable, held or not.
  counts() {
    const out = {};
    for (const [kind, n] of Object.entries(total)) out[kind] = { made: n, reachable: 0 };
    for (const m of made) if (!m.old && m.ref.deref()) out[m.kind].reachable++;
    return out;
  },
  // The files the media elements made since the last mark played, with how many played each.
  mediaFiles() {
    const out = {};
    for (const m of made) {
      const el = m.ref.deref();
      if (m.old || !(el instanceof HTMLMediaElement)) continue;
      const file = decodeURIComponent(el.currentSrc.split("/").pop().split("#")[0]) || "(none)";
      out[file] = (out[file] ?? 0) + 1;
    }
    return out;
  },
  // Frames asked for over \`ms\`: a loop left running asks for one every frame.
  async framesOver(ms) {
    const from = frames;
    await new Promise((resolve) => setTimeout(resolve, ms));
    return frames - from;
  },
};
return true;`;

/**
 * What the page still holds of what it made since the last mark, after a full collection (the
 * web extension's function in test runs): read once two in a row agree, since a finalizer may
 * let go of what it held only at the next one.
 */
export async function heldAfterCollect(app, label = "main") {
  let last = null;
  for (let i = 0; i < 20; ++i) {
    await app.control.eval(label, `window.__LQ_COLLECT__(); return true;`);
    const now = await app.control.eval(label, `return window.__LQ_LEAKS__.held();`);
    if (last !== null && JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
  return last;
}
