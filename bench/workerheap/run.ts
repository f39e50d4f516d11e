// bench/workerheap: the preview worker's memory in JavaScriptCore, outside
// WebKit, so that it can be told apart from the rest of the web process. The
// built worker script runs in a bare engine context (engine_probe.c), opens
// bench/typing's note as the page hands it over, and the probe prints, after
// a full collection, what the engine's heap keeps and the anonymous memory
// the process holds, then again 6 s later. Each note is measured with the
// engine's own defaults and with the setting the app gives its web process
// (no optimizing compiler), in alternating runs.
//
//   npx vite-node bench/workerheap/run.ts [runs, default 3] [sizes in KB, default 2,250,1024]
//
// A note up to 300 000 characters is read whole, a longer one only as far as
// its top: 250 KB shows the cost of a long read, 1 MB that of opening.
//
// Needs `make build` (the worker script is taken from dist/).

import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { median } from "../lib/stats";
import { benchNote } from "../typing/note";

const repoRoot = join(import.meta.dirname, "../..");
const runs = Number(process.argv[2] ?? 3);
const sizes = (process.argv[3] ?? "2,250,1024").split(",").map(Number);
const probe = join(repoRoot, "build/bench-engine-probe");

const assets = join(repoRoot, "dist/assets");
const script = readdirSync(assets).find((name) => /^previewWorker-.*\.js$/.test(name));
if (!script) throw new Error("no preview worker in dist/assets: run make build first");

interface Reading {
  /** The engine's heap after a full collection, kB. */
  heap: number;
  /** Anonymous resident memory of the process, kB. */
  anon: number;
  /** Processor time so far, seconds. */
  cpu: number;
  /** Time since the probe started, seconds. */
  wall: number;
}

/** One run: the readings after the script loads, after the note, and 6 s later. */
function measure(note: string, tuning: Record<string, string>): Reading[] {
  const ran = spawnSync(probe, [join(assets, script!), note], {
    env: { ...process.env, ...tuning, JSC_logGC: "1" },
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
    stdio: ["ignore", "pipe", "pipe"],
  });
  if (ran.status !== 0) throw new Error(`engine_probe failed: ${ran.stderr.slice(-2000)}`);
  return readings(ran.stderr);
}

/** The probe's report lines ("label\tcpu\twall\tanon"), each with the heap size of the collection logged just before it. */
function readings(output: string): Reading[] {
  const out: Reading[] = [];
  let heap = NaN;
  for (const line of output.split("\n")) {
    const collected = /=> (\d+)kb, p=/.exec(line);
    if (collected) heap = Number(collected[1]);
    const fields = line.split("\t");
    if (fields.length === 4) out.push({ heap, cpu: Number(fields[1]), wall: Number(fields[2]), anon: Number(fields[3]) });
  }
  if (out.length !== 3) throw new Error(`unexpected probe output:\n${output.slice(-2000)}`);
  return out;
}

const configurations: [string, Record<string, string>][] = [
  ["engine defaults", { JSC_useDFGJIT: "1" }],
  ["app's setting", { JSC_useDFGJIT: "0" }],
];

execFileSync("sh", ["-c", `cc -O2 -o ${probe} bench/workerheap/engine_probe.c $(pkg-config --cflags --libs javascriptcoregtk-4.1)`], {
  cwd: repoRoot,
  stdio: "inherit",
});
const dir = mkdtempSync(join(tmpdir(), "folioray-workerheap-"));
try {
  console.log(`preview worker in JavaScriptCore, ${runs} runs each (median); heap after a full collection, anonymous memory of the process`);
  console.log("  note     engine            heap loaded  heap note  anon note  anon 6 s later  CPU     wall");
  for (const kb of sizes) {
    const note = join(dir, `${kb}.md`);
    writeFileSync(note, benchNote(kb * 1024));
    const samples = new Map<string, Reading[][]>(configurations.map(([label]) => [label, []]));
    for (let run = 0; run < runs; run++) {
      for (const [label, tuning] of configurations) samples.get(label)!.push(measure(note, tuning));
    }
    for (const [label] of configurations) {
      const all = samples.get(label)!;
      const mb = (at: number, field: "heap" | "anon") => `${(median(all.map((r) => r[at][field])) / 1024).toFixed(1)} MB`;
      const cpu = `${median(all.map((r) => r[1].cpu)).toFixed(2)} s`;
      const wall = `${median(all.map((r) => r[1].wall)).toFixed(2)} s`;
      console.log(
        `  ${`${kb} KB`.padEnd(8)} ${label.padEnd(17)} ${mb(0, "heap").padStart(11)}  ${mb(1, "heap").padStart(9)}  ${mb(1, "anon").padStart(9)}  ${mb(2, "anon").padStart(14)}  ${cpu}  ${wall}`,
      );
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
