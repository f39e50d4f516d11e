// bench/diagrams: typing beside a note full of diagrams. The same note is
// measured with 30 Mermaid diagrams spread through it and without them, in
// the split view with the preview scrolled to where the typing happens, so
// that some diagrams are on screen. Also counts how many diagrams the
// preview has drawn: only those near the screen should be.
//
//   npx vite-node bench/diagrams/run.ts [keys] [pauseMs] [size in KB] [diagrams]
//
// Needs `make build`. Starts its own Xvfb; each note gets a fresh HOME.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { fmt, median, percentile } from "../lib/stats";
import { benchNote, typingOffset } from "../typing/note";
import { installProbe, readProbe } from "../typing/probe";

const keyCount = Number(process.argv[2] ?? 120);
const pauseMs = Number(process.argv[3] ?? 40);
const sizeKb = Number(process.argv[4] ?? 100);
const diagramCount = Number(process.argv[5] ?? 30);

const PANE = '[data-export-target="true"]';

function diagram(i: number): string {
  return [
    "```mermaid",
    "graph TD",
    `  A${i}[Richiesta ${i}] --> B${i}{Valida?}`,
    `  B${i} -->|sì| C${i}[Risposta ${i}]`,
    `  B${i} -->|no| D${i}[Errore ${i}]`,
    `  C${i} --> E${i}[Fine]`,
    "```",
    "",
  ].join("\n");
}

/** The benchmark note with `count` diagrams put between its blocks at even distances. */
function withDiagrams(note: string, count: number): string {
  const blocks = note.split("\n\n");
  const every = Math.max(1, Math.floor(blocks.length / (count + 1)));
  const out: string[] = [];
  let placed = 0;
  blocks.forEach((block, i) => {
    out.push(block);
    if (placed < count && (i + 1) % every === 0) {
      out.push(diagram(++placed).trimEnd());
    }
  });
  return out.join("\n\n");
}

function typedText(n: number): string {
  const base = " la risposta del modello arriva presto e viene salvata nel vault";
  let s = "";
  while (s.length < n) s += base;
  return s.slice(0, n);
}

interface Row {
  note: string;
  painted: number[];
  idle: number[];
  pane: number[];
  drawnAtStart: number;
  drawnAtEnd: number;
  blocks: number;
}

type Samples = { keys: number[]; painted: number[]; idle: number[]; pane: number[] };

const drawnDiagrams = (app: App) =>
  app.session.execute<[number, number]>(
    `return [document.querySelectorAll(arguments[0] + " .mermaid-svg svg").length, document.querySelectorAll(arguments[0] + " .mermaid-block").length];`,
    PANE,
  );

async function measure(label: string, note: string): Promise<Row> {
  const app = await App.launch();
  try {
    const vault = join(app.home, "vault");
    mkdirSync(vault, { recursive: true });
    const path = join(vault, "bench.md");
    writeFileSync(path, note);
    await app.session.execute(
      `localStorage.setItem("fol:vault", JSON.stringify(arguments[0]));
       localStorage.setItem("fol:active", JSON.stringify(arguments[1]));
       localStorage.setItem("fol:view", JSON.stringify("split"));
       localStorage.setItem("fol:rightPanel", JSON.stringify("none"));`,
      vault,
      path,
    );
    await app.restart();
    await waitFor("the note in the editor", () =>
      app.session.execute<boolean>(
        `const c = document.querySelector(".cm-content"); return !!c && c.cmTile.root.view.state.doc.length === arguments[0];`,
        note.length,
      ),
    120000, 100);
    await waitFor("the preview to be complete", () =>
      app.session.execute<boolean>(`const p = document.querySelector(arguments[0]); return !!p && !!p.querySelector(".prose-md:not([aria-busy])");`, PANE),
    120000, 100);

    // The caret and the preview both in the middle of the note.
    const at = typingOffset(note);
    await app.session.execute(
      `const view = document.querySelector(".cm-content").cmTile.root.view;
       view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true });
       view.focus();
       const pane = document.querySelector(arguments[1]);
       const blocks = pane.querySelectorAll(".mermaid-block");
       // With diagrams: the middle one in the middle of the pane; without: the same height.
       if (blocks.length) blocks[Math.floor(blocks.length / 2)].scrollIntoView({ block: "center" });
       else pane.scrollTop = pane.scrollHeight * (arguments[0] / arguments[2]) - pane.clientHeight / 2;`,
      at,
      PANE,
      note.length,
    );
    // The diagrams now on screen are drawn before the keys are timed.
    await waitFor("the diagrams in view to be drawn", () =>
      app.session.execute<boolean>(`return !document.querySelector(arguments[0] + " .mermaid-block") || [...document.querySelectorAll(arguments[0] + " .mermaid-block")].every((b) => {
        const r = b.getBoundingClientRect(), p = document.querySelector(arguments[0]).getBoundingClientRect();
        return r.bottom < p.top || r.top > p.bottom || !!b.querySelector(".mermaid-svg svg");
      });`, PANE),
    120000, 100);
    await sleep(500);
    const [drawnAtStart, blocks] = await drawnDiagrams(app);
    await app.session.typeWithPauses("ciao ", pauseMs);
    await sleep(2000);

    const text = typedText(keyCount);
    if (!(await app.session.execute<boolean>(installProbe, text, PANE, ".cm-content"))) throw new Error("no editor view");
    await app.session.typeWithPauses(text, pauseMs);
    const read = () => app.session.execute<Samples>(readProbe);
    const samples = await waitFor("every key to be measured", async () => {
      const s = await read();
      return s.idle.length >= keyCount && s;
    }, 30000, 100).catch(read);
    const [drawnAtEnd] = await drawnDiagrams(app);
    return { note: label, painted: samples.painted, idle: samples.idle, pane: samples.pane, drawnAtStart, drawnAtEnd, blocks };
  } finally {
    await app.quit();
  }
}

function cell(values: number[], p: number | "median"): string {
  if (values.length === 0) return "n/a";
  return fmt(p === "median" ? median(values) : percentile(values, p));
}

async function main(): Promise<void> {
  const closeTool = join(repoRoot, "build/close_window");
  if (!existsSync(closeTool)) {
    execFileSync("sh", ["-c", `cc -O2 -o build/close_window e2e/tools/close_window.c $(pkg-config --cflags --libs x11)`], {
      cwd: repoRoot,
      stdio: "inherit",
    });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  try {
    const plain = benchNote(sizeKb * 1024);
    const rich = withDiagrams(plain, diagramCount);
    const rows = [await measure("without diagrams", plain), await measure(`with ${diagramCount} diagrams`, rich)];
    console.log(`typing beside diagrams: split view, ${sizeKb} KB note, ${keyCount} keys, ${pauseMs} ms pause`);
    console.log("  painted: key event to the character on screen; idle: to the script thread free again; pane: to the preview's change painted");
    console.log("  drawn: diagrams the preview had drawn before the keys / after them, of all its diagram blocks");
    const header = ["note", "keys", "painted med", "painted p95", "idle med", "idle p95", "pane med", "pane p95", "drawn"];
    const table = [header];
    for (const r of rows) {
      table.push([
        r.note,
        String(r.painted.length),
        cell(r.painted, "median"),
        cell(r.painted, 95),
        cell(r.idle, "median"),
        cell(r.idle, 95),
        cell(r.pane, "median"),
        cell(r.pane, 95),
        r.blocks ? `${r.drawnAtStart} / ${r.drawnAtEnd} of ${r.blocks}` : "-",
      ]);
    }
    const widths = header.map((_, i) => Math.max(...table.map((row) => row[i].length)));
    for (const row of table) console.log("  " + row.map((c, i) => c.padStart(widths[i])).join("  "));
  } finally {
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
