// bench/vault: a vault of 10 000 notes in 500 folders, 50 MB in all, in the
// real app: from start to the tree on screen, the host's one-call listing
// beside the old walk of one call per folder, quick open's first result
// after a key, the search for a word in 1 % of the notes (first result, all
// results), typing in the editor with and without a search running, and
// the links between notes: the host's reading of every note's link lines
// through the bridge, and the link index (built from the 10 000 notes, one
// lookup per link, the notes linking to one note) beside a plain map of the
// same names as its floor.
//
//   npx vite-node bench/vault/run.ts [--quick-open] [notes] [folders] [MB]
//
// --quick-open measures quick open alone (one start with the vault, then
// three rounds of typing a name), for work on the picker's list.
// Needs `make build`. Starts its own Xvfb and a fresh HOME.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { Keys } from "../../e2e/harness/webdriver";
import { fmt, median, percentile } from "../lib/stats";
import { benchNote, typingOffset } from "../typing/note";
import { installProbe, readProbe } from "../typing/probe";
import { LinkIndex } from "../../ui/common/linkIndex";
import { BacklinkIndex } from "../../ui/shell/backlinks";

const quickOpenOnly = process.argv.includes("--quick-open");
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const noteCount = Number(args[0] ?? 10000);
const folderCount = Number(args[1] ?? 500);
const totalMb = Number(args[2] ?? 50);
const WORD = "ornitorinco";

/** Writes the vault: folders two levels deep, notes spread evenly, the word in every hundredth note. */
function generate(root: string): { bytes: number; withWord: number; typingNote: string } {
  const perNote = Math.floor((totalMb * 1024 * 1024) / noteCount);
  const body = benchNote(perNote);
  const top = Math.max(1, Math.round(Math.sqrt(folderCount)));
  const folders: string[] = [];
  for (let i = 0; folders.length < folderCount; i++) {
    const parent = `sezione-${String(i % top).padStart(2, "0")}`;
    folders.push(i < top ? parent : `${parent}/cartella-${String(i).padStart(3, "0")}`);
  }
  let bytes = 0;
  let withWord = 0;
  for (const f of folders) mkdirSync(join(root, f), { recursive: true });
  for (let n = 0; n < noteCount; n++) {
    const word = n % 100 === 7;
    // Three links each: by name, with a label, and through its folder.
    const other = (k: number) => `nota-${k % noteCount}`;
    const links = `Vedi [[${other(n + 1)}]], [[${other(n * 7 + 3)}|un'altra]] e [[${folders[(n + 2) % folders.length].split("/").pop()}/${other(n + 2)}]].\n\n`;
    const text = `# Nota ${n}\n\n${word ? `Qui vive un ${WORD} curioso.\n\n` : ""}${links}${body}`;
    writeFileSync(join(root, folders[n % folders.length], `nota-${n}.md`), text);
    bytes += Buffer.byteLength(text);
    withWord += word ? 1 : 0;
  }
  const typingNote = join(root, "scrivi.md");
  writeFileSync(typingNote, benchNote(10 * 1024));
  return { bytes, withWord, typingNote };
}

// In the page: the time from each key press to the next paint after the
// list below `selector` changed.
const installListProbe = `
  const [selector] = arguments;
  const st = { keys: [], shown: [] };
  window.__listProbe = st;
  let waiting = null;
  window.addEventListener("keydown", (e) => { if (e.key.length === 1) { waiting = e.timeStamp; st.keys.push(e.timeStamp); } }, true);
  new MutationObserver(() => {
    if (waiting === null) return;
    const t = waiting; waiting = null;
    requestAnimationFrame(() => setTimeout(() => st.shown.push(performance.now() - t), 0));
  }).observe(document.querySelector(selector), { childList: true, subtree: true, characterData: true });
  return true;`;

// In the page: one search through the bridge, timing the first note and the end.
const hostSearch = `
  const [root, query] = arguments;
  const api = window.__FOLIORAY_API__;
  const id = "bench-" + Math.random().toString(36).slice(2);
  let first = null, notes = 0;
  const t0 = performance.now();
  const done = new Promise(async (resolve) => {
    const stop = await api.listen("vault_search:" + id, (e) => {
      if (e.payload.kind === "note") { notes++; if (first === null) first = performance.now() - t0; }
      else { stop(); resolve(e.payload); }
    });
    await api.invoke("vault_search", { searchId: id, root, query, matchCase: false, regex: false, openNotes: [] });
  });
  const end = await done;
  return { first, all: performance.now() - t0, notes, end };`;

// In the page: the host reads every note's link lines, as the backlinks do.
const hostLinkScan = `
  const [root] = arguments;
  const api = window.__FOLIORAY_API__;
  const id = "bench-" + Math.random().toString(36).slice(2);
  const t0 = performance.now();
  const notes = [];
  const done = new Promise(async (resolve) => {
    const stop = await api.listen("vault_links:" + id, (e) => {
      if (e.payload.kind === "notes") notes.push(...e.payload.notes);
      else { stop(); resolve(e.payload); }
    });
    await api.invoke("vault_links", { searchId: id, root, openNotes: [] });
  });
  const end = await done;
  return { ms: performance.now() - t0, read: end.notes, notes };`;

/** The link index over what the scan sent: build, resolve every link, list one note's backlinks; a plain Map as the floor. */
function linkIndexFigures(vault: string, paths: string[], scanned: { path: string; lines: { line: number; text: string }[] }[]) {
  const build: number[] = [];
  const resolveAll: number[] = [];
  const backlinksBuild: number[] = [];
  const backlinksQuery: number[] = [];
  const floorBuild: number[] = [];
  const floorLookup: number[] = [];
  const targets = scanned.flatMap((n) => [...n.lines[0].text.matchAll(/\[\[([^|\]]+)/g)].map((m) => [m[1], n.path] as const));
  let resolved = 0;
  let listed = 0;
  for (let round = 0; round < 7; round++) {
    let t0 = performance.now();
    const index = new LinkIndex(paths, vault);
    build.push(performance.now() - t0);
    t0 = performance.now();
    resolved = 0;
    for (const [target, from] of targets) if (index.resolve(target, from) !== null) resolved++;
    resolveAll.push(performance.now() - t0);
    t0 = performance.now();
    const links = new BacklinkIndex();
    for (const n of scanned) links.setLines(n.path, n.lines);
    listed = links.backlinksTo(paths[4521], index).length;
    backlinksBuild.push(performance.now() - t0);
    t0 = performance.now();
    for (let i = 0; i < 100; i++) links.backlinksTo(paths[i * 97], index);
    backlinksQuery.push((performance.now() - t0) / 100);
    t0 = performance.now();
    const plain = new Map<string, string>();
    for (const p of paths) plain.set(p.slice(p.lastIndexOf("/") + 1, -3).toLowerCase(), p);
    floorBuild.push(performance.now() - t0);
    t0 = performance.now();
    let hits = 0;
    for (const [target] of targets) if (plain.has(target.slice(target.lastIndexOf("/") + 1).toLowerCase())) hits++;
    floorLookup.push(performance.now() - t0);
    void hits;
  }
  return { build, resolveAll, backlinksBuild, backlinksQuery, floorBuild, floorLookup, links: targets.length, resolved, listed };
}

// In the page: the walk of one host call per folder, as the tree was listed before.
const perFolderWalk = `
  const [root] = arguments;
  const api = window.__FOLIORAY_API__;
  const t0 = performance.now();
  let calls = 0;
  const walk = async (path) => {
    calls++;
    for (const e of await api.invoke("fs_read_dir", { path })) if (e.isDirectory && !e.name.startsWith(".")) await walk(path + "/" + e.name);
  };
  await walk(root);
  return { ms: performance.now() - t0, calls };`;

// In the page: searches one after another until stopped, as a user refining a query keeps one running.
const searchLoop = `
  const [root, query] = arguments;
  const api = window.__FOLIORAY_API__;
  window.__searchLoop = { running: true, rounds: 0 };
  (async () => {
    while (window.__searchLoop.running) {
      const id = "loop-" + window.__searchLoop.rounds;
      await new Promise(async (resolve) => {
        const stop = await api.listen("vault_search:" + id, (e) => { if (e.payload.kind !== "note") { stop(); resolve(); } });
        await api.invoke("vault_search", { searchId: id, root, query, matchCase: false, regex: false, openNotes: [] });
      });
      window.__searchLoop.rounds++;
    }
  })();
  return true;`;

function typed(n: number): string {
  const base = " la ricerca continua mentre scrivo nel vault";
  let s = "";
  while (s.length < n) s += base;
  return s.slice(0, n);
}

async function typingRound(app: App, keys: number): Promise<{ painted: number[]; idle: number[] }> {
  const text = typed(keys);
  await app.session.execute(installProbe, text, null, ".cm-content");
  await app.session.typeWithPauses(text, 40);
  const s = await waitFor("every key measured", async () => {
    const r = await app.session.execute<{ painted: number[]; idle: number[] }>(readProbe);
    return r.idle.length >= keys && r;
  }, 30000, 100);
  return s;
}

function line(label: string, values: number[]) {
  console.log(`  ${label.padEnd(44)} median ${fmt(median(values)).padStart(7)}  p95 ${fmt(percentile(values, 95)).padStart(7)}  (${values.length} samples)`);
}

async function main(): Promise<void> {
  for (const [tool, libs] of [["close_window", "x11"], ["grab_window", "x11 gdk-pixbuf-2.0"]]) {
    if (existsSync(join(repoRoot, "build", tool))) continue;
    execFileSync("sh", ["-c", `cc -O2 -o build/${tool} e2e/tools/${tool}.c $(pkg-config --cflags --libs ${libs})`], { cwd: repoRoot, stdio: "inherit" });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  const app = await App.launch();
  try {
    const vault = join(app.home, "vault");
    const made = generate(vault);
    console.log(`vault: ${noteCount} notes in ${folderCount} folders, ${(made.bytes / 1048576).toFixed(1)} MB; "${WORD}" in ${made.withWord} notes`);
    // Warm the disk cache as a second start of the day would find it.
    execFileSync("sh", ["-c", `cat $(find "${vault}" -name '*.md') > /dev/null`]);

    const reloads: number[] = [];
    const pageLoads: number[] = [];
    for (let round = 0; round < (quickOpenOnly ? 1 : 3); round++) {
      await app.session.execute(`localStorage.setItem("fol:vault", JSON.stringify(arguments[0])); localStorage.setItem("fol:active", "null"); localStorage.setItem("fol:rightPanel", '"none"');`, vault);
      const t0 = Date.now();
      await app.restart();
      // The page's clock starts with its load: the time from there leaves out the process start.
      const pageAt = await waitFor(
        "the tree",
        () => app.session.execute<number | false>(`return document.querySelectorAll("aside li > button[data-path]").length > 0 && performance.now()`),
        60000,
        20,
      );
      reloads.push(Date.now() - t0);
      pageLoads.push(pageAt);
    }
    if (quickOpenOnly) {
      const shown: number[] = [];
      let firstRow = "";
      for (let round = 0; round < 3; round++) {
        const r = await quickOpenRound(app);
        shown.push(...r.shown);
        firstRow = r.firstRow;
      }
      console.log("");
      console.log("vault benchmark, quick open alone (ms)");
      line("quick open: key → list shown", shown);
      console.log(`  quick open "nota-4521" first row: ${firstRow}`);
      return;
    }
    const refresh: number[] = [];
    for (let round = 0; round < 5; round++) {
      refresh.push(await app.session.evaluate<number>(`const t0 = performance.now(); await window.__FOLIORAY_API__.invoke("vault_list", { path: arguments[0] }); return performance.now() - t0;`, vault));
    }
    const walk = await app.session.evaluate<{ ms: number; calls: number }>(perFolderWalk, vault);
    const rowsDrawn = await app.session.execute<number>(`return document.querySelectorAll("aside li > button[data-path]").length`);

    const quick = await quickOpenRound(app);

    // Links: the host's reading through the bridge, then the index over what it sent.
    const scans: { ms: number; read: number; notes: { path: string; lines: { line: number; text: string }[] }[] }[] = [];
    for (let round = 0; round < 3; round++) scans.push(await app.session.evaluate(hostLinkScan, vault));
    const notePaths = scans[0].notes.map((n) => n.path).sort();
    const linkFigures = linkIndexFigures(vault, notePaths, scans[0].notes);

    // Search: through the bridge alone, then through the panel from the last key.
    const host: { first: number; all: number; notes: number }[] = [];
    for (let round = 0; round < 5; round++) host.push(await app.session.evaluate(hostSearch, vault, WORD));
    const panel: { first: number; all: number }[] = [];
    await app.session.keys(["F"], [Keys.Control, Keys.Shift]);
    for (let round = 0; round < 3; round++) {
      const field = await app.session.find('input[aria-label="Testo da cercare"]');
      await app.session.execute(`const i = document.querySelector('input[aria-label="Testo da cercare"]'); i.focus(); i.select();`);
      await app.session.keys([Keys.Backspace]);
      await sleep(300);
      await app.session.execute(`
        window.__panelProbe = { key: null, first: null, all: null };
        window.addEventListener("keydown", (e) => { if (window.__panelProbe.key === null && e.key === "o") window.__panelProbe.key = performance.now(); }, { capture: true, once: false });
        const list = document.querySelector('[aria-label="Cerca nel vault"]');
        new MutationObserver(() => {
          const p = window.__panelProbe;
          if (p.key === null) return;
          if (p.first === null && list.querySelector("[data-result-path]")) p.first = performance.now() - p.key;
          if (p.all === null && list.querySelector('[data-search-status="done"]')) p.all = performance.now() - p.key;
        }).observe(list, { childList: true, subtree: true, attributes: true });`);
      // The query is pasted whole: the clock starts at its last key.
      await app.session.execute(`const i = arguments[0]; const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(i, arguments[1]); i.dispatchEvent(new Event("input", { bubbles: true }));`, field, WORD.slice(0, -1));
      await app.session.keys(["o"]);
      const r = await waitFor("the search to end", async () => {
        const p = await app.session.execute<{ first: number | null; all: number | null }>("return window.__panelProbe");
        return p.all !== null && p;
      }, 30000, 20);
      panel.push({ first: r.first ?? NaN, all: r.all! });
    }
    await settledShot(app, "bench-vault-search");
    await app.session.click(await app.session.find('button[title="Chiudi ricerca"]'));

    // Typing into a 10 KB note, alone and with searches running back to back.
    // Opened through quick open: its row is far down the windowed tree.
    await app.session.keys(["p"], [Keys.Control]);
    await waitFor("quick open", () => app.session.execute<boolean>(`return !!document.querySelector('[aria-label="Apri nota"] input')`));
    await sleep(300);
    await app.session.type("scrivi");
    await waitFor("the note listed", () => app.session.execute<boolean>(`const r = document.querySelector('[data-note-idx="0"]'); return !!r && r.getAttribute("data-note-path") === arguments[0];`, made.typingNote));
    await app.session.keys([Keys.Enter]);
    await waitFor("the note", () => app.session.execute<boolean>(`return document.querySelector(".cm-content").textContent.length > 1000`));
    await app.session.execute(`const view = document.querySelector(".cm-content").cmTile.root.view; view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true }); view.focus();`, typingOffset(benchNote(10 * 1024)));
    await app.session.typeWithPauses("ciao ", 40);
    await sleep(1500);
    const alone = await typingRound(app, 80);
    await sleep(1500);
    await app.session.execute(searchLoop, vault, WORD);
    await sleep(300);
    const during = await typingRound(app, 80);
    const rounds = await app.session.execute<number>("window.__searchLoop.running = false; return window.__searchLoop.rounds;");

    console.log("");
    console.log("vault benchmark (ms)");
    line("start with the vault → tree shown", reloads);
    line("  of which page load → tree shown", pageLoads);
    line("refresh: vault_list, one host call", refresh);
    console.log(`  ${"before: one fs_read_dir per folder".padEnd(44)} ${fmt(walk.ms).padStart(14)}  (${walk.calls} calls)`);
    console.log(`  tree rows drawn: ${rowsDrawn} (windowed)`);
    line("quick open: key → list shown", quick.shown);
    console.log(`  quick open "nota-4521" first row: ${quick.firstRow}`);
    line("search, bridge: first result", host.map((h) => h.first));
    line("search, bridge: all results", host.map((h) => h.all));
    console.log(`  search results: ${host[0].notes} notes`);
    line("search, panel: last key → first result", panel.map((p) => p.first));
    line("search, panel: last key → all results", panel.map((p) => p.all));
    line("typing alone: key → painted", alone.painted);
    line("typing alone: key → idle", alone.idle);
    line("typing during searches: key → painted", during.painted);
    line("typing during searches: key → idle", during.idle);
    console.log(`  searches completed while typing: ${rounds}`);
    console.log("");
    console.log("link index benchmark (ms; the index in node, the scan in the app)");
    line("vault_links: every note's link lines", scans.map((s) => s.ms));
    console.log(`  notes read: ${scans[0].read}, with links: ${scans[0].notes.length}, links: ${linkFigures.links}`);
    line("index build (10 000 notes)", linkFigures.build);
    line("  floor: a Map of the same names", linkFigures.floorBuild);
    line(`resolve every link (${linkFigures.resolved} reach a note)`, linkFigures.resolveAll);
    line("  floor: one Map lookup per link", linkFigures.floorLookup);
    line("backlinks: read the lines, list one note", linkFigures.backlinksBuild);
    console.log(`  notes linking to the listed note: ${linkFigures.listed}`);
    line("backlinks of one note, index built", linkFigures.backlinksQuery);
  } finally {
    await app.quit();
    await xvfb.process.stop();
  }
}

/** Quick open: each key of a name typed at a calm pace, timed from the key to the list painted. */
async function quickOpenRound(app: App): Promise<{ shown: number[]; firstRow: string }> {
  await app.session.keys(["p"], [Keys.Control]);
  await waitFor("quick open", () => app.session.execute<boolean>(`return !!document.querySelector('[aria-label="Apri nota"] input')`));
  await sleep(300);
  await app.session.execute(installListProbe, '[aria-label="Apri nota"] .overflow-y-auto');
  await app.session.typeWithPauses("nota-4521", 150);
  await sleep(500);
  const { shown } = await app.session.execute<{ shown: number[] }>("return window.__listProbe");
  const firstRow = await app.session.execute<string>(`return document.querySelector('[data-note-idx="0"]').textContent`);
  await app.session.keys([Keys.Escape]);
  await waitFor("quick open closed", () => app.session.execute<boolean>(`return !document.querySelector('[aria-label="Apri nota"]')`));
  return { shown, firstRow };
}

async function settledShot(app: App, name: string) {
  await app.session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await app.screenshot(name);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
