import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { binary, repoRoot } from "./app";
import { startXvfb } from "./processes";

export default async function setup(): Promise<() => Promise<void>> {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run make build first`);
  // The stand-in for a window manager's close button (see e2e/tools).
  execFileSync("sh", ["-c", `cc -O2 -o build/close_window e2e/tools/close_window.c $(pkg-config --cflags --libs x11)`], {
    cwd: repoRoot,
    stdio: "inherit",
  });
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  return async () => {
    await xvfb.process.stop();
  };
}
