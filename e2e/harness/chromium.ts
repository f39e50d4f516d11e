// Headless Chromium from Debian, driven over the DevTools protocol on a pipe:
// it opens a file the app wrote, as a reader's browser would, and answers
// questions about the page it shows.

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { Managed, waitFor } from "./processes";

interface Reply {
  id?: number;
  result?: Record<string, unknown>;
  error?: { message: string };
}

export class Chromium {
  private nextId = 1;
  private readonly pending = new Map<number, (reply: Reply) => void>();
  private buffer = "";

  private constructor(
    private readonly process: Managed,
    private readonly profile: string,
    private readonly input: NodeJS.WritableStream,
  ) {}

  static async start(): Promise<Chromium> {
    const profile = mkdtempSync(join(tmpdir(), "folioray-chromium-"));
    const child = spawn(
      "chromium",
      [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        `--user-data-dir=${profile}`,
        "--remote-debugging-pipe",
        "about:blank",
      ],
      // A process group of its own, so that every helper it starts can be ended with it.
      { stdio: ["ignore", "pipe", "pipe", "pipe", "pipe"], detached: true },
    );
    const browser = new Chromium(new Managed(child), profile, child.stdio[3] as NodeJS.WritableStream);
    (child.stdio[4] as NodeJS.ReadableStream).on("data", (d: Buffer) => browser.receive(d.toString()));
    return browser;
  }

  private receive(text: string): void {
    this.buffer += text;
    let end: number;
    while ((end = this.buffer.indexOf("\0")) >= 0) {
      const reply = JSON.parse(this.buffer.slice(0, end)) as Reply;
      this.buffer = this.buffer.slice(end + 1);
      if (reply.id !== undefined) this.pending.get(reply.id)?.(reply);
    }
  }

  private send<T = Record<string, unknown>>(method: string, params: Record<string, unknown> = {}, sessionId?: string): Promise<T> {
    const id = this.nextId++;
    this.input.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`chromium: no answer to ${method}\n${this.process.output}`)), 30000);
      this.pending.set(id, (reply) => {
        clearTimeout(timer);
        this.pending.delete(id);
        if (reply.error) reject(new Error(`chromium: ${method}: ${reply.error.message}`));
        else resolve(reply.result as T);
      });
    });
  }

  /** Opens `file` in a new tab of the given size and waits until it has loaded. */
  async open(file: string, width = 1100, height = 900): Promise<ChromiumPage> {
    const { targetId } = await this.send<{ targetId: string }>("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send<{ sessionId: string }>("Target.attachToTarget", { targetId, flatten: true });
    const page = new ChromiumPage((method, params) => this.send(method, params, sessionId));
    await page.call("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
    await page.call("Page.navigate", { url: pathToFileURL(file).href });
    await waitFor("the page to load in Chromium", async () => (await page.evaluate<string>("document.readyState")) === "complete");
    return page;
  }

  async stop(): Promise<void> {
    await this.send("Browser.close").catch(() => {});
    const group = this.process.child.pid;
    await this.process.stop();
    // Its helper processes outlive the browser and keep writing to the
    // profile, and not all of them name it on their command line: removing
    // it under them failed with ENOTEMPTY. They are all in its group.
    if (group !== undefined) {
      try {
        process.kill(-group, "SIGKILL");
      } catch {
        // the group has ended already
      }
    }
    await waitFor(
      "Chromium's helpers to exit",
      async () => (group === undefined || !groupAlive(group)) && !profileInUse(this.profile),
      15000,
    );
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

export class ChromiumPage {
  constructor(readonly call: <T = Record<string, unknown>>(method: string, params?: Record<string, unknown>) => Promise<T>) {}

  /** The value of a JavaScript expression in the page. */
  async evaluate<T>(expression: string): Promise<T> {
    const reply = await this.call<{ result: { value: T }; exceptionDetails?: { text: string } }>("Runtime.evaluate", {
      expression,
      returnByValue: true,
      awaitPromise: true,
    });
    if (reply.exceptionDetails) throw new Error(`in Chromium: ${reply.exceptionDetails.text}`);
    return reply.result.value;
  }

  async screenshot(file: string): Promise<void> {
    const { data } = await this.call<{ data: string }>("Page.captureScreenshot", { format: "png" });
    // A first run's screenshot folder may not exist yet.
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, Buffer.from(data, "base64"));
  }
}

/** Whether any process still runs with `profile` as its user data folder. */
/** Whether a process of group `group` still runs (zombies count as ended). */
function groupAlive(group: number): boolean {
  return readdirSync("/proc").some((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      // "pid (name) state ppid pgrp …"; the name may hold spaces and parentheses.
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      return Number(pgrp) === group && state !== "Z";
    } catch {
      return false; // gone meanwhile
    }
  });
}

function profileInUse(profile: string): boolean {
  const flag = `--user-data-dir=${profile}`;
  return readdirSync("/proc").some((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes(flag);
    } catch {
      return false; // gone meanwhile
    }
  });
}
