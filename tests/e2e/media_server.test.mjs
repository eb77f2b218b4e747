// The loopback media server of the real program: what each window's page may read through it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { closeSync, mkdirSync, openSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { startApp, makeHome, waitFor, waitForView } from "./harness.mjs";

let app, work;

// Half a second of silence, 8 kHz mono 16-bit.
function wav() {
  const data = Buffer.alloc(8000);
  const head = Buffer.alloc(44);
  head.write("RIFF", 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write("WAVEfmt ", 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(8000, 24);
  head.writeUInt32LE(16000, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

before(async () => {
  const home = makeHome();
  work = join(home.env.HOME, "work");
  mkdirSync(work);
  writeFileSync(join(work, "t.json"), '{"private":true}');
  writeFileSync(join(work, "50%41off.txt"), "fifty");
  writeFileSync(join(work, "Q3 results 100%25.wav"), wav());
  app = await startApp({ home });
  await waitForView(app, "main");
  await waitForView(app, "capture_toolbar");
  await waitFor("the overlay page", () =>
    app.control.eval("overlay", "return document.readyState === 'complete'"),
  );
});

after(async () => {
  await app?.stop();
  app?.home.remove();
});

// A page's fetch of a local file by the URL its bridge gives media elements, or by the asset URL.
const read = (label, path, kind = "mediaUrl") =>
  app.control.eval(
    label,
    `try {
       const r = await fetch(window.__LQ_BRIDGE__.${kind}(${JSON.stringify(path)}));
       return { status: r.status, body: await r.text() };
     } catch (e) { return { error: String(e) }; }`,
  );

test("a window without a file grant reads nothing through the media server or the asset protocol", async () => {
  const file = join(work, "t.json");
  assert.deepEqual(await read("main", file), { status: 200, body: '{"private":true}' });
  for (const kind of ["mediaUrl", "assetUrl"]) {
    const got = await read("overlay", file, kind);
    assert.ok(got.error || got.status === 403, `${kind}: ${JSON.stringify(got)}`);
    assert.doesNotMatch(got.body ?? "", /private/, kind);
  }
  // The capture bar holds a file grant of its own and reads by it.
  assert.equal((await read("capture_toolbar", file)).status, 200);
});

test("a name holding % and two hex digits is read and played through the media server", async () => {
  assert.deepEqual(await read("main", join(work, "50%41off.txt")), { status: 200, body: "fifty" });
  const played = await app.control.eval(
    "main",
    `const el = new Audio();
     const url = window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(join(work, "Q3 results 100%25.wav"))});
     const done = new Promise((resolve) => {
       el.onloadedmetadata = () => resolve({ duration: el.duration });
       el.onerror = () => resolve({ error: el.error?.code ?? "error" });
     });
     el.src = url;
     return { url: url.startsWith("http://127.0.0.1:"), ...(await done) };`,
  );
  assert.equal(played.url, true);
  assert.equal(played.error, undefined, JSON.stringify(played));
  assert.ok(Math.abs(played.duration - 0.5) < 0.01, JSON.stringify(played));
});

// The road the page's large reads take (Mediabunny's sources, a streamed answer from an offset
// as it asks): every byte of a 200 MB file arrives, in order, as it is on disk. Digests of each
// 4 MiB piece, made in the page as the bytes come, against the file's own.
test("200 MB read into the page from the media server match the file's digests", async () => {
  const PIECE = 4 * 1024 * 1024;
  const file = join(work, "large.bin");
  const expected = [];
  const fd = openSync(file, "w");
  for (let i = 0; i < 50; i++) {
    const piece = randomBytes(PIECE);
    writeSync(fd, piece);
    expected.push(createHash("sha256").update(piece).digest("hex"));
  }
  closeSync(fd);
  try {
    const got = await app.control.eval(
      "main",
      `const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, "0")).join("");
       const url = window.__LQ_BRIDGE__.mediaUrl(${JSON.stringify(file)});
       // From an offset to the end, as Mediabunny asks.
       const r = await fetch(url, { headers: { Range: "bytes=0-" }, cache: "no-store" });
       if (r.status !== 206) return { status: r.status };
       const reader = r.body.getReader();
       const digests = [];
       const piece = new Uint8Array(${PIECE});
       let held = 0;
       for (;;) {
         const { value, done } = await reader.read();
         if (done) break;
         let at = 0;
         while (at < value.length) {
           const n = Math.min(value.length - at, ${PIECE} - held);
           piece.set(value.subarray(at, at + n), held);
           held += n;
           at += n;
           if (held === ${PIECE}) {
             digests.push(hex(await crypto.subtle.digest("SHA-256", piece)));
             held = 0;
           }
         }
       }
       return { digests, rest: held };`,
    );
    assert.equal(got.rest, 0, JSON.stringify(got).slice(0, 200));
    assert.equal(got.digests.length, expected.length);
    assert.deepEqual(got.digests, expected);
  } finally {
    rmSync(file, { force: true });
  }
});
