// Starts the real program under the current X display with its own folders and talks to it
// through the test control socket.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const executable = process.env.LQ_EXECUTABLE ?? join(root, "build", "lumaquill");
// The one place the version is written; the build hands it to the core.
export const appVersion = JSON.parse(
  readFileSync(join(root, "ui", "package.json"), "utf8"),
).version;

// Programs started by this file and not yet ended, so that none outlives it.
const running = new Set();

// A file that hangs fails instead, however node --test was called: past this limit the
// programs it started are killed and the file ends with their last output.
const FILE_LIMIT_MS = Number(process.env.LQ_E2E_FILE_TIMEOUT_MS) || 10 * 60 * 1000;
setTimeout(() => {
  process.stderr.write(`${process.argv[1]}: still running after ${FILE_LIMIT_MS} ms\n`);
  for (const app of running) {
    process.stderr.write(
      `program ${app.child.pid} still running; its last output:\n${app.tail()}\n`,
    );
  }
  killAll();
  process.exit(1);
}, FILE_LIMIT_MS).unref();
process.once("SIGTERM", () => {
  killAll();
  process.exit(143);
});
process.once("exit", killAll);

function killAll() {
  for (const app of running) app.child.kill("SIGKILL");
}

function outputTail(output, lines = 30) {
  return output.trimEnd().split("\n").slice(-lines).join("\n");
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// An error no later probe can mend: the program, or the channel to it, is gone.
class ProgramGone extends Error {}

const TIMED_OUT = Symbol("timed out");
// The least time a probe is given, however close the deadline: one cut off after a few
// milliseconds would say "unanswered" of a page that answers.
const PROBE_GRACE_MS = 1000;

function readProc(path) {
  try {
    return readFileSync(path, "utf8").trim();
  } catch {
    return "";
  }
}

// The web processes of the running programs, each with its main thread's state, what it waits
// in and its CPU time: a page stuck inside the engine waits on a lock, a busy one runs.
function webProcessStates() {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readProc(`/proc/${name}/stat`);
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (fields.length > 13) parents.set(Number(name), { ppid: Number(fields[1]), fields });
  }
  const ours = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 8; p = parents.get(p)?.ppid ?? 0, hops++) {
      for (const app of running) if (app.child.pid === p) return true;
    }
    return false;
  };
  const lines = [];
  for (const [pid, { fields }] of parents) {
    if (!readProc(`/proc/${pid}/comm`).startsWith("WebKitWebProces") || !ours(pid)) continue;
    const ticks = Number(fields[11]) + Number(fields[12]);
    const wchan = readProc(`/proc/${pid}/wchan`);
    lines.push(
      `web process ${pid}: main thread ${fields[0]}${wchan && wchan !== "0" ? ` in ${wchan}` : ""}, ` +
        `${ticks} ticks of CPU`,
    );
  }
  return lines;
}

function unansweredReport() {
  const lines = webProcessStates();
  for (const app of running) lines.push(`last output of program ${app.child.pid}:\n${app.tail()}`);
  return lines.length > 0
    ? `a probe still unanswered; ${lines.join("\n")}`
    : "a probe still unanswered";
}

/** The program's log as it stands: empty before it is written. */
export function logText(app) {
  try {
    return readFileSync(
      join(app.home.env.XDG_DATA_HOME, "com.lumaquill.app", "logs", "Lumaquill.log"),
      "utf8",
    );
  } catch {
    return "";
  }
}

// Probes until one gives a truthy value. Each probe is raced against the time left, so one
// that never settles fails at the deadline too. The default leaves room for a busy machine,
// where a page still loading holds a probe until it is up. The deadline is on the monotonic
// clock: a step of the wall clock must not end the wait early.
export async function waitFor(what, probe, { timeout = 60000, interval = 100 } = {}) {
  const end = performance.now() + timeout;
  let last;
  for (let left = timeout; left > 0; left = end - performance.now()) {
    let timer;
    const wait = Math.max(left, Math.min(timeout, PROBE_GRACE_MS));
    const deadline = new Promise((resolve) => (timer = setTimeout(resolve, wait, TIMED_OUT)));
    try {
      const value = await Promise.race([Promise.resolve().then(probe), deadline]);
      if (value === TIMED_OUT) {
        last = unansweredReport();
        break;
      }
      if (value) return value;
      last = value;
    } catch (error) {
      if (error instanceof ProgramGone) throw error;
      last = error;
    } finally {
      clearTimeout(timer);
    }
    await sleep(Math.min(interval, Math.max(0, end - performance.now())));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

class Control {
  // `describeEnd` says why the channel is gone: the program's state and its last output.
  constructor(socket, describeEnd) {
    this.socket = socket;
    this.describeEnd = describeEnd;
    this.pending = new Map();
    this.nextId = 1;
    this.gone = null;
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
        waiter?.answer(answer);
      }
    });
    socket.on("error", () => this.fail());
    socket.on("close", () => this.fail());
  }

  // Rejects every pending request, and every later one, with why the channel is gone.
  fail() {
    this.gone = this.describeEnd();
    for (const [id, waiter] of this.pending) {
      this.pending.delete(id);
      waiter.fail();
    }
  }

  request(cmd, args = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const fail = () => reject(new ProgramGone(`${cmd}: ${this.gone}`));
      if (this.gone) return fail();
      this.pending.set(id, {
        answer: (answer) =>
          answer.ok ? resolve(answer) : reject(new Error(`${cmd}: ${answer.error}`)),
        fail,
      });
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
    socket.once("connect", () => {
      socket.off("error", reject);
      resolve(socket);
    });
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

// `env` adds to the test environment; a key set to undefined is left out of it. `program` runs
// instead of the built executable (a copy of it, say).
export async function startApp({ home = makeHome(), env = {}, program = executable } = {}) {
  const socketPath = join(home.dir, `control-${Date.now()}.sock`);
  const childEnv = {
    ...process.env,
    ...home.env,
    LQ_TEST_CONTROL: socketPath,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    LIBGL_ALWAYS_SOFTWARE: "1",
    NO_AT_BRIDGE: "1",
    ...env,
  };
  for (const [key, value] of Object.entries(childEnv)) {
    if (value === undefined) delete childEnv[key];
  }
  const child = spawn(program, [], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  let finished = null;
  const tail = () => outputTail(output);
  const describeEnd = () =>
    `${finished ? `the program exited ${JSON.stringify(finished)}` : "the control channel closed"}` +
    `; its last output:\n${tail()}`;
  const entry = { child, tail };
  running.add(entry);
  let control;
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => {
      finished = { code, signal };
      running.delete(entry);
      control?.fail();
      resolve(finished);
    }),
  );

  await waitFor("the control socket", () => {
    if (finished) throw new ProgramGone(`exited early ${JSON.stringify(finished)}:\n${output}`);
    return existsSync(socketPath);
  });
  control = new Control(await connect(socketPath), describeEnd);
  const app = {
    child,
    home,
    control,
    exited,
    output: () => output,
    // The exit status once the program has ended by itself; a failure when it does not.
    async waitForExit({ timeout = 60000 } = {}) {
      let timer;
      const late = new Promise((_, reject) => {
        timer = setTimeout(
          () =>
            reject(
              new Error(
                `the program did not exit within ${timeout} ms; its last output:\n${tail()}`,
              ),
            ),
          timeout,
        );
      });
      try {
        return await Promise.race([exited, late]);
      } finally {
        clearTimeout(timer);
      }
    },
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

// Waits until a window's page has mounted the UI, and a window held hidden for its page at
// start-up has been shown.
export async function waitForView(app, label, view = label) {
  return waitFor(
    `the ${view} view in ${label}`,
    async () =>
      (await app.control.eval(
        label,
        `return document.querySelector('[data-lq-view="${view}"]') !== null`,
      )) && !(await app.control.windows())[label]?.awaitingPage,
  );
}

export function x11(tool, args, env = process.env) {
  return execFileSync(tool, args, { encoding: "utf8", env });
}

// Where the X server has a window: its outer position and size.
export function xGeometry(xid, env = process.env) {
  const info = x11("xwininfo", ["-id", String(xid)], env);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

// Waits until a page's transitions and other finite animations have ended, so that a picture
// of it shows where things come to rest. One that has ended but holds its last frame (a fill)
// is still listed, as finished.
export async function waitForSettled(app, label) {
  return waitFor(`the animations in ${label} to end`, () =>
    app.control.eval(
      label,
      `return document.getAnimations().every((a) =>
         a.playState === "finished" || a.effect?.getTiming().iterations === Infinity)`,
    ),
  );
}
