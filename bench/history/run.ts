// bench/history: what local history costs.
//
//   npx vite-node bench/history/run.ts [keys] [pauseMs]
//
// 1. One version of a 1 MB note on the worker pool (bench/history/run.sh,
//    the plugin as the app registers it), against a floor of 20 ms.
// 2. Typing into a 1 MB note while versions of 1 MB notes are being written,
//    against the same keys in a run without them. With versions: the app
//    keeps one at every save (FOLIORAY_HISTORY_INTERVAL_MS=0) and, all the
//    while the keys are typed, another 1 MB note of the vault changes on disk
//    every 100 ms and the page tells the host it was saved, so the pool
//    writes a version of it each time. Without: the same page calls and disk
//    changes, with an interval that never comes, so nothing is written but
//    the one version a note gets at its first save of a run. The
//    key's latency is bench/typing's probe (painted: the key's text on the
//    line and a frame painted); the floor is 1.1× the run without.
// Needs `make build`. Starts its own Xvfb; each run gets a fresh HOME.

import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { hostCall } from "../../e2e/harness/bridge";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { fmt, median, percentile } from "../lib/stats";
import { benchNote, typingOffset } from "../typing/note";
import { installProbe, readProbe } from "../typing/probe";

const keyCount = Number(process.argv[2] ?? 160);
const pauseMs = Number(process.argv[3] ?? 40);
const NOTE_BYTES = 1024 * 1024;
const FLOOR_RATIO = 1.1;
const CHURN_MS = 100;

function typedText(n: number): string {
  const base = " la risposta del modello arriva presto e viene salvata nel vault";
  let s = "";
  while (s.length < n) s += base;
  return s.slice(0, n);
}

interface Run {
  painted: number[];
  idle: number[];
  /** Versions the host kept of the changing note while the keys were typed. */
  versionsWritten: number;
}

async function typeOnce(withVersions: boolean): Promise<Run> {
  const app = await App.launch({ env: { FOLIORAY_HISTORY_INTERVAL_MS: withVersions ? "0" : String(1e12) } });
  try {
    await app.session.setWindowRect({ width: 1400, height: 900 });
    const vault = join(app.home, "vault");
    mkdirSync(vault, { recursive: true });
    const note = benchNote(NOTE_BYTES);
    const path = join(vault, "bench.md");
    const other = join(vault, "altra.md");
    writeFileSync(path, note);
    writeFileSync(other, note);
    await app.session.execute(
      `const [vault, path] = arguments;
       localStorage.setItem("fol:vault", JSON.stringify(vault));
       localStorage.setItem("fol:active", JSON.stringify(path));
       localStorage.setItem("fol:view", JSON.stringify("editor"));
       localStorage.setItem("fol:rightPanel", JSON.stringify("none"));`,
      vault,
      path,
    );
    await app.restart();
    await waitFor("the note in the editor", () =>
      app.session.execute<boolean>(`const c = document.querySelector(".cm-content"); return !!c && c.cmTile.root.view.state.doc.length === arguments[0];`, note.length),
    120000, 50);
    await app.session.execute(
      `const view = document.querySelector(".cm-content").cmTile.root.view;
       view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true });
       view.focus();`,
      typingOffset(note),
    );
    await sleep(500);
    // Warm up, and let the first save (and its version) pass.
    await app.session.typeWithPauses("ciao ", pauseMs);
    await sleep(2500);

    // The other note changes on disk and the host hears it was saved, as the app tells it after a save.
    let round = 0;
    const churn = setInterval(() => {
      round++;
      writeFileSync(other, note.slice(0, note.length / 2) + `modifica ${round}\n` + note.slice(note.length / 2));
      void app.session.execute(`window.__FOLIORAY_API__.invoke("history_saved", { path: arguments[0] }).catch(() => {});`, other);
    }, CHURN_MS);
    const before = await versionCount(app, other);
    const text = typedText(keyCount);
    if (!(await app.session.execute<boolean>(installProbe, text, null, ".cm-content"))) throw new Error("no editor view");
    await app.session.typeWithPauses(text, pauseMs);
    const read = () => app.session.execute<{ painted: number[]; idle: number[] }>(readProbe);
    const samples = await waitFor("every key to be measured", async () => {
      const s = await read();
      return s.idle.length >= keyCount && s;
    }, 30000, 100).catch(read);
    clearInterval(churn);
    await sleep(300);
    const versionsWritten = (await versionCount(app, other)) - before;
    return { painted: samples.painted, idle: samples.idle, versionsWritten };
  } finally {
    await app.quit();
  }
}

async function versionCount(app: App, path: string): Promise<number> {
  const list = await hostCall(app.session, "history_list", { path });
  if (!list.ok) throw new Error(list.error);
  return (list.value as { versions: unknown[] }).versions.length;
}

async function main(): Promise<void> {
  console.log(execFileSync("bash", [join(repoRoot, "bench/history/run.sh"), "40"], { encoding: "utf8" }).trimEnd());

  for (const [tool, libs] of [["close_window", "x11"], ["grab_window", "x11 gdk-pixbuf-2.0"]]) {
    execFileSync("sh", ["-c", `test -x build/${tool} || cc -O2 -o build/${tool} e2e/tools/${tool}.c $(pkg-config --cflags --libs ${libs})`], {
      cwd: repoRoot,
      stdio: "inherit",
    });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  try {
    // Without, with, without, with: the two kinds alternate, so a drift of the machine falls on both.
    const runs: { with: Run[]; without: Run[] } = { with: [], without: [] };
    for (const withVersions of [false, true, false, true]) (withVersions ? runs.with : runs.without).push(await typeOnce(withVersions));
    const all = (rs: Run[], key: "painted" | "idle") => rs.flatMap((r) => r[key]);
    const painted = { with: all(runs.with, "painted"), without: all(runs.without, "painted") };
    console.log(`\nhistory: typing into a 1 MB note, ${keyCount} keys × 2 runs each, ${pauseMs} ms apart (painted key)`);
    for (const who of ["without", "with"] as const) {
      const versions = runs[who].reduce((n, r) => n + r.versionsWritten, 0);
      console.log(
        `  ${who === "with" ? "with versions written" : "without versions   "}   median ${fmt(median(painted[who]))}  p95 ${fmt(percentile(painted[who], 95))}  idle median ${fmt(median(all(runs[who], "idle")))}   versions of 1 MB written meanwhile: ${versions}`,
      );
    }
    const ratio = median(painted.with) / median(painted.without);
    const ratio95 = percentile(painted.with, 95) / percentile(painted.without, 95);
    console.log(`  with / without: median ${ratio.toFixed(2)}×, p95 ${ratio95.toFixed(2)}×   floor ${FLOOR_RATIO}×: ${ratio <= FLOOR_RATIO ? "within" : "OVER"}`);
  } finally {
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
