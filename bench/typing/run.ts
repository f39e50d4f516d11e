// bench/typing: keystroke-to-screen latency in the real app, typing into
// notes of 10 KB, 100 KB and 1 MB with real key presses, against two floors
// in the same window: a CodeMirror view with the app's own editor
// extensions (what our editor configuration costs) and a bare one.
//
//   npx vite-node bench/typing/run.ts [mode] [keys] [pauseMs] [sizes in KB, e.g. 10,100,1024]
//
// mode "editor" (default): the editor alone, status bar live, no side panel.
// mode "split": the editor beside the preview with the document map; also
// times the preview: from opening the note until its visible part is shown
// and until it is complete, the pane's first change after each key, and,
// typing at 8 keys a second, how long after a pause it catches up.
// "split-nomap": the same without the map, to tell the two apart.
// "split-sync": the split view, typed into with the editor and the preview
// scrolling together and, in the same window, with that turned off, in
// alternate rounds; prints the ratio of the two against a floor of 1.1×.
// Needs `make build`. Starts its own Xvfb; each size gets a fresh HOME.
// FOLIORAY_HW_ACCEL=never|always|on-demand is passed through to the app.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { fmt, median, percentile } from "../lib/stats";
import { benchNote, typingOffset } from "./note";
import { installBreakdown, installCatchUp, installFloor, installProbe, readBreakdown, readCatchUp, readProbe, removeFloor } from "./probe";

interface Mode {
  view: "editor" | "split" | "preview";
  rightPanel: "map" | "runner" | "none";
  /** Pane whose first change after each key is timed, or null. */
  pane: string | null;
  /** Also times the keys with the scroll sync turned off. */
  syncOff?: boolean;
}

const modes: Record<string, Mode> = {
  editor: { view: "editor", rightPanel: "none", pane: null },
  split: { view: "split", rightPanel: "map", pane: '[data-export-target="true"]' },
  "split-nomap": { view: "split", rightPanel: "none", pane: '[data-export-target="true"]' },
  "split-sync": { view: "split", rightPanel: "map", pane: '[data-export-target="true"]', syncOff: true },
};

// Scroll sync on may cost this much over off, key for key.
const SYNC_FLOOR = 1.1;
const SYNC_ROUNDS = 3;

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

type Who = "folioray" | "folioray (sync off)" | "floor (extensions)" | "floor (bare)";

interface Row {
  size: string;
  who: Who;
  painted: number[];
  idle: number[];
  pane: number[];
  keyGapMs: number;
}

interface Opening {
  size: string;
  openMs: number;
  /** From the restart until the preview's visible part was shown (NaN without a pane). */
  visibleMs: number;
  /** From the restart until the preview pane stopped changing. */
  completeMs: number;
  /** From the click on the map's entry until the preview was still again (a long note is read as far as the heading first). */
  jumpMs: number;
  /** Typing at 8 keys a second: from the last key of a burst until the preview stopped changing. */
  catchUp: number[];
}

type Samples = { keys: number[]; painted: number[]; idle: number[]; pane: number[] };

async function typeAndRead(app: App, content: string, pane: string | null): Promise<Omit<Row, "size" | "who">> {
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

async function measure(mode: Mode, size: (typeof sizes)[number]): Promise<{ rows: Row[]; opening: Opening }> {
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
    let visibleMs = NaN;
    await waitFor("the note in the editor", async () => {
      if (mode.pane && Number.isNaN(visibleMs) && (await previewVisible(app, mode.pane))) visibleMs = Date.now() - opening;
      return (await docLength()) === note.length;
    }, 120000, 50);
    const openMs = Date.now() - opening;
    if (mode.pane && Number.isNaN(visibleMs)) {
      await waitFor("the preview's visible part", () => previewVisible(app, mode.pane!), 120000, 50);
      visibleMs = Date.now() - opening;
    }
    // A long note's preview is completed after it opens; the keys are timed once it is whole.
    const completeMs = mode.pane ? (await untilQuiet(app, mode.pane, 1500)) - opening : NaN;

    let jumpMs = NaN;
    // The preview shows the part being typed in, as a reader following along has it.
    if (mode.rightPanel === "map") {
      const heading = headingBefore(note, typingOffset(note));
      // A long map draws only the entries in view: scroll it down to the entry.
      await waitFor("the map's entry", () =>
        app.session.execute<boolean>(
          `const list = document.querySelector("aside[aria-label='Mappa documento'] .overflow-y-auto");
           if (document.querySelector(arguments[0])) return true;
           list.scrollTop += list.clientHeight / 2;
           return false;`,
          `aside a[href="#${heading}"]`,
        ), 30000, 50);
      const clicked = Date.now();
      await app.session.click(await app.session.find(`aside a[href="#${heading}"]`));
      // Keys are timed once the preview is still again, as after opening.
      jumpMs = (await untilQuiet(app, mode.pane!, 1500)) - clicked;
    }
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

    const rows: Row[] = [];
    if (mode.syncOff) {
      // Alternate rounds in one window, so that both see the same note, caret and machine.
      for (let round = 0; round < SYNC_ROUNDS; round++) {
        for (const on of [true, false]) {
          await setScrollSync(app, on);
          await sleep(1000);
          addRow(rows, { size: size.label, who: on ? "folioray" : "folioray (sync off)", ...(await typeAndRead(app, ".cm-content", mode.pane)) });
        }
      }
      await setScrollSync(app, true);
    } else {
      if (process.env.TYPING_BREAKDOWN) await app.session.execute(installBreakdown, ".cm-content");
      rows.push({ size: size.label, who: "folioray", ...(await typeAndRead(app, ".cm-content", mode.pane)) });
      if (process.env.TYPING_BREAKDOWN) printBreakdown(size.label, await app.session.execute<[string, number, number, number][]>(readBreakdown));
    }
    const catchUp = mode.pane ? await catchUpAfterPauses(app, mode.pane) : [];

    // The same keys into each floor over the same pane.
    for (const [who, kind] of [["floor (extensions)", "extensions"], ["floor (bare)", "bare"]] as const) {
      await sleep(1500);
      if (!(await app.session.execute<boolean>(installFloor, typingOffset(note), kind))) throw new Error(`the ${who} has no focus`);
      await sleep(500);
      await app.session.typeWithPauses("ciao ", pauseMs);
      await sleep(1000);
      rows.push({ size: size.label, who, ...(await typeAndRead(app, "#typing-floor .cm-content", null)) });
      await app.session.execute(removeFloor);
    }
    return { rows, opening: { size: size.label, openMs, visibleMs, completeMs, jumpMs, catchUp } };
  } finally {
    await app.quit();
  }
}

function printBreakdown(size: string, parts: [string, number, number, number][]) {
  console.log(`  ${size}, per key (median / p95 ms, calls):`);
  for (const [label, med, p95, n] of parts.filter(([, , p95]) => p95 > 0)) console.log(`    ${med.toFixed(2).padStart(7)} ${p95.toFixed(2).padStart(7)} ${String(n).padStart(5)}  ${label}`);
}

/** Pools the samples of another round of the same size and subject into its row. */
function addRow(rows: Row[], row: Row) {
  const same = rows.find((r) => r.size === row.size && r.who === row.who);
  if (!same) {
    rows.push(row);
    return;
  }
  same.painted.push(...row.painted);
  same.idle.push(...row.idle);
  same.pane.push(...row.pane);
  same.keyGapMs = (same.keyGapMs + row.keyGapMs) / 2;
}

/** Turns the scroll sync on or off with its button in the header, as a user does; the editor keeps the focus. */
async function setScrollSync(app: App, on: boolean): Promise<void> {
  const turnOn = "header button[title='Attiva scorrimento sincronizzato']";
  const turnOff = "header button[title='Disattiva scorrimento sincronizzato']";
  await app.session.execute("document.querySelector(arguments[0])?.click();", on ? turnOn : turnOff);
  await waitFor(`the scroll sync ${on ? "on" : "off"}`, () =>
    app.session.execute<boolean>(
      `const view = document.querySelector(".cm-content").cmTile.root.view;
       view.focus();
       return view.hasFocus && !!document.querySelector(arguments[0]);`,
      on ? turnOff : turnOn,
    ),
  );
}

/** Id of the last heading before `offset` ("capitolo-12"): the note's headings are "Capitolo N", each once. */
function headingBefore(note: string, offset: number): string {
  const matches = [...note.slice(0, offset).matchAll(/^#+ Capitolo (\d+)$/gm)];
  return `capitolo-${matches[matches.length - 1][1]}`;
}

/** Whether the preview shows its first blocks down to the bottom of its pane, or all of a shorter note. */
function previewVisible(app: App, pane: string): Promise<boolean> {
  return app.session.execute<boolean>(
    `const pane = document.querySelector(arguments[0]);
     const content = pane && pane.querySelector(".prose-md");
     if (!content || content.children.length === 0) return false;
     const last = content.lastElementChild.getBoundingClientRect();
     return last.bottom >= pane.getBoundingClientRect().bottom || !content.hasAttribute("aria-busy");`,
    pane,
  );
}

/** Typing bursts at 8 keys a second, each followed by a pause; the preview's catch-up time after each. */
async function catchUpAfterPauses(app: App, pane: string): Promise<number[]> {
  await app.session.execute(installCatchUp, pane);
  const results: number[] = [];
  for (let burst = 0; burst < 8; burst++) {
    await app.session.typeWithPauses(typedText(8), 125);
    await sleep(2000);
    const { lastKey, lastChange } = await app.session.execute<{ lastKey: number; lastChange: number }>(readCatchUp);
    results.push(Math.max(0, lastChange - lastKey));
  }
  return results;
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

function ratio(values: number[], floor: number[], p: number | "median"): string {
  if (values.length === 0 || floor.length === 0) return "";
  const pick = (v: number[]) => (p === "median" ? median(v) : percentile(v, p));
  return `${(pick(values) / pick(floor)).toFixed(2)}×`;
}

function printTable(header: string[], body: string[][]) {
  const table = [header, ...body];
  const widths = header.map((_, i) => Math.max(...table.map((row) => (row[i] ?? "").length)));
  for (const row of table) console.log("  " + row.map((c, i) => (c ?? "").padStart(widths[i])).join("  "));
}

async function main(): Promise<void> {
  const mode = modes[modeName];
  if (!mode) throw new Error(`unknown mode ${modeName}; modes: ${Object.keys(modes).join(", ")}`);
  for (const [tool, libs] of [["close_window", "x11"], ["grab_window", "x11 gdk-pixbuf-2.0"]]) {
    if (existsSync(join(repoRoot, "build", tool))) continue;
    execFileSync("sh", ["-c", `cc -O2 -o build/${tool} e2e/tools/${tool}.c $(pkg-config --cflags --libs ${libs})`], {
      cwd: repoRoot,
      stdio: "inherit",
    });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  try {
    const rows: Row[] = [];
    const openings: Opening[] = [];
    for (const size of sizes) {
      const measured = await measure(mode, size);
      rows.push(...measured.rows);
      openings.push(measured.opening);
    }
    console.log(
      `typing latency, mode "${modeName}" (${mode.view} view, right panel ${mode.rightPanel}), ${keyCount} keys, ${pauseMs} ms pause, hardware acceleration: ${hwAccel ?? "default"}`,
    );
    console.log("  painted: key event to the character on screen; idle: to the script thread free again; pane: to the preview's first change");
    console.log("  ×ext: folioray over the floor with the app's editor extensions; ×bare: over a bare CodeMirror view (same window, text, keys)");
    const header = ["note", "editor", "keys", "key gap", "painted med", "painted p95", "painted max", "×ext med", "×ext p95", "×bare med", "idle med", "idle p95"];
    if (mode.pane) header.push("pane med", "pane p95");
    const body = rows.map((r) => {
      const ext = rows.find((f) => f.size === r.size && f.who === "floor (extensions)")!;
      const bare = rows.find((f) => f.size === r.size && f.who === "floor (bare)")!;
      const line = [
        r.size,
        r.who,
        String(r.painted.length),
        fmt(r.keyGapMs),
        cell(r.painted, "median"),
        cell(r.painted, 95),
        cell(r.painted, 100),
        r.who === "folioray" ? ratio(r.painted, ext.painted, "median") : "",
        r.who === "folioray" ? ratio(r.painted, ext.painted, 95) : "",
        r.who === "folioray" ? ratio(r.painted, bare.painted, "median") : "",
        cell(r.idle, "median"),
        cell(r.idle, 95),
      ];
      if (mode.pane) line.push(r.who === "folioray" ? cell(r.pane, "median") : "", r.who === "folioray" ? cell(r.pane, 95) : "");
      return line;
    });
    printTable(header, body);
    if (mode.syncOff) {
      console.log(`  scroll sync: painted with the editor and the preview following each other over the same keys with it off, ${SYNC_ROUNDS} alternate rounds each; floor ${SYNC_FLOOR.toFixed(2)}×`);
      for (const size of sizes) {
        const on = rows.find((r) => r.size === size.label && r.who === "folioray")!;
        const off = rows.find((r) => r.size === size.label && r.who === "folioray (sync off)")!;
        const med = median(on.painted) / median(off.painted);
        const p95 = percentile(on.painted, 95) / percentile(off.painted, 95);
        // The page's clock counts whole milliseconds: at a few milliseconds a key,
        // one tick moves a median by 15 %, so the mean over every key is judged too.
        const mean = (v: number[]) => v.reduce((a, b) => a + b, 0) / v.length;
        const avg = mean(on.painted) / mean(off.painted);
        console.log(
          `  ${size.label}: painted mean on ${mean(on.painted).toFixed(2)} / off ${mean(off.painted).toFixed(2)} ms = ${avg.toFixed(2)}× ${avg <= SYNC_FLOOR ? "within" : "OVER"} the floor; ` +
            `med ${fmt(median(on.painted))} / ${fmt(median(off.painted))} = ${med.toFixed(2)}× ${med <= SYNC_FLOOR ? "within" : "OVER"}; ` +
            `p95 ${fmt(percentile(on.painted, 95))} / ${fmt(percentile(off.painted, 95))} = ${p95.toFixed(2)}×`,
        );
      }
    }
    console.log("  opening: restart to the note in the editor" + (mode.pane ? "; preview visible part shown; preview complete; map jump: click on the entry of the heading being typed under until the preview is still; catch-up after a pause when typing at 8 keys/s" : ""));
    const openHeader = ["note", "open", ...(mode.pane ? ["visible", "complete", "map jump", "catch-up med", "catch-up max"] : [])];
    printTable(
      openHeader,
      openings.map((o) => [
        o.size,
        fmt(o.openMs),
        ...(mode.pane ? [fmt(o.visibleMs), fmt(o.completeMs), fmt(o.jumpMs), cell(o.catchUp, "median"), cell(o.catchUp, 100)] : []),
      ]),
    );
  } finally {
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
