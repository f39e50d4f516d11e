// bench/startup: median time from exec until the interface has painted its
// first frame, for Folioray and for a bare GTK + WebKitGTK floor program.
//
//   npx vite-node bench/startup/run.ts [runs]
//
// Needs `make build`. Starts its own Xvfb; each program gets the same warm
// temporary HOME. FOLIORAY_HW_ACCEL=never|always|on-demand is passed through.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startXvfb } from "../../e2e/harness/processes";
import { fmt, median } from "../lib/stats";

const root = fileURLToPath(new URL("../..", import.meta.url));
const runs = Number(process.argv[2] ?? 9);

async function timeToFirstFrame(command: string, env: NodeJS.ProcessEnv): Promise<number> {
  const start = Date.now();
  const child = spawn(command, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  const at = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command}: no first frame after 60 s\n${err}`)), 60000);
    child.stderr.on("data", (d: Buffer) => {
      err += d.toString();
      const m = /folioray-trace: first-frame (\d+)/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`${command} exited (${code}) before its first frame\n${err}`)));
  });
  child.kill("SIGKILL");
  await new Promise((r) => child.once("exit", r));
  return at - start;
}

async function main(): Promise<void> {
  const floor = join(root, "build/bench-startup-floor");
  execFileSync("sh", ["-c", `cc -O2 -o ${floor} bench/startup/floor.c $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)`], {
    cwd: root,
    stdio: "inherit",
  });
  const xvfb = await startXvfb();
  const home = mkdtempSync(join(tmpdir(), "folioray-bench-"));
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    NO_AT_BRIDGE: "1",
    FOLIORAY_TRACE_STARTUP: "1",
  };
  try {
    const app: number[] = [];
    const base: number[] = [];
    // One warm-up each (first-run caches), then alternate so drift hits both.
    await timeToFirstFrame(join(root, "build/folioray"), env);
    await timeToFirstFrame(floor, env);
    for (let i = 0; i < runs; i++) {
      app.push(await timeToFirstFrame(join(root, "build/folioray"), env));
      base.push(await timeToFirstFrame(floor, env));
    }
    const a = median(app);
    const f = median(base);
    console.log(`startup to first frame over ${runs} runs (hardware acceleration: ${process.env.FOLIORAY_HW_ACCEL ?? "never, the default"})`);
    console.log(`  folioray  median ${fmt(a)}   runs: ${app.join(", ")}`);
    console.log(`  floor     median ${fmt(f)}   runs: ${base.join(", ")}`);
    console.log(`  ratio     ${(a / f).toFixed(2)}`);
  } finally {
    await xvfb.process.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
