/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import tailwindcss from "@tailwindcss/vite";
import { availableParallelism } from "node:os";

export default defineConfig({
  base: "/",
  plugins: [vue(), tailwindcss()],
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
