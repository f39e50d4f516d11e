import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Managed, freePort, startKeyring, startSessionBus, waitFor } from "./processes";
import { Session, newSession } from "./webdriver";

export const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
export const binary = join(repoRoot, "build/folioray");
export const screenshotDir = join(repoRoot, "build/e2e-screenshots");
const closeWindowTool = join(repoRoot, "build/close_window");
const grabWindowTool = join(repoRoot, "build/grab_window");

export interface LaunchOptions {
  /** Extra environment for the app (e.g. FOLIORAY_API_URL). */
  env?: Record<string, string>;
  /** Reuse this HOME instead of making a fresh one. */
  home?: string;
  /** Command-line arguments after --automation (a note to open). */
  args?: string[];
  /**
   * Leaves the accessibility bridge on, so the window shows on an AT-SPI bus;
   * that bus is started by the app's own session bus, never the desktop's.
   */
  accessibility?: boolean;
}

/**
 * Folioray started by WebKitWebDriver with a HOME of its own (vault, local
 * storage, keyring), on the test X server and a private session bus with an
 * unlocked GNOME keyring of its own.
 */
export class App {
  private constructor(
    readonly home: string,
    private readonly driver: Managed,
    private readonly bus: Managed,
    private readonly base: string,
    public session: Session,
    private readonly ownsHome: boolean,
    /** The app's environment (HOME, display, its session bus): another launch in the same session uses it. */
    readonly env: NodeJS.ProcessEnv,
  ) {}

  static async launch(options: LaunchOptions = {}): Promise<App> {
    const display = process.env.FOLIORAY_E2E_DISPLAY;
    if (!display) throw new Error("the e2e global setup did not start Xvfb");
    const ownsHome = !options.home;
    const home = options.home ?? mkdtempSync(join(tmpdir(), "folioray-e2e-"));
    const runtime = join(home, ".runtime");
    for (const d of [".local/share", ".cache", ".config", ".runtime"]) mkdirSync(join(home, d), { recursive: true });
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
      ...options.env,
    };
    if (options.accessibility) delete env.NO_AT_BRIDGE;
    // Without a display the accessibility bus it starts stays off the X
    // server's root window, which the other stories' apps share.
    const bus = await startSessionBus(options.accessibility ? { ...env, DISPLAY: undefined } : env);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    // Named outright, so that neither the app nor a client reading it takes
    // another bus from that root window.
    if (options.accessibility) env.AT_SPI_BUS_ADDRESS = accessibilityBus(env);
    await startKeyring(env);
    const port = await freePort();
    const driver = new Managed(spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] }));
    const base = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", async () => {
      const r = await fetch(base + "/status");
      return r.ok;
    });
    const session = await newSession(base, binary, ["--automation", ...(options.args ?? [])]);
    const app = new App(home, driver, bus.process, base, session, ownsHome, env);
    await app.waitForInterface();
    return app;
  }

  /** Everything the app and the driver printed (console messages, dialog transcript). */
  get log(): string {
    return this.driver.output;
  }

  /** Texts of the native message boxes shown so far. */
  get alerts(): string[] {
    const out: string[] = [];
    const re = /folioray: dialog_message: ([\s\S]*?)(?=\nfolioray: |\n[^\n]*CONSOLE|$)/g;
    for (const m of this.log.matchAll(re)) out.push(m[1].trim());
    return out;
  }

  async waitForInterface(): Promise<void> {
    await waitFor("the interface to render", () =>
      this.session.execute<boolean>("return !!document.querySelector('#root') && document.querySelector('#root').children.length > 0"),
    );
  }

  /** Ends this run of the app the way a user closing the window does, and starts it again on the same HOME. */
  async restart(whileClosing?: () => Promise<void>): Promise<void> {
    await this.closeWindow(whileClosing);
    await this.session.delete().catch(() => {});
    this.session = await newSession(this.base, binary, ["--automation"]);
    await this.waitForInterface();
  }

  /**
   * Closes the window the way a window manager's close button does (the page
   * gets its chance to save first) and waits for the app to exit.
   */
  async closeWindow(whileClosing?: () => Promise<void>): Promise<void> {
    const result = spawnSync(closeWindowTool, ["Folioray"], {
      env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY },
      encoding: "utf8",
    });
    if (result.status !== 0) throw new Error(`close_window failed: ${result.stderr || result.status}`);
    // Such as answering the question the app asks when text could not be saved.
    await whileClosing?.();
    await waitFor("the app to exit", async () => {
      const r = await fetch(`${this.base}/session/${this.session.id}/window`).catch(() => null);
      return !r || !r.ok;
    }, 20000);
  }

  async screenshot(name: string): Promise<string> {
    mkdirSync(screenshotDir, { recursive: true });
    const file = join(screenshotDir, `${name}.png`);
    const result = spawnSync(grabWindowTool, [file], {
      env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY },
      encoding: "utf8",
    });
    if (result.status !== 0) throw new Error(`grab_window failed: ${result.stderr || result.status}`);
    return file;
  }

  async quit(): Promise<void> {
    await this.session.delete().catch(() => {});
    await this.driver.stop();
    await this.bus.stop();
    // Helpers the bus started for this HOME (keyring, accessibility bus) go too.
    spawnSync("pkill", ["-f", this.home]);
    // So does an app a failed story left waiting on a question: its windows
    // would stand in the next stories' way on the shared display.
    for (const pid of processesWithHome(this.home)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // gone meanwhile
      }
    }
    if (this.ownsHome) rmSync(this.home, { recursive: true, force: true });
  }
}

/** The address of the accessibility bus that the session bus in `env` starts on demand. */
function accessibilityBus(env: NodeJS.ProcessEnv): string {
  const reply = spawnSync("dbus-send", ["--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"], {
    env,
    encoding: "utf8",
    timeout: 20_000,
  });
  const address = reply.stdout?.trim() ?? "";
  if (reply.status !== 0 || !address.startsWith("unix:")) throw new Error(`no accessibility bus: ${reply.stderr || address}`);
  return address;
}

/** Processes (other than this one) running with `home` as their HOME. */
function processesWithHome(home: string): number[] {
  const mark = `HOME=${home}`;
  return readdirSync("/proc")
    .filter((pid) => /^\d+$/.test(pid) && Number(pid) !== process.pid)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(mark);
      } catch {
        return false; // gone meanwhile, or not ours to read
      }
    })
    .map(Number);
}
