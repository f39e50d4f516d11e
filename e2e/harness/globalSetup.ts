import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { binary, repoRoot } from "./app";
import { startXvfb } from "./processes";

export default async function setup(): Promise<() => Promise<void>> {
  if (!existsSync(binary)) throw new Error(`${binary} is missing; run make build first`);
  // The stand-in for a window manager's close button, and a capture of the real window (see e2e/tools).
  for (const [tool, libs] of [["close_window", "x11"], ["grab_window", "x11 gdk-pixbuf-2.0"]]) {
    execFileSync("sh", ["-c", `cc -O2 -o build/${tool} e2e/tools/${tool}.c $(pkg-config --cflags --libs ${libs})`], {
      cwd: repoRoot,
      stdio: "inherit",
    });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  return async () => {
    await xvfb.process.stop();
  };
}
