// The front end is built into dist/ with fixed file names, so that the CMake step that embeds it
// knows its files without reading the build's output: one page, one script module, one style sheet,
// and the open-source notices (build/notices.js).
import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { fileURLToPath } from "node:url";
import { notices } from "./build/notices.js";

export default defineConfig({
  plugins: [svelte(), notices({ root: fileURLToPath(new URL(".", import.meta.url)) })],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The content policy admits no inline script: no preload helper is written into the page.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    target: "es2022",
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/index[extname]",
        codeSplitting: false,
      },
    },
  },
  server: { port: 1421, strictPort: true, host: "127.0.0.1" },
});
