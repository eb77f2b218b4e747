// A second X client that holds keys, as a desktop or another program holding a shortcut does.
import { spawn } from "node:child_process";

// A second X client: reads "grab|ungrab KEYSYM MASK" lines, answers "ok" or "error CODE".
const GRABBER = String.raw`
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                       ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]
errors = []
@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
def on_error(display, event):
    errors.append(event.contents.error_code)
    return 0
x.XSetErrorHandler(on_error)
dpy = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(dpy)
print("ready", flush=True)
for line in sys.stdin:
    cmd, keysym, mask = line.split()
    code = x.XKeysymToKeycode(dpy, x.XStringToKeysym(keysym.encode()))
    errors.clear()
    if cmd == "grab":
        x.XGrabKey(dpy, code, int(mask), root, 0, 1, 1)
    else:
        x.XUngrabKey(dpy, code, int(mask), root)
    x.XSync(dpy, 0)
    print("ok" if not errors else "error %d" % errors[0], flush=True)
`;

export function startGrabber() {
  const child = spawn("python3", ["-c", GRABBER], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiters = [];
  let buffer = "";
  child.stdin.on("error", () => {}); // writing to a client that has gone; its exit answers
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    let nl;
    while ((nl = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      const w = waiters.shift();
      if (w) w(line);
      else lines.push(line);
    }
  });
  // Once the client is gone every question is answered, so that no test waits for ever.
  let gone = null;
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => {
      gone = `exited ${code ?? signal}`;
      for (const w of waiters.splice(0)) w(gone);
      resolve();
    }),
  );
  const next = () =>
    new Promise((resolve) => {
      if (lines.length) resolve(lines.shift());
      else if (gone) resolve(gone);
      else waiters.push(resolve);
    });
  return {
    ready: next(),
    ask: (line) => {
      child.stdin.write(line + "\n");
      return next();
    },
    /** Ends the client; the X server lets its keys go when it has gone. */
    stop: () => {
      child.kill();
      return exited;
    },
  };
}

// X modifier masks for the grab lines.
export const SHIFT = 1,
  LOCK = 2,
  CONTROL = 4,
  ALT = 8;
