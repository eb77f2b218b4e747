// Starts the real program under the current X display with its own folders and talks to it
// through the test control socket.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, mkdirSync } from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const executable = process.env.LQ_EXECUTABLE ?? join(root, "build", "lumaquill");

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function waitFor(what, probe, { timeout = 20000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

class Control {
  constructor(socket) {
    this.socket = socket;
    this.pending = new Map();
    this.nextId = 1;
    let buffer = "";
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => {
      buffer += chunk;
      let nl;
      while ((nl = buffer.indexOf("\n")) >= 0) {
        const answer = JSON.parse(buffer.slice(0, nl));
        buffer = buffer.slice(nl + 1);
        const waiter = this.pending.get(answer.id);
        this.pending.delete(answer.id);
        waiter?.(answer);
      }
    });
  }

  request(cmd, args = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, (answer) =>
        answer.ok ? resolve(answer) : reject(new Error(`${cmd}: ${answer.error}`)),
      );
      this.socket.write(JSON.stringify({ id, cmd, ...args }) + "\n");
    });
  }

  async eval(label, script) {
    return (await this.request("eval", { label, script })).value;
  }

  // Runs bridge calls one after another in a window's page; {ok, value} or {ok: false, error}
  // for each.
  async invokeAll(label, list) {
    return this.eval(
      label,
      `const out = [];
       for (const [cmd, args] of ${JSON.stringify(list)}) {
         try { out.push({ ok: true, value: await window.__LQ_BRIDGE__.invoke(cmd, args) }); }
         catch (e) { out.push({ ok: false, error: e }); }
       }
       return out;`,
    );
  }

  async windows() {
    const list = (await this.request("windows")).windows;
    return Object.fromEntries(list.map((w) => [w.label, w]));
  }

  close() {
    this.socket.destroy();
  }
}

function connect(path) {
  return new Promise((resolve, reject) => {
    const socket = createConnection(path);
    socket.once("connect", () => resolve(socket));
    socket.once("error", reject);
  });
}

// Folders of one run: XDG homes and HOME inside a temporary directory.
export function makeHome() {
  const dir = mkdtempSync(join(tmpdir(), "lq-e2e-"));
  for (const sub of ["home", "data", "config", "cache"]) mkdirSync(join(dir, sub));
  mkdirSync(join(dir, "runtime"), { mode: 0o700 });
  return {
    dir,
    env: {
      HOME: join(dir, "home"),
      XDG_DATA_HOME: join(dir, "data"),
      XDG_CONFIG_HOME: join(dir, "config"),
      XDG_CACHE_HOME: join(dir, "cache"),
      XDG_RUNTIME_DIR: join(dir, "runtime"),
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

export async function startApp({ home = makeHome(), env = {} } = {}) {
  const socketPath = join(home.dir, `control-${Date.now()}.sock`);
  const child = spawn(executable, [], {
    env: {
      ...process.env,
      ...home.env,
      LQ_TEST_CONTROL: socketPath,
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      LIBGL_ALWAYS_SOFTWARE: "1",
      NO_AT_BRIDGE: "1",
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => resolve({ code, signal })),
  );
  let finished = null;
  exited.then((r) => (finished = r));

  await waitFor("the control socket", () => {
    if (finished) throw new Error(`exited early ${JSON.stringify(finished)}:\n${output}`);
    return existsSync(socketPath);
  });
  const control = new Control(await connect(socketPath));
  const app = {
    child,
    home,
    control,
    exited,
    output: () => output,
    async stop() {
      control.close();
      if (!finished) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
  return app;
}

// Waits until a window's page has mounted the UI.
export async function waitForView(app, label, view = label) {
  return waitFor(`the ${view} view in ${label}`, () =>
    app.control.eval(label, `return document.querySelector('[data-lq-view="${view}"]') !== null`),
  );
}

export function x11(tool, args) {
  return execFileSync(tool, args, { encoding: "utf8" });
}
