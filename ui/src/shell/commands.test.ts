import { describe, expect, it } from "vitest";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const root = join(__dirname, "..");

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|vue)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : [];
  });
}

describe("the client to the core", () => {
  it("is the only code that calls a command by name", () => {
    const offenders = sources(root)
      // The fake bridge stands in for the bridge itself in unit tests.
      .filter((path) => !/^(shell|testing)\//.test(relative(root, path)))
      .filter((path) =>
        /\binvoke\s*[<(]|from\s+["'][./]*shell\/core["']/.test(readFileSync(path, "utf8")),
      )
      .map((path) => relative(root, path));
    expect(offenders).toEqual([]);
  });
});
