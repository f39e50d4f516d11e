// bench/desktop: Folioray as a desktop program, measured from outside the
// way one measures any editor, against a bare GTK + WebKitGTK window showing
// the same note (the floor):
//  - settled: from launch until the screen stops changing with the note shown;
//  - PSS: proportional memory of the whole process tree, once settled;
//  - key → preview: one key typed into the editor until the preview's pixels
//    change (Folioray only);
//  - CPU: processor time of the process tree from launch until it is idle,
//    and the part of it spent after the window settled.
// Each run of Folioray ends with its window closed as a user closes it; the
// next run starts where that one left off.
//
//   npx vite-node bench/desktop/run.ts [runs] [sizes in KB, e.g. 2,1024] [--binary PATH]
//
// Needs `make build`. Starts its own Xvfb and session bus; runs alternate
// between the two programs so that drift hits both. Pin it to two cores with
// `taskset -c 0,1`.

import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "../../e2e/harness/app";
import { sleep, startXvfb } from "../../e2e/harness/processes";
import { compileTool, desktopEnv, preparedHome } from "../lib/home";
import { median } from "../lib/stats";
import { benchNote } from "../typing/note";

const args = process.argv.slice(2);
const binaryAt = args.indexOf("--binary");
const binary = binaryAt >= 0 ? args.splice(binaryAt, 2)[1] : join(repoRoot, "build/folioray");
const runs = Number(args[0] ?? 3);
const sizes = (args[1] ?? "2,1024").split(",").map(Number);
const watcher = join(repoRoot, "build/screen_watch");
const floor = join(repoRoot, "build/bench-desktop-floor");
const closeWindow = join(repoRoot, "build/close_window");
const TICKS = 100; // clock ticks per second in /proc/*/stat

interface Sample {
  settledMs: number;
  pssMb: number;
  cpuS: number;
  cpuAfterSettledS: number;
  keyToPreviewMs: number[];
}

/** The process and all its descendants. */
function tree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, parent] of parents) if (parent === out[i]) out.push(pid);
  return out;
}

function cpuSeconds(pids: number[]): number {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      // utime, stime, cutime, cstime: fields 14-17 of the file, 12-15 after the name.
      ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
    } catch {
      // Gone meanwhile.
    }
  }
  return ticks / TICKS;
}

function pssMb(pids: number[]): number {
  let kb = 0;
  for (const pid of pids) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (match) kb += Number(match[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  return kb / 1024;
}

/** Waits until the tree has used less than 1 % of a processor for three seconds; its CPU seconds then. */
async function untilIdle(root: number): Promise<number> {
  let last = cpuSeconds(tree(root));
  let quietSince = Date.now();
  for (const deadline = Date.now() + 300_000; Date.now() < deadline; ) {
    await sleep(500);
    const now = cpuSeconds(tree(root));
    if (now - last > 0.005) quietSince = Date.now();
    last = now;
    if (Date.now() - quietSince >= 3000) break;
  }
  return last;
}

async function launch(command: string[], env: NodeJS.ProcessEnv, withPreview: boolean): Promise<Sample> {
  const child = spawn(watcher, ["settle", "2000", "180000", "--", ...command], { env, stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  child.stdout.on("data", (d: Buffer) => (output += d.toString()));
  await new Promise((resolve) => child.on("exit", resolve));
  const pid = Number(/pid (\d+)/.exec(output)?.[1]);
  const settled = /settled (\d+)/.exec(output);
  if (!settled) throw new Error(`${command[0]} did not settle: ${output}`);
  try {
    const pss = pssMb(tree(pid));
    const atSettle = cpuSeconds(tree(pid));
    const cpu = await untilIdle(pid);
    const keys: number[] = [];
    if (withPreview) {
      // Into the editor's text near its top, then one key at a time; the preview pane is watched.
      execFileSync("xdotool", ["mousemove", "420", "260", "click", "1"], { env });
      await sleep(500);
      for (let i = 0; i < 5; i++) {
        // A key whose preview never changes is a time-out, kept as one, not the end of the run.
        const out = spawnSync(watcher, ["key", "840", "120", "290", "700", "10000"], { env, encoding: "utf8" }).stdout;
        keys.push(Number(/changed (\d+)/.exec(out)?.[1] ?? Infinity));
        await sleep(1500);
      }
    }
    return { settledMs: Number(settled[1]), pssMb: pss, cpuS: cpu, cpuAfterSettledS: cpu - atSettle, keyToPreviewMs: keys };
  } finally {
    // Folioray's window is closed the way a user closes it, so that it ends
    // its run as it would (what it keeps for the next start included).
    if (withPreview && spawnSync(closeWindow, [], { env }).status === 0) {
      for (const deadline = Date.now() + 10_000; Date.now() < deadline && existsSync(`/proc/${pid}`); ) await sleep(100);
    }
    for (const p of tree(pid).reverse()) {
      try {
        process.kill(p, "SIGKILL");
      } catch {
        // Gone.
      }
    }
    await sleep(500);
  }
}

const fmtMs = (values: number[]) => `${(median(values) / 1000).toFixed(2)} s`;

async function main(): Promise<void> {
  compileTool(watcher, "bench/desktop/screen_watch.c", "x11 xtst");
  compileTool(floor, "bench/desktop/floor.c", "webkit2gtk-4.1 gtk+-3.0");
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  try {
    console.log(`desktop figures, ${runs} runs each (median); settled = launch until the screen stops changing for 2 s`);
    console.log("  note    program   settled   PSS       CPU until idle  CPU after settled  key → preview");
    for (const kb of sizes) {
      const note = benchNote(kb * 1024);
      const home = await preparedHome(note);
      console.error(`  (${kb} KB: settings stored, measuring)`);
      const notePath = join(home, "vault/nota.md");
      const { env, bus } = await desktopEnv(xvfb.display, home);
      const app: Sample[] = [];
      const base: Sample[] = [];
      try {
        for (let i = 0; i < runs; i++) {
          app.push(await launch([binary], env, true));
          console.error(`  (${kb} KB: run ${i + 1} of folioray done)`);
          base.push(await launch([floor, notePath], env, false));
        }
      } finally {
        await bus.stop();
      }
      for (const [who, samples] of [["folioray", app], ["floor", base]] as const) {
        const keys = samples.flatMap((s) => s.keyToPreviewMs);
        console.log(
          `  ${`${kb} KB`.padEnd(7)} ${who.padEnd(9)} ${fmtMs(samples.map((s) => s.settledMs)).padEnd(9)} ` +
            `${median(samples.map((s) => s.pssMb)).toFixed(0).padStart(4)} MB   ` +
            `${median(samples.map((s) => s.cpuS)).toFixed(1).padStart(5)} s         ` +
            `${median(samples.map((s) => s.cpuAfterSettledS)).toFixed(1).padStart(5)} s            ` +
            (keys.length ? `${median(keys).toFixed(0)} ms (max ${Math.max(...keys)}, ∞ = no change in 10 s)` : "–"),
        );
      }
      rmSync(home, { recursive: true, force: true });
      const a = (f: (s: Sample) => number) => median(app.map(f)) / median(base.map(f));
      console.log(`  ${`${kb} KB`.padEnd(7)} ratio     ${a((s) => s.settledMs).toFixed(2)}×     ${a((s) => s.pssMb).toFixed(2)}×     ${a((s) => s.cpuS).toFixed(2)}×`);
    }
  } finally {
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
