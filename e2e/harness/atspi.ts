// The app as a screen reader finds it: the AT-SPI tree read by a small
// Python client (pyatspi) on the app's own session bus.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { repoRoot, type App } from "./app";

const probe = join(repoRoot, "e2e/tools/atspi_probe.py");

export interface AtspiView {
  /** Names of the applications on the accessibility bus. */
  apps: string[];
  /** The name of the Folioray window, or null when none is on the bus. */
  window: string | null;
  /** Names of the push buttons inside that window. */
  buttons: string[];
}

export function atspiView(app: App): AtspiView {
  // Debian's interpreter: pyatspi is a Debian package, not a pip one.
  const run = spawnSync("/usr/bin/python3", [probe], { env: app.env, encoding: "utf8", timeout: 60_000 });
  if (run.status !== 0) throw new Error(`atspi_probe failed (${run.status ?? run.signal}): ${run.stderr}`);
  return JSON.parse(run.stdout) as AtspiView;
}
