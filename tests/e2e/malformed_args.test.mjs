// Every plugin command the pages may call, sent bodies it cannot take: the program must refuse
// each call with the argument reader's own text and go on answering.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { appVersion, makeHome, startApp, waitForView } from "./harness.mjs";

// The arguments each served command reads. A key ending in "?" is optional; an object is a
// nested object whose members are read in turn. Commands not listed must answer "not found",
// except the window commands, which all take the window's label.
const text = "text";
const flag = "flag";
const number = "number";
const id = "id";
const list = "list";
const bytes = "bytes";
const ARGS = {
  "plugin:app|version": {},
  "plugin:app|name": {},
  "plugin:app|identifier": {},
  "plugin:app|bundle_type": {},
  "plugin:app|shell_version": {},
  "plugin:autostart|is_enabled": {},
  "plugin:autostart|enable": {},
  "plugin:autostart|disable": {},
  "plugin:dialog|open": {
    "options?": {
      "title?": text,
      "directory?": flag,
      "multiple?": flag,
      "defaultPath?": text,
      "filters?": "filters",
    },
  },
  "plugin:dialog|save": {
    "options?": { "title?": text, "defaultPath?": text, "filters?": "filters" },
  },
  "plugin:dialog|message": { message: text, "title?": text, "kind?": text, "buttons?": "buttons" },
  "plugin:dialog|ask": {
    message: text,
    "title?": text,
    "kind?": text,
    "okLabel?": text,
    "cancelLabel?": text,
  },
  "plugin:dialog|confirm": {
    message: text,
    "title?": text,
    "kind?": text,
    "okLabel?": text,
    "cancelLabel?": text,
  },
  "plugin:event|listen": { event: text, handler: id, "target?": { kind: text, "label?": text } },
  "plugin:event|unlisten": { event: text, eventId: id },
  "plugin:event|emit": { event: text },
  "plugin:event|emit_to": { event: text, target: { kind: text, "label?": text } },
  "plugin:fs|copy_file": { fromPath: text, toPath: text },
  "plugin:fs|exists": { path: text },
  "plugin:fs|mkdir": { path: text, "options?": { "recursive?": flag } },
  "plugin:fs|read_dir": { path: text },
  "plugin:fs|read_file": { path: text },
  "plugin:fs|read_text_file": { path: text },
  "plugin:fs|write_file": {
    path: text,
    data: bytes,
    "options?": { "append?": flag, "create?": flag },
  },
  "plugin:global-shortcut|is_registered": { shortcut: text },
  "plugin:global-shortcut|register": { shortcuts: list, handler: id },
  "plugin:global-shortcut|unregister": { shortcuts: list },
  "plugin:global-shortcut|unregister_all": {},
  "plugin:http|fetch": {
    clientConfig: {
      url: text,
      "method?": text,
      "headers?": "pairs",
      "data?": bytes,
      "connectTimeout?": id,
      "maxRedirections?": id,
    },
  },
  "plugin:http|fetch_send": { rid: id },
  "plugin:http|fetch_read_body": { rid: id },
  "plugin:http|fetch_cancel": { rid: id },
  "plugin:http|fetch_cancel_body": { rid: id },
  "plugin:log|log": { level: id, message: text, "location?": text },
  "plugin:opener|open_url": { url: text },
  "plugin:opener|reveal_item_in_dir": { "paths?": list, path: text },
  "plugin:path|resolve_directory": { directory: text, "path?": text },
  "plugin:path|join": { paths: list },
  "plugin:path|resolve": { paths: list },
  "plugin:path|dirname": { path: text },
  "plugin:path|basename": { path: text, "ext?": text },
  "plugin:path|extname": { path: text },
  "plugin:path|normalize": { path: text },
  "plugin:path|is_absolute": { path: text },
  "plugin:shell|open": { path: text },
  "plugin:webview|create_webview_window": {
    options: {
      label: text,
      "url?": text,
      "title?": text,
      "width?": number,
      "height?": number,
      "x?": number,
      "y?": number,
      "decorations?": flag,
      "transparent?": flag,
      "alwaysOnTop?": flag,
      "skipTaskbar?": flag,
      "resizable?": flag,
      "visible?": flag,
      "shadow?": flag,
      "focus?": flag,
      "maximized?": flag,
      "center?": flag,
    },
  },
  "plugin:webview|get_all_webviews": {},
  "plugin:window|get_all_windows": {},
  "plugin:window|primary_monitor": {},
  "plugin:window|available_monitors": {},
  "plugin:window|cursor_position": {},
  "plugin:window|monitor_from_point": { x: number, y: number },
  "plugin:window|current_monitor": { label: text },
  "plugin:window|set_fullscreen": { label: text, value: flag },
  "plugin:window|set_size": {
    label: text,
    value: { "Logical?": { width: number, height: number } },
  },
  "plugin:window|set_position": { label: text, value: { "Physical?": { x: number, y: number } } },
};
// Commands that take no arguments and act whatever the body holds: they get no body at all.
const ACTS_ON_ANY_BODY = new Set([
  "plugin:autostart|enable",
  "plugin:autostart|disable",
  "plugin:global-shortcut|unregister_all",
]);

// Valid values filled in beside the member under test, so that each wrong value is the first
// fault the reader meets. The filled-in body alone is never sent.
const home = makeHome();
const BASES = {
  "plugin:dialog|message": { message: "m" },
  "plugin:dialog|ask": { message: "m" },
  "plugin:dialog|confirm": { message: "m" },
  "plugin:event|listen": {
    event: "lq-malformed",
    handler: 1,
    target: { kind: "Window", label: "main" },
  },
  "plugin:event|unlisten": { event: "lq-malformed", eventId: 1 },
  "plugin:event|emit_to": { event: "lq-malformed", target: { kind: "Window", label: "main" } },
  "plugin:fs|copy_file": { fromPath: join(home.dir, "a"), toPath: join(home.dir, "b") },
  "plugin:fs|mkdir": { path: join(home.dir, "made") },
  "plugin:fs|write_file": { path: join(home.dir, "written"), data: [1] },
  "plugin:global-shortcut|register": { shortcuts: ["Alt+F12"], handler: 1 },
  "plugin:http|fetch": { clientConfig: { url: "https://lumaquill.app/x" } },
  "plugin:log|log": { level: 3, message: "m" },
  "plugin:opener|reveal_item_in_dir": { path: "/tmp" },
  "plugin:path|resolve_directory": { directory: "AppData" },
  "plugin:path|basename": { path: "/a/b" },
  "plugin:webview|create_webview_window": { options: { label: "lq-malformed" } },
  "plugin:window|monitor_from_point": { x: 0, y: 0 },
  "plugin:window|set_fullscreen": { label: "main" },
  "plugin:window|set_size": { label: "main", value: { Logical: { width: 400, height: 300 } } },
  "plugin:window|set_position": { label: "main", value: { Physical: { x: 0, y: 0 } } },
};

// Values of the wrong type for each kind; null too where the member is required.
const WRONG = {
  text: [1, true, [], {}],
  flag: ["x", 1, [], {}],
  number: ["x", true, [], {}],
  id: [-1, 1.5, "x", true],
  list: ["x", 1, {}, [1], [null]],
  bytes: ["x", {}, [256], [-1], [1.5]],
  pairs: ["x", ["a"], [["a"]], [[1, "b"]], [["a", 2]]],
  buttons: [1, true, [], { ok: 1 }],
  filters: [
    "x",
    [1],
    [{ name: 1, extensions: [] }],
    [{ name: "a", extensions: "x" }],
    [{ name: "a", extensions: [1] }],
  ],
  object: ["x", 1, [], true],
};

// Bodies no command with a required argument takes. A raw byte body is sent as bytes.
const SHAPES = [null, 1, "x", [1, 2], true, {}, { raw: [1, 2, 3] }];
// The one command with a raw form of its own takes its arguments from headers.
const RAW_REFUSAL = { "plugin:fs|write_file": "write_file: the Lq-Path header is missing" };

// Each body with one member of the wrong type: [body, the top-level key at fault].
function mutations(spec, base = {}, top = null) {
  const out = [];
  for (const [name, kind] of Object.entries(spec)) {
    const optional = name.endsWith("?");
    const key = name.replace(/\?$/, "");
    const at = top ?? key;
    const nested = typeof kind === "object";
    const wrong = [...WRONG[nested ? "object" : kind], ...(optional ? [] : [null])];
    for (const w of wrong) out.push([{ ...base, [key]: w }, at]);
    if (nested) {
      for (const [inner] of mutations(kind, base[key] ?? {}, at)) {
        out.push([{ ...base, [key]: inner }, at]);
      }
    }
  }
  return out;
}

const hasRequired = (spec) => Object.keys(spec).some((name) => !name.endsWith("?"));

let app;
let ended = null;

before(async () => {
  const answers = join(home.dir, "dialog-answers.json");
  writeFileSync(answers, "[]");
  app = await startApp({
    home,
    env: {
      LQ_TEST_DIALOG_ANSWERS: answers,
      LQ_TEST_OPENER_LOG: join(home.dir, "opener.log"),
    },
  });
  app.exited.then((r) => (ended = r));
  await waitForView(app, "main");
});

after(async () => {
  await app?.stop();
  home.remove();
});

// Sends each body exactly as given (through toJSON, which the bridge's serialiser honours) and
// answers {ok, value} or {ok: false, error} for each; fails at once if the program ends.
async function send(cmd, bodies) {
  const script = `const out = [];
    for (const body of ${JSON.stringify(bodies)}) {
      const args = body && body.raw ? new Uint8Array(body.raw) : { toJSON: () => body };
      try { out.push({ ok: true, value: await window.__LQ_BRIDGE__.invoke(${JSON.stringify(cmd)}, args) }); }
      catch (e) { out.push({ ok: false, error: e }); }
    }
    return out;`;
  const died = app.exited.then((r) => {
    throw new Error(`the program ended during ${cmd}: ${JSON.stringify(r)}\n${app.output()}`);
  });
  return Promise.race([app.control.eval("main", script), died]);
}

function assertClean(cmd, body, answer) {
  const what = `${cmd} ${JSON.stringify(body)} -> ${JSON.stringify(answer)}`;
  if (answer.ok) return;
  assert.equal(typeof answer.error, "string", what);
  assert.doesNotMatch(answer.error, /json\.exception|type_error|parse_error|out_of_range/, what);
}

test("every granted plugin command refuses malformed bodies and the program goes on", async (t) => {
  // The table grants the program's own commands per window too; this test is about plugins.
  const granted = (await app.control.request("granted_commands")).commands.filter((c) =>
    c.startsWith("plugin:"),
  );
  assert.ok(granted.length > 100, "the permission table lists the granted commands");
  for (const cmd of Object.keys(ARGS)) {
    assert.ok(granted.includes(cmd), `${cmd} is described here but not granted`);
  }

  for (const cmd of granted) {
    await t.test(cmd, async () => {
      // Every window command not described above reads only its window's label.
      const spec = ARGS[cmd] ?? (cmd.startsWith("plugin:window|") ? { label: text } : undefined);
      const short = cmd.slice(cmd.indexOf("|") + 1);
      if (ACTS_ON_ANY_BODY.has(cmd)) return;

      const shapes = await send(cmd, SHAPES);
      if (spec === undefined) {
        // Granted, but no plugin of ours serves it.
        for (const answer of shapes) {
          assert.deepEqual(answer, { ok: false, error: `Command ${cmd} not found` });
        }
        return;
      }
      shapes.forEach((answer, i) => {
        const body = SHAPES[i];
        const what = `${cmd} ${JSON.stringify(body)} -> ${JSON.stringify(answer)}`;
        assertClean(cmd, body, answer);
        if (!hasRequired(spec)) return;
        assert.equal(answer.ok, false, what);
        if (body?.raw && RAW_REFUSAL[cmd]) {
          assert.equal(answer.error, RAW_REFUSAL[cmd], what);
        } else {
          assert.match(
            answer.error,
            new RegExp(`^invalid args \`\\w+\` for command \`${short}\`: `),
            what,
          );
        }
      });

      const mutated = mutations(spec, BASES[cmd] ?? {});
      const answers = await send(
        cmd,
        mutated.map(([body]) => body),
      );
      answers.forEach((answer, i) => {
        const [body, key] = mutated[i];
        const what = `${cmd} ${JSON.stringify(body)} -> ${JSON.stringify(answer)}`;
        assertClean(cmd, body, answer);
        assert.equal(answer.ok, false, what);
        assert.ok(
          answer.error.startsWith(`invalid args \`${key}\` for command \`${short}\`: `),
          what,
        );
      });

      const [next] = await send("plugin:app|version", [{}]);
      assert.deepEqual(next, { ok: true, value: appVersion });
    });
  }
  assert.equal(ended, null);
});
