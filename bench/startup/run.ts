// bench/startup: how Folioray starts, against a bare GTK + WebKitGTK floor
// program in the same run: the median time from exec until the interface
// has painted its first frame, then the median time of each step on the way
// (host ready, web process, each file served and fetched, the script
// evaluated, the stored note read, React's first commit, the editor built,
// the first paint, the stored note on screen, the preview's worker started
// and its first preview on screen) beside the floor's comparable steps.
//
//   npx vite-node bench/startup/run.ts [runs] [--binary PATH]
//
// Needs `make build`. Starts its own Xvfb and session bus; both programs get
// the same warm HOME, whose stored settings open a 2 KB note in the split
// view with the map. FOLIORAY_HW_ACCEL=never|always|on-demand is passed
// through. Pin it to two cores with `taskset -c 0,1`.

import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "../../e2e/harness/app";
import { startXvfb } from "../../e2e/harness/processes";
import { compileTool, desktopEnv, preparedHome } from "../lib/home";
import { fmt, median } from "../lib/stats";
import { benchNote } from "../typing/note";

const args = process.argv.slice(2);
const binaryAt = args.indexOf("--binary");
const binary = binaryAt >= 0 ? args.splice(binaryAt, 2)[1] : join(repoRoot, "build/folioray");
const runs = Number(args[0] ?? 9);
const floor = join(repoRoot, "build/bench-startup-floor");

/** Each step's time from exec, by its name (a file's steps carry its path). */
type Timeline = Map<string, number>;

const TRACE = /^folioray-trace: (\S+) ([\d.]+)(?: (.*))?$/;

function stepName(step: string, detail: string | undefined): string {
  if (!detail) return step;
  // "served PATH N B in X ms", "command NAME in X ms": the name must match across runs.
  const [path, bytes] = detail.split(" ");
  return step === "served" ? `served ${path} (${Math.round(Number(bytes) / 1024)} KB)` : `${step} ${path}`;
}

/** Starts the program and reads its trace until `last`; the steps, and how long the host spent on each file and command. */
async function trace(command: string, env: NodeJS.ProcessEnv, last: string): Promise<{ steps: Timeline; serving: Map<string, number> }> {
  const start = Date.now();
  const child = spawn(command, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const steps: Timeline = new Map();
  const serving = new Map<string, number>();
  let err = "";
  let pending = "";
  await new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command}: no "${last}" after 60 s\n${err}`)), 60000);
    child.stderr.on("data", (d: Buffer) => {
      err += d.toString();
      pending += d.toString();
      const lines = pending.split("\n");
      pending = lines.pop() ?? "";
      for (const line of lines) {
        const m = TRACE.exec(line);
        if (!m) continue;
        const name = stepName(m[1], m[3]);
        if (!steps.has(name)) steps.set(name, Number(m[2]) - start);
        const took = /in ([\d.]+) ms$/.exec(m[3] ?? "");
        if (took) serving.set(name, Number(took[1]));
        if (m[1] === last) {
          clearTimeout(timer);
          resolve();
        } else if (m[1] === "first-frame") {
          // A build that traces its first frame only (an older one, for a before-and-after).
          setTimeout(() => {
            clearTimeout(timer);
            resolve();
          }, 12000);
        }
      }
    });
    child.on("exit", (code) => reject(new Error(`${command} exited (${code}) before "${last}"\n${err}`)));
  });
  child.removeAllListeners("exit");
  child.kill("SIGKILL");
  await new Promise((r) => child.once("exit", r));
  return { steps, serving };
}

function medians(timelines: Timeline[]): Timeline {
  const out: Timeline = new Map();
  for (const name of new Set(timelines.flatMap((t) => [...t.keys()]))) {
    const values = timelines.map((t) => t.get(name)).filter((v): v is number => v !== undefined);
    out.set(name, median(values));
  }
  return out;
}

async function main(): Promise<void> {
  compileTool(floor, "bench/startup/floor.c", "webkit2gtk-4.1 gtk+-3.0");
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  const home = await preparedHome(benchNote(2 * 1024));
  const { env, bus } = await desktopEnv(xvfb.display, home);
  env.FOLIORAY_TRACE_STARTUP = "1";
  try {
    const app: Timeline[] = [];
    const base: Timeline[] = [];
    const serving: Map<string, number>[] = [];
    // One warm-up each (first-run caches), then alternate so drift hits both.
    await trace(binary, env, "trace-end");
    await trace(floor, env, "first-frame");
    for (let i = 0; i < runs; i++) {
      const run = await trace(binary, env, "trace-end");
      app.push(run.steps);
      serving.push(run.serving);
      base.push((await trace(floor, env, "first-frame")).steps);
    }
    const firstFrame = (t: Timeline[]) => t.map((s) => s.get("first-frame") ?? NaN);
    const a = median(firstFrame(app));
    const f = median(firstFrame(base));
    console.log(`startup to first frame over ${runs} runs (hardware acceleration: ${process.env.FOLIORAY_HW_ACCEL ?? "never, the default"})`);
    console.log(`  folioray  median ${fmt(a)}   runs: ${firstFrame(app).map(Math.round).join(", ")}`);
    console.log(`  floor     median ${fmt(f)}   runs: ${firstFrame(base).map(Math.round).join(", ")}`);
    console.log(`  ratio     ${(a / f).toFixed(2)}`);
    const appSteps = medians(app);
    const floorSteps = medians(base);
    const serveTimes = medians(serving);
    console.log("\nmedian timeline, ms from exec (in brackets: the host's main thread on that file or command)");
    console.log(`  ${"step".padEnd(64)} ${"folioray".padStart(8)} ${"floor".padStart(8)}`);
    const rows = [...appSteps].sort((x, y) => x[1] - y[1]);
    for (const [name] of floorSteps) if (!appSteps.has(name)) rows.push([name, NaN]);
    for (const [name, at] of rows) {
      const served = serveTimes.get(name);
      const label = served === undefined ? name : `${name} [${served.toFixed(1)} ms]`;
      const there = floorSteps.get(name);
      console.log(
        `  ${label.padEnd(64)} ${(Number.isNaN(at) ? "–" : at.toFixed(0)).padStart(8)} ${(there === undefined ? "–" : there.toFixed(0)).padStart(8)}`,
      );
    }
  } finally {
    await bus.stop();
    await xvfb.process.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
