import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  root: "ui",
  base: "/",
  plugins: [react()],
  server: { port: 5173, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    // The web view loads assets from the embedded table; inlining small
    // files would bypass it and the script digests.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    root: ".",
    include: ["ui/**/*.test.{ts,tsx}", "release/**/*.test.ts"],
    environment: "node",
    // Style sheets read as text (the exported page's) keep their content in tests.
    css: { include: [/\.css\?raw$/] },
  },
});
