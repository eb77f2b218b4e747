// A loopback HTTPS site with a self-signed certificate for localhost, standing in for the
// maker's site: start the program with `env` so that the core trusts and admits it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * `route(req, res)` answers each request; it may return false to let the site answer 404.
 * The site keeps every request it saw in `requests` ({method, url, accept}).
 */
export async function startHttpsSite(route) {
  const dir = mkdtempSync(join(tmpdir(), "lq-site-"));
  const keyFile = join(dir, "key.pem");
  const certFile = join(dir, "cert.pem");
  execFileSync(
    "openssl",
    ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost"].concat(
      ["-addext", "subjectAltName=DNS:localhost", "-days", "1"],
      ["-keyout", keyFile, "-out", certFile],
    ),
    { stdio: "ignore" },
  );
  const requests = [];
  const server = createServer(
    { key: readFileSync(keyFile), cert: readFileSync(certFile) },
    async (req, res) => {
      requests.push({ method: req.method, url: req.url, accept: req.headers.accept });
      res.setHeader("Connection", "close");
      if ((await route(req, res)) === false) res.writeHead(404).end("missing");
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `https://localhost:${server.address().port}`;
  return {
    origin,
    requests,
    env: { LQ_TEST_MAKER_ORIGIN: origin, LQ_TEST_CA_FILE: certFile },
    async close() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
