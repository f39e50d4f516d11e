import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const modules = fileURLToPath(new URL("./node_modules/", import.meta.url));

/**
 * The build a package names for workers, if it names one. Some packages'
 * browser builds need a document (to decode entities, to parse HTML), which
 * a worker lacks; their worker builds do without.
 */
function workerBuild(id: string): string | null {
  if (id.startsWith(".") || id.startsWith("/") || id.includes("\0")) return null;
  const name = id.startsWith("@") ? id.split("/").slice(0, 2).join("/") : id.split("/")[0];
  if (name !== id) return null;
  const manifest = join(modules, name, "package.json");
  if (!existsSync(manifest)) return null;
  const exports = JSON.parse(readFileSync(manifest, "utf8")).exports;
  const root = exports?.["."] ?? exports;
  const target = typeof root === "object" && root !== null ? root.worker : undefined;
  return typeof target === "string" ? join(dirname(manifest), target) : null;
}

export default defineConfig({
  root: "ui",
  base: "/",
  plugins: [react()],
  server: { port: 5173, strictPort: true },
  worker: {
    format: "es",
    plugins: () => [
      {
        name: "folioray-worker-builds",
        enforce: "pre",
        resolveId: (id: string) => workerBuild(id),
      },
    ],
  },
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
    // A limit catches a hang, not slowness: the seeded random-edit tests of
    // the preview take a few seconds each on a loaded two-core machine.
    testTimeout: 30_000,
    // Style sheets read as text (the exported page's) keep their content in tests.
    css: { include: [/\.css\?raw$/] },
  },
});
