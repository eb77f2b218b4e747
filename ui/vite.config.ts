/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import tailwindcss from "@tailwindcss/vite";
import { availableParallelism, tmpdir } from "node:os";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const PICTURES_WASM = "virtual:pictures-wasm";

// The export's pixel conversions (src/export/wasm/pictures.c), compiled by Debian's clang for
// wasm32 with SIMD and linked by wasm-ld (lld) into the module the bundle carries as base64.
function picturesWasm(): Plugin {
  const source = fileURLToPath(new URL("./src/export/wasm/pictures.c", import.meta.url));
  return {
    name: "lumaquill-pictures-wasm",
    resolveId: (id) => (id === PICTURES_WASM ? `\0${PICTURES_WASM}` : null),
    load(id) {
      if (id !== `\0${PICTURES_WASM}`) return null;
      this.addWatchFile(source);
      const folder = mkdtempSync(join(tmpdir(), "lq-wasm-"));
      const output = join(folder, "pictures.wasm");
      try {
        execFileSync(
          process.env.LQ_CLANG ?? "clang",
          [
            ...["--target=wasm32", "-O3", "-msimd128", "-nostdlib"],
            ...["-Wall", "-Wextra", "-Werror"],
            ...["-Wl,--no-entry", "-Wl,--export=__heap_base", "-Wl,--strip-all"],
            ...["-o", output, source],
          ],
          { stdio: ["ignore", "inherit", "inherit"] },
        );
        return `export default ${JSON.stringify(readFileSync(output).toString("base64"))};`;
      } catch (error) {
        throw new Error(
          `${source} could not be built for wasm32 (clang and lld, which scripts/setup.sh ` +
            `installs): ${error instanceof Error ? error.message : String(error)}`,
          { cause: error },
        );
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [vue(), tailwindcss(), picturesWasm()],
  // The module workers load the conversions too.
  worker: { plugins: () => [picturesWasm()] },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page's CSP forbids inline scripts, and fonts must stay real files.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    // One stylesheet, loaded before the start-up asks for its faces: a sheet a chunk added
    // later would drop the faces still loading (src/main.ts).
    cssCodeSplit: false,
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts", "scripts/**/*.test.ts"],
    // A busy machine (CI shares its cores) stretches a test's wall time without bound, so the
    // time limits only catch a hang; fewer workers than cores leave room for what else runs.
    setupFiles: ["src/testing/vitestSetup.ts"],
    maxWorkers: Math.max(1, Math.min(4, availableParallelism() - 1)),
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
