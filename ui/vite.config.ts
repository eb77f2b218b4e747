/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import vue from "@vitejs/plugin-vue";
import tailwindcss from "@tailwindcss/vite";

// The built page's stylesheets load as print sheets, which do not hold back the first frame (the
// static shell in index.html carries its own styles); the entry applies them after that frame
// and the UI mounts once they have loaded (src/app/stylesheets.ts).
function deferStylesheets(): Plugin {
  return {
    name: "lumaquill-defer-stylesheets",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (html) =>
        html.replace(
          /<link rel="stylesheet"([^>]*)>/g,
          '<link rel="stylesheet" media="print" data-lq-deferred$1>',
        ),
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [vue(), tailwindcss(), deferStylesheets()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page's CSP forbids inline scripts, and fonts must stay real files.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts", "scripts/**/*.test.ts"],
  },
});
