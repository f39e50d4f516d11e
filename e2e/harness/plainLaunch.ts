// Folioray started the way a user starts it: no WebDriver session. A web view
// under automation ignores the page's window.print(), so the printing story
// drives this instance with the keyboard, through XTEST, like a user would.

import { execFileSync, spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { binary } from "./app";
import { windowsTitled } from "./desktop";
import { Managed, sleep, startSessionBus, waitFor } from "./processes";

function x11Env(): NodeJS.ProcessEnv {
  return { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY };
}

export function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { env: x11Env(), encoding: "utf8" });
}

export class PlainApp {
  private constructor(
    private readonly app: Managed,
    /** The app's environment (HOME, display, its session bus): another launch in the same session uses it. */
    readonly env: NodeJS.ProcessEnv,
    private readonly bus: Managed,
    readonly window: string,
  ) {}

  /** Starts the app on `home` (as left by an earlier run) in `home` as working folder; `program` may be an installed copy. */
  static async launch(home: string, program = binary, args: string[] = []): Promise<PlainApp> {
    const display = process.env.FOLIORAY_E2E_DISPLAY;
    if (!display) throw new Error("the e2e global setup did not start Xvfb");
    const runtime = join(home, ".runtime");
    mkdirSync(runtime, { recursive: true });
    chmodSync(runtime, 0o700);
    const env: NodeJS.ProcessEnv = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_RUNTIME_DIR: runtime,
      DISPLAY: display,
      NO_AT_BRIDGE: "1",
      GTK_USE_PORTAL: "0",
      // The host reports when the interface has painted its first frame: from
      // then on it takes keys.
      FOLIORAY_TRACE_STARTUP: "1",
    };
    const bus = await startSessionBus(env);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    const before = new Set(windowsTitled("Folioray"));
    const app = new Managed(spawn(program, args, { env, cwd: home, stdio: ["ignore", "pipe", "pipe"] }));
    const [window] = await waitFor("the app's window", () => {
      const fresh = windowsTitled("Folioray").filter((id) => !before.has(id));
      return fresh.length ? fresh : null;
    }, 30000);
    await waitFor("the interface's first frame", () => app.output.includes("folioray-trace: first-frame"), 60000);
    return new PlainApp(app, env, bus.process, window);
  }

  get log(): string {
    return this.app.output;
  }

  get running(): boolean {
    return this.app.running;
  }

  /** Gives the window the focus (no window manager runs on the test display). */
  async focus(): Promise<void> {
    xdotool("windowfocus", "--sync", this.window);
    await sleep(100);
  }

  /** Key presses in xdotool's names ("ctrl+k", "Return"). */
  async keys(...keys: string[]): Promise<void> {
    for (const key of keys) {
      xdotool("key", key);
      await sleep(80);
    }
  }

  async type(text: string): Promise<void> {
    xdotool("type", "--delay", "20", text);
    await sleep(100);
  }

  /** Closes the window as a window manager's close button does, and waits for the app to end. */
  async close(): Promise<void> {
    const tool = join(binary, "..", "close_window");
    const r = spawnSync(tool, ["Folioray"], { env: x11Env(), encoding: "utf8" });
    if (r.status !== 0) throw new Error(`close_window failed: ${r.stderr || r.status}`);
    await waitFor("the app to exit", () => !this.app.running, 20000);
    await this.bus.stop();
  }

  async kill(): Promise<void> {
    await this.app.stop();
    await this.bus.stop();
  }
}
