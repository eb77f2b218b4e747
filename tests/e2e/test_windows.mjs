// The X test client of tests/tools/x_test_client.py, driven from a test.
import { spawn } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

// The X test client (windows of known pixels; it also publishes the client list as a window
// manager would).
export class TestWindows {
  constructor(env = process.env) {
    this.child = spawn("python3", [join(here, "..", "tools", "x_test_client.py")], {
      env,
      stdio: ["pipe", "pipe", "inherit"],
    });
    this.buffer = "";
    this.waiters = [];
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf("\n")) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        this.waiters.shift()(JSON.parse(line));
      }
    });
  }
  request(req) {
    return new Promise((resolve, reject) => {
      this.waiters.push((answer) =>
        answer.error ? reject(new Error(answer.error)) : resolve(answer),
      );
      this.child.stdin.write(JSON.stringify(req) + "\n");
    });
  }
  async stop() {
    this.child.stdin.end();
    await new Promise((resolve) => this.child.once("exit", resolve));
  }
}
