import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";
import { once } from "node:events";

export async function freePort(): Promise<number> {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const address = server.address();
  server.close();
  if (!address || typeof address === "string") throw new Error("no port");
  return address.port;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  timeoutMs = 15000,
  intervalMs = 50,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ""}`);
    await sleep(intervalMs);
  }
}

/** A child process whose output is kept for the test to read. */
export class Managed {
  output = "";
  private exited = false;

  constructor(readonly child: ChildProcess) {
    child.stdout?.on("data", (d: Buffer) => (this.output += d.toString()));
    child.stderr?.on("data", (d: Buffer) => (this.output += d.toString()));
    child.on("exit", () => (this.exited = true));
  }

  get running(): boolean {
    return !this.exited;
  }

  async stop(signal: NodeJS.Signals = "SIGTERM"): Promise<void> {
    if (this.exited) return;
    this.child.kill(signal);
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
    await once(this.child, "exit").catch(() => {});
    clearTimeout(timer);
  }
}

/** An X server of our own; resolves with its display name. */
export async function startXvfb(): Promise<{ display: string; process: Managed }> {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-ac"], {
    stdio: ["ignore", "pipe", "pipe", "pipe"],
  });
  const managed = new Managed(child);
  const fd3 = child.stdio[3] as NodeJS.ReadableStream;
  let text = "";
  const display = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("Xvfb did not start: " + managed.output)), 15000);
    fd3.on("data", (d: Buffer) => {
      text += d.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(":" + text.trim());
      }
    });
    child.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}: ${managed.output}`)));
  });
  return { display, process: managed };
}

/** A private D-Bus session bus, so nothing touches the developer's own. */
export async function startSessionBus(env: NodeJS.ProcessEnv): Promise<{ address: string; process: Managed }> {
  const child = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const managed = new Managed(child);
  const address = await waitFor("dbus-daemon address", () => managed.output.split("\n")[0]?.startsWith("unix:") && managed.output.split("\n")[0]);
  return { address: address.trim(), process: managed };
}

/**
 * A GNOME keyring on the given session bus, with its login collection
 * created and unlocked, stored under env.HOME. The password is a fixed test
 * value: an empty one makes the daemon ask for one in a window.
 */
export async function startKeyring(env: NodeJS.ProcessEnv): Promise<void> {
  const { spawnSync } = await import("node:child_process");
  const unlock = spawnSync("gnome-keyring-daemon", ["--unlock", "--daemonize", "--components=secrets"], {
    env,
    input: "folioray-e2e",
    encoding: "utf8",
  });
  if (unlock.status !== 0) throw new Error(`gnome-keyring-daemon --unlock failed: ${unlock.stderr}`);
  const start = spawnSync("gnome-keyring-daemon", ["--start", "--components=secrets"], { env, encoding: "utf8" });
  if (start.status !== 0) throw new Error(`gnome-keyring-daemon --start failed: ${start.stderr}`);
}
