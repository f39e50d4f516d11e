// What the desktop benchmarks share: a HOME whose stored settings open a
// note at launch, and the helpers they build and start beside the programs.

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { startSessionBus, type Managed } from "../../e2e/harness/processes";

/** Compiles a small C program of the repository into build/. */
export function compileTool(out: string, source: string, libs: string): void {
  execFileSync("sh", ["-c", `cc -O2 -o ${out} ${source} $(pkg-config --cflags --libs ${libs})`], { cwd: repoRoot, stdio: "inherit" });
}

/**
 * A HOME whose stored settings open `note` (as vault/nota.md) in the split
 * view with the map. Needs FOLIORAY_E2E_DISPLAY set to a running X server.
 */
export async function preparedHome(note: string): Promise<string> {
  // The harness closes the window with this tool, built by the e2e set-up otherwise.
  compileTool(join(repoRoot, "build/close_window"), "e2e/tools/close_window.c", "x11");
  // A HOME of our own, so that the harness leaves it in place when it stops.
  const app = await App.launch({ home: mkdtempSync(join(tmpdir(), "folioray-bench-home-")) });
  const vault = join(app.home, "vault");
  mkdirSync(vault, { recursive: true });
  const path = join(vault, "nota.md");
  writeFileSync(path, note);
  await app.session.execute(
    `const [vault, path] = arguments;
     localStorage.setItem("fol:vault", JSON.stringify(vault));
     localStorage.setItem("fol:active", JSON.stringify(path));
     localStorage.setItem("fol:view", '"split"');
     localStorage.setItem("fol:rightPanel", '"map"');`,
    vault,
    path,
  );
  // A clean close writes the local storage out.
  await app.closeWindow();
  // Its WebDriver and session bus would keep this script from ever exiting.
  await app.quit();
  return app.home;
}

/**
 * The environment a program of the benchmark runs in: the X server, the
 * HOME, and a session bus as every desktop session has one. Without a bus
 * GLib starts one through X for whoever asks first, and that program pays
 * for it.
 */
export async function desktopEnv(display: string, home: string): Promise<{ env: NodeJS.ProcessEnv; bus: Managed }> {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    NO_AT_BRIDGE: "1",
    GTK_USE_PORTAL: "0",
  };
  const bus = await startSessionBus(env);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  return { env, bus: bus.process };
}
