// Byte arrays through the bridge, both ways, over both of its transports: the channel of the
// web-process extension (the program as built) and the ipc scheme alone (a copy of the program
// without the extension folder beside it). The sizes sit around the points where the forms
// change: arrays of numbers below 4096 bytes (the core reads 64 and more as bytes), raw bytes
// from 4096, and on the channel a memory file above 64 KiB.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync } from "node:fs";
import { join } from "node:path";
import { executable, makeHome, startApp, waitFor, waitForView } from "./harness.mjs";
import { webProcesses } from "./processes.mjs";

const ways = { channel: null, scheme: null };

before(async () => {
  ways.channel = await startApp();
  const home = makeHome();
  const program = join(home.dir, "lumaquill");
  copyFileSync(executable, program);
  chmodSync(program, 0o755);
  ways.scheme = await startApp({ home, program });
  await Promise.all(Object.values(ways).map((app) => waitForView(app, "main")));
});

after(async () => {
  for (const app of Object.values(ways)) {
    await app?.stop();
    app?.home.remove();
  }
});

// Page helpers: `make(n)` holds every byte value, 0 first and 255 last; `sum` is a checksum.
const HELPERS = `
  const b = window.__LQ_BRIDGE__;
  const make = (n, seed = 3) => {
    const a = new Uint8Array(n);
    for (let i = 0; i < n; i++) a[i] = (i * 7 + seed) & 255;
    if (n > 0) a[0] = 0;
    if (n > 1) a[n - 1] = 255;
    return a;
  };
  const same = (x, y) => x instanceof Uint8Array && x.length === y.length && x.every((v, i) => v === y[i]);
  const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));`;

const run = (way, body) => ways[way].control.eval("main", HELPERS + body);

test("the channel is there in the program as built, and only there", async () => {
  assert.equal(await run("channel", "return typeof window.__LQ_CHANNEL__"), "function");
  assert.equal(await run("scheme", "return typeof window.__LQ_CHANNEL__"), "undefined");
});

for (const way of Object.keys(ways)) {
  test(`${way}: a byte reply is a Uint8Array of exactly the core's bytes`, async () => {
    const lengths = [0, 1, 4095, 4096, 65536, 65537, 1000000];
    const result = await run(
      way,
      `const out = {};
       for (const n of ${JSON.stringify(lengths)}) {
         const x = await b.invoke("lq_test_make_bytes", { length: n });
         out[n] = x instanceof Uint8Array && x.length === n && x.every((v, i) => v === i % 251);
       }
       return out;`,
    );
    assert.deepEqual(result, Object.fromEntries(lengths.map((n) => [n, true])));
  });

  test(`${way}: byte arrays sent reach the command intact and come back`, async () => {
    const lengths = [0, 1, 63, 64, 4095, 4096, 65536, 65537, 1000000];
    const result = await run(
      way,
      `const out = {};
       for (const n of ${JSON.stringify(lengths)}) {
         const bytes = make(n);
         const counted = await b.invoke("lq_test_count_bytes", { bytes });
         const back = await b.invoke("lq_test_echo", { bytes });
         out[n] = { counted, back: same(back, bytes) };
       }
       // A view into a larger buffer and a wider typed array travel as their own bytes.
       const whole = make(300000, 5);
       const view = new Uint8Array(whole.buffer, 1000, 200000);
       const wide = new Uint16Array(whole.buffer, 2000, 50000);
       out.view = same(await b.invoke("lq_test_echo", { bytes: view }), view);
       out.wide = same(await b.invoke("lq_test_echo", { bytes: wide }),
                       new Uint8Array(wide.buffer, wide.byteOffset, wide.byteLength));
       return out;`,
    );
    assert.deepEqual(result, {
      ...Object.fromEntries(lengths.map((n) => [n, { counted: n, back: true }])),
      view: true,
      wide: true,
    });
  });

  test(`${way}: byte arrays anywhere in the arguments come back in their places`, async () => {
    const result = await run(
      way,
      `const args = {
         big: make(70000, 1),
         list: [1, make(4096, 2), { deep: make(5000, 3) }, "x"],
         "a/b~c": make(4096, 4),
         "": make(4100, 5),
         map: new Map([["k", make(4096, 6)]]),
         short: make(100, 7),   // an array of numbers the core reads as bytes
         tiny: make(10, 8),     // an array of numbers that stays one
         text: "\\uE000x",
         none: null,
       };
       const back = await b.invoke("lq_test_echo_args", args);
       const described = (v) => v instanceof Uint8Array ? ["bytes", v.length, v.reduce((s, x, i) => (s + x * (i + 1)) % 1000003, 0)]
         : Array.isArray(v) ? v.map(described)
         : v && typeof v === "object" ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, described(x)]))
         : v;
       const expected = described({ ...args, map: { k: args.map.get("k") }, tiny: Array.from(args.tiny) });
       return { back: described(back), expected };`,
    );
    assert.deepEqual(result.back, result.expected);
    assert.deepEqual(result.back.tiny, [0, 15, 22, 29, 36, 43, 50, 57, 64, 255]);
  });

  test(`${way}: failures keep their texts, whatever form the arguments took`, async () => {
    const result = await run(
      way,
      `const pad = make(70000);
       return {
         badByte: await settle(b.invoke("lq_test_echo", { bytes: [1, 256] })),
         textPlain: await settle(b.invoke("lq_test_echo", { bytes: "text" })),
         textWithBytes: await settle(b.invoke("lq_test_echo", { bytes: "text", pad })),
         unknown: await settle(b.invoke("lq_nope", { pad })),
         rawNoPath: await settle(b.invoke("plugin:fs|write_file", pad)),
       };`,
    );
    assert.deepEqual(result.badByte, {
      ok: false,
      e: "invalid args `bytes` for command `lq_test_echo`: invalid value: integer `256`, expected u8",
    });
    assert.equal(result.textPlain.ok, false);
    assert.match(result.textPlain.e, /^invalid args `bytes` for command `lq_test_echo`/);
    assert.deepEqual(result.textWithBytes, result.textPlain);
    assert.deepEqual(result.unknown, { ok: false, e: "Command lq_nope not found" });
    assert.equal(result.rawNoPath.ok, false);
    assert.equal(typeof result.rawNoPath.e, "string");
  });
}

test("the scheme and the channel give the same failure for a raw body", async () => {
  const script = `return await settle(b.invoke("plugin:fs|write_file", make(70000)));`;
  assert.deepEqual(await run("channel", script), await run("scheme", script));
});

test("a call over the channel without this run's key is refused", async () => {
  const result = await run(
    "channel",
    `return await new Promise((resolve) => window.__LQ_CHANNEL__(
       "/plugin%3Aapp%7Cversion",
       JSON.stringify({ "content-type": "application/json", "lq-invoke-key": "wrong" }),
       [new TextEncoder().encode("{}")],
       (status, type, body) => resolve({ status, type, text: new TextDecoder().decode(body) })));`,
  );
  assert.deepEqual(result, {
    status: 403,
    type: "application/json",
    text: JSON.stringify("refused: not a bridge call"),
  });
});

// Last: it takes the program's web process down.
test("pages loaded again after their web process was killed call over the channel again", async () => {
  const app = ways.channel;
  await run("channel", "window.__old = true; return true");
  const [before] = webProcesses(app.child.pid);
  process.kill(before.pid, "SIGKILL");
  await waitFor("main's page on a new web process", () =>
    run("channel", "return !window.__old && typeof window.__LQ_CHANNEL__ === 'function'").catch(
      () => false,
    ),
  );
  const result = await run(
    "channel",
    `const bytes = make(1000000);
     return same(await b.invoke("lq_test_echo", { bytes }), bytes);`,
  );
  assert.equal(result, true);
});
