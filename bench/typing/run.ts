// bench/typing: keystroke-to-screen latency in the real app, typing into
// notes of 10 KB, 100 KB and 1 MB with real key presses.
//
//   npx vite-node bench/typing/run.ts [mode] [keys] [pauseMs] [sizes in KB, e.g. 10,100,1024]
//
// mode "editor" (default): the editor alone, status bar live, no side panel.
// mode "split": the editor beside the preview with the document map; also
// times the preview pane's first change after each key. "split-nomap": the
// same without the map, to tell the two apart.
// Needs `make build`. Starts its own Xvfb; each size gets a fresh HOME.
// FOLIORAY_HW_ACCEL=never|always|on-demand is passed through to the app.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { startXvfb, sleep, waitFor } from "../../e2e/harness/processes";
import { fmt, median, percentile } from "../lib/stats";
import { benchNote, typingOffset } from "./note";
import { installFloor, installProbe, readProbe } from "./probe";

interface Mode {
  view: "editor" | "split" | "preview";
  rightPanel: "map" | "runner" | "none";
  /** Pane whose first change after each key is timed, or null. */
  pane: string | null;
}

const modes: Record<string, Mode> = {
  editor: { view: "editor", rightPanel: "none", pane: null },
  split: { view: "split", rightPanel: "map", pane: '[data-export-target="true"]' },
  "split-nomap": { view: "split", rightPanel: "none", pane: '[data-export-target="true"]' },
};

const modeName = process.argv[2] ?? "editor";
const keyCount = Number(process.argv[3] ?? 120);
const pauseMs = Number(process.argv[4] ?? 40);
const sizes = (process.argv[5] ?? "10,100,1024").split(",").map((kb) => ({
  label: Number(kb) >= 1024 ? `${Number(kb) / 1024} MB` : `${kb} KB`,
  bytes: Number(kb) * 1024,
}));
const hwAccel = process.env.FOLIORAY_HW_ACCEL;

// Letters and spaces only: brackets and quotes would get closing partners.
function typedText(n: number): string {
  const base = " la risposta del modello arriva presto e viene salvata nel vault";
  let s = "";
  while (s.length < n) s += base;
  return s.slice(0, n);
}

interface Row {
  size: string;
  who: "folioray" | "floor";
  openMs: number;
  /** From the restart until the preview pane stopped changing (NaN without a pane). */
  previewMs: number;
  painted: number[];
  idle: number[];
  pane: number[];
  keyGapMs: number;
}

type Samples = { keys: number[]; painted: number[]; idle: number[]; pane: number[] };

async function typeAndRead(app: App, content: string, pane: string | null): Promise<Omit<Row, "size" | "who" | "openMs" | "previewMs">> {
  const text = typedText(keyCount);
  if (!(await app.session.execute<boolean>(installProbe, text, pane, content))) throw new Error("no editor view");
  await app.session.typeWithPauses(text, pauseMs);
  const read = () => app.session.execute<Samples>(readProbe);
  const samples = await waitFor("every key to be measured", async () => {
    const s = await read();
    return s.idle.length >= keyCount && s;
  }, 30000, 100).catch(read);
  const gaps = samples.keys.slice(1).map((t, i) => t - samples.keys[i]);
  return { painted: samples.painted, idle: samples.idle, pane: samples.pane, keyGapMs: median(gaps) };
}

async function measure(mode: Mode, size: (typeof sizes)[number]): Promise<Row[]> {
  const app = await App.launch({ env: hwAccel ? { FOLIORAY_HW_ACCEL: hwAccel } : {} });
  try {
    const vault = join(app.home, "vault");
    mkdirSync(vault, { recursive: true });
    const note = benchNote(size.bytes);
    const path = join(vault, "bench.md");
    writeFileSync(path, note);
    await app.session.execute(
      `const [vault, path, view, panel] = arguments;
       localStorage.setItem("fol:vault", JSON.stringify(vault));
       localStorage.setItem("fol:active", JSON.stringify(path));
       localStorage.setItem("fol:view", JSON.stringify(view));
       localStorage.setItem("fol:rightPanel", JSON.stringify(panel));`,
      vault,
      path,
      mode.view,
      mode.rightPanel,
    );
    const opening = Date.now();
    await app.restart();
    const docLength = () =>
      app.session.execute<number>(`const c = document.querySelector(".cm-content"); return c ? c.cmTile.root.view.state.doc.length : -1;`);
    await waitFor("the note in the editor", async () => (await docLength()) === note.length, 120000, 100);
    const openMs = Date.now() - opening;
    // A long note's preview is completed in rounds after it opens; the keys are timed once it is whole.
    const previewMs = mode.pane ? (await untilQuiet(app, mode.pane, 1500)) - opening : NaN;

    // Caret at the end of a paragraph in the middle of the note, in view.
    await app.session.execute(
      `const view = document.querySelector(".cm-content").cmTile.root.view;
       const at = arguments[0];
       view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
       view.focus();`,
      typingOffset(note),
    );
    await sleep(500);
    // Warm up the paths the measured keys take, then let the autosave pass.
    await app.session.typeWithPauses("ciao ", pauseMs);
    await sleep(2000);

    const rows: Row[] = [{ size: size.label, who: "folioray", openMs, ...(await typeAndRead(app, ".cm-content", mode.pane)), previewMs }];

    // The same keys into a bare editor over the same pane.
    if (!(await app.session.execute<boolean>(installFloor, typingOffset(note)))) throw new Error("the floor editor has no focus");
    await sleep(500);
    await app.session.typeWithPauses("ciao ", pauseMs);
    await sleep(1000);
    rows.push({ size: size.label, who: "floor", openMs: NaN, ...(await typeAndRead(app, "#typing-floor .cm-content", null)), previewMs: NaN });
    return rows;
  } finally {
    await app.quit();
  }
}

/** Time (Date.now) at which `pane` was last changed, once it has been still for `quietMs`. */
async function untilQuiet(app: App, pane: string, quietMs: number): Promise<number> {
  await app.session.execute(
    `const pane = document.querySelector(arguments[0]);
     window.__paneChangedAt = Date.now();
     new MutationObserver(() => { window.__paneChangedAt = Date.now(); })
       .observe(pane, { childList: true, subtree: true, characterData: true });`,
    pane,
  );
  let last = 0;
  await waitFor("the preview to be complete", async () => {
    const [changedAt, busy] = await app.session.execute<[number, boolean]>(
      "return [window.__paneChangedAt, !!document.querySelector(arguments[0] + ' [aria-busy=true]')]",
      pane,
    );
    last = changedAt;
    return !busy && Date.now() - last >= quietMs;
  }, 600000, 250);
  return last;
}

function cell(values: number[], p: number | "median"): string {
  if (values.length === 0) return "n/a";
  return fmt(p === "median" ? median(values) : percentile(values, p));
}

async function main(): Promise<void> {
  const mode = modes[modeName];
  if (!mode) throw new Error(`unknown mode ${modeName}; modes: ${Object.keys(modes).join(", ")}`);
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
    const rows: Row[] = [];
    for (const size of sizes) rows.push(...(await measure(mode, size)));
    console.log(
      `typing latency, mode "${modeName}" (${mode.view} view, right panel ${mode.rightPanel}), ${keyCount} keys, ${pauseMs} ms pause, hardware acceleration: ${hwAccel ?? "default"}`,
    );
    if (mode.pane) console.log("  preview: from opening the note until its preview stopped changing (keys are timed after it)");
    console.log("  painted: key event to the character on screen; idle: to the script thread free again");
    console.log("  floor: a bare CodeMirror view (line wrapping only) over the same pane, same text, same keys");
    const header = ["note", "editor", "open", ...(mode.pane ? ["preview"] : []), "keys", "key gap", "painted med", "painted p95", "painted max", "idle med", "idle p95"];
    if (mode.pane) header.push("pane med", "pane p95");
    const table = [header];
    for (const r of rows) {
      const line = [
        r.size,
        r.who,
        Number.isNaN(r.openMs) ? "" : fmt(r.openMs),
        ...(mode.pane ? [Number.isNaN(r.previewMs) ? "" : fmt(r.previewMs)] : []),
        String(r.painted.length),
        fmt(r.keyGapMs),
        cell(r.painted, "median"),
        cell(r.painted, 95),
        cell(r.painted, 100),
        cell(r.idle, "median"),
        cell(r.idle, 95),
      ];
      if (mode.pane) line.push(cell(r.pane, "median"), cell(r.pane, 95));
      table.push(line);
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
