// The UI's folder rule: which folder of ui/src may import which. Shared folders sit under the
// features, a feature imports a sibling only through the modules that sibling offers, and no two
// features lean on each other both ways. Run with node; it prints each import against the
// rule with its file, line and rule, and fails when there is one.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

// `drawing` is what every picture is painted with (the screenshot's render, the video preview and
// the export), `viewport` the zoom and pan of whichever preview is shown.
const SHARED = ["shell", "i18n", "ui", "notifications", "drawing", "viewport"];

/** Folder: the folders its code may import besides itself ("*": every folder). */
export const FOLDERS = {
  shell: [],
  i18n: [],
  ui: ["shell", "i18n"],
  notifications: ["shell", "i18n", "ui"],
  drawing: ["shell"],
  viewport: ["shell", "i18n", "ui"],
  testing: ["shell"],
  app: "*",
  capture: SHARED,
  "screenshot-editor": SHARED,
  recording: SHARED,
  "video-editor": SHARED,
  export: SHARED,
  settings: SHARED,
};

/**
 * Feature: the modules it offers its siblings, the only ones they may import from it: its
 * stores, and of the video editor the motion engine and the model's entry the export draws with.
 */
export const STORES = {
  settings: ["settings/settings.ts"],
  recording: ["recording/video.ts"],
  "screenshot-editor": ["screenshot-editor/store.ts", "screenshot-editor/history/history.ts"],
  "video-editor": [
    "video-editor/videoEditor.ts",
    "video-editor/videoHistory.ts",
    // The motion engine and the zoom functions the export's frames are computed with.
    "video-editor/motion/useMotionEngine.ts",
    // The same engine and functions without the store, for the export's workers.
    "video-editor/motion/exportMotion.ts",
    // The model's one entry: what the export draws with, so that it draws as the preview does.
    "video-editor/model/index.ts",
  ],
};

/**
 * Folders inside a feature with a rule of their own. `pure`: its code imports nothing but itself,
 * the folders listed and types, and none of the framework's packages, so that the preview, the
 * timeline and the export compute alike and a test needs no store. `only`: the one module
 * outside it that may import it (tests aside).
 */
export const INNER = {
  // i18n: a stored record beyond the bounds of an edit is refused with the reason in words.
  "video-editor/model": { pure: ["drawing", "i18n"] },
  "video-editor/store": { only: "video-editor/videoEditor.ts" },
};

const FRAMEWORK = /^(vue|pinia|vue-i18n|@vueuse\/)/;

/** Folders of static files that any code may take in. */
const ASSETS = ["assets", "styles"];

const isFeature = (folder) => FOLDERS[folder] === SHARED;
const isTest = (path) => /\.test\.ts$/.test(path);

// Specifiers of static and dynamic imports, re-exports, `typeof import(…)` and mocked modules.
const SPECIFIER =
  /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|\bvi\.(?:mock|doMock|importActual)\s*(?:<[^>]*>)?\(\s*)["'](\.{1,2}\/[^"']+)["']/g;

// Packages: the same forms with a bare name.
const PACKAGE = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["']([^."'][^"']*)["']/g;

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|vue)$/.test(name) ? [path] : [];
  });
}

// A folder's own name (`../i18n`) is its index; a file at the top (`main.ts`) is the entry.
const folderOf = (path) =>
  path.includes("/") ? path.split("/")[0] : /\.\w+$/.test(path) ? "" : path;
const lineAt = (text, index) => text.slice(0, index).split("\n").length;

/** Matches a target path (no extension needed) against a store path of the table. */
function isStore(target, folder) {
  return (STORES[folder] ?? []).some((store) =>
    [target, `${target}.ts`, `${target}/index.ts`].includes(store),
  );
}

const innerOf = (path) =>
  Object.keys(INNER).find((inner) => path === inner || path.startsWith(`${inner}/`));

/** Why `from` may not import `target` by the rule of a folder inside a feature, or null. */
export function innerRuleBroken(from, target, typeOnly) {
  if (isTest(from)) return null;
  const own = innerOf(from);
  const theirs = innerOf(target);
  const pure = own && INNER[own].pure;
  if (pure && !typeOnly && own !== theirs && !pure.includes(folderOf(target))) {
    return `${own}/ imports only itself, ${pure.join(", ")} and types`;
  }
  const only = theirs && INNER[theirs].only;
  if (only && own !== theirs && from !== only) {
    return `only ${only} imports ${theirs}/`;
  }
  return null;
}

// Whether the import or re-export matched at `index` brings types only.
function isTypeOnly(text, index) {
  const head = text.slice(0, index);
  if (/\btypeof\s*$/.test(head)) return true;
  if (/^import\b/.test(text.slice(index))) return false; // a side effect or a dynamic import
  const start = Math.max(head.lastIndexOf("import"), head.lastIndexOf("export"));
  return /^(import|export)\s+type\b/.test(text.slice(start, index + 8));
}

/** Why `from` (a path under src) may not import `target`, or null when it may. */
export function ruleBroken(from, target) {
  const own = folderOf(from);
  const theirs = folderOf(target);
  if (own === theirs || ASSETS.includes(theirs)) return null;
  if (own === "") return theirs === "app" ? null : "the entry imports app only";
  const allowed = FOLDERS[own];
  if (allowed === undefined) return `${own}/ is not in the folder table`;
  if (theirs === "testing") return isTest(from) ? null : "testing/ is for tests only";
  if (allowed === "*" || allowed.includes(theirs)) return null;
  if (isFeature(own) && isFeature(theirs)) {
    // A test may reach into a sibling to fake it.
    if (isTest(from) || isStore(target, theirs)) return null;
    return `${own}/ imports ${theirs}/ only through a store (${(STORES[theirs] ?? []).join(", ") || "it offers none"})`;
  }
  return `${own}/ imports only ${[...allowed].join(", ") || "itself"}`;
}

/** Every import under `root` against the rule, as { file, line, rule }. */
export function checkImports(root) {
  const found = [];
  const edges = new Map();
  for (const path of sources(root)) {
    const from = relative(root, path).split(sep).join("/");
    const text = readFileSync(path, "utf8");
    const note = (index, rule) => found.push({ file: from, line: lineAt(text, index), rule });
    for (const match of text.matchAll(SPECIFIER)) {
      const target = relative(root, resolve(dirname(path), match[1]))
        .split(sep)
        .join("/");
      const rule =
        ruleBroken(from, target) ?? innerRuleBroken(from, target, isTypeOnly(text, match.index));
      if (rule) note(match.index, rule);
      const [own, theirs] = [folderOf(from), folderOf(target)];
      if (!isTest(from) && own !== theirs && isFeature(own) && isFeature(theirs)) {
        const key = `${own} ${theirs}`;
        if (!edges.has(key)) edges.set(key, []);
        edges.get(key).push({ file: from, line: lineAt(text, match.index) });
      }
      // Only the client to the core talks to the bridge.
      if (/(^|\/)shell\/core$/.test(target) && !["shell", "testing"].includes(own)) {
        note(match.index, "only shell/ and testing/ import shell/core");
      }
    }
    const own = innerOf(from);
    if (own && INNER[own].pure && !isTest(from)) {
      for (const used of text.matchAll(PACKAGE)) {
        if (FRAMEWORK.test(used[1]) && !isTypeOnly(text, used.index)) {
          note(used.index, `${own}/ imports no ${used[1]}`);
        }
      }
    }
    if (!["shell", "testing"].includes(folderOf(from)) && !isTest(from)) {
      for (const call of text.matchAll(/\binvoke\s*[<(]/g)) {
        note(call.index, "only shell/ calls a command by name");
      }
    }
  }
  for (const [key, sites] of edges) {
    const [own, theirs] = key.split(" ");
    if (!edges.has(`${theirs} ${own}`)) continue;
    for (const site of sites)
      found.push({ ...site, rule: `${own}/ and ${theirs}/ import each other` });
  }
  return found.sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), "../src");
  const found = checkImports(root);
  for (const { file, line, rule } of found) console.error(`ui/src/${file}:${line}: ${rule}`);
  if (found.length > 0) {
    console.error(`${found.length} import(s) against the UI's folder rule`);
    process.exit(1);
  }
  console.log("UI folder rule: every import keeps to it");
}
