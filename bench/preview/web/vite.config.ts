import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  root: __dirname,
  base: "./",
  plugins: [react()],
  build: { outDir: "/tmp/folioray-preview-bench", emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 8192 },
});
