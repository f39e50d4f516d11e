// bench/runner: the runner panel of the real app while long answers stream
// in, typing while they do, and the settings dialog while the user types in it.
//
//   npx vite-node bench/runner/run.ts [rounds] [delayMs]
//
// Needs `make build`. Starts its own Xvfb, a fresh HOME and keyring, and a
// loopback provider; prints each figure beside its floor and PASS or FAIL.
// rounds (default 3) repeats every measurement; delayMs (default 5) is the
// provider's pause between events. FOLIORAY_HW_ACCEL=never|always|on-demand
// is passed through.
//
// One stream: a 100 KB Markdown answer (headings, lists, code) in 2,000
// deltas, run with Ctrl+R into the runner's "Esecuzione" view. The page
// records every animation frame from the first delta until the whole answer
// is on screen: frame-to-frame intervals, and the time from the last delta's
// arrival to the first frame that shows the answer's end.
//
// Settings dialog: key press to next frame while typing into the system
// prompt, with the dialog's backdrop as shipped (dimmed) and with a 4 px
// backdrop blur added.
//
// Comparison: the app reopens on a vault with one note and the runner
// panel; on "Confronta modelli", three slots stream the same 100 KB answer at
// once, 2,000 deltas each, into their columns. Per round:
//  - the frames from the first delta until all three answers are whole on
//    screen (floor: p95 ≤ 33 ms, next to the one-stream figure);
//  - typing at the end of the note's line with nothing streaming (the three
//    finished answers on screen), then the same keys while three stream: key
//    press to the next frame that shows it, bench/typing's probe (floor:
//    median while streaming ≤ 1.2 × median idle). Only keys pressed before
//    any stream ended count.

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { App, repoRoot } from "../../e2e/harness/app";
import { hostCall } from "../../e2e/harness/bridge";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { MockProvider } from "../../e2e/harness/provider";
import { buildVault, reopenWith } from "../../e2e/harness/notes";
import { settingsDialog } from "../../e2e/harness/runner";
import { waitForSnapshot } from "../../e2e/harness/snapshot";
import { Keys } from "../../e2e/harness/webdriver";
import { fmt, median, percentile } from "../lib/stats";
import { installProbe, readProbe } from "../typing/probe";

const rounds = Number(process.argv[2] ?? 3);
const delayMs = Number(process.argv[3] ?? 5);
const DELTAS = 2000;
const SENTINEL = "Fine della risposta di prova zq7.";
const COMPARE_SLOTS = 3;
const NOTE_LINE = "Scrivi una guida lunga.";
// Letters and spaces only: brackets and quotes would get closing partners.
const TYPED = " la risposta del modello arriva presto e viene salvata nel vault la guida".slice(0, 70);
const KEY_PAUSE_MS = 50;
const FRAME_P95_FLOOR_MS = 33;
const TYPING_RATIO_FLOOR = 1.2;
const SINGLE_BODY = '[data-testid="runner-body"]';
const COLUMN_BODY = 'aside[aria-label="Runner"] section[data-run-status] [data-testid="run-column-body"]';

/** A long answer of the usual shapes: sections with prose, lists, code and a table now and then. */
function longAnswer(targetBytes: number): string {
  const parts: string[] = ["# Guida completa\n\nQuesta risposta è lunga di proposito.\n\n"];
  let size = Buffer.byteLength(parts[0]);
  for (let n = 1; size < targetBytes; n++) {
    let section =
      `## Sezione ${n}: gestione degli errori\n\n` +
      `Un paragrafo con **grassetto**, *corsivo*, \`codice in linea\` e un [collegamento](https://example.com/${n}). ` +
      `Le funzioni devono restituire un risultato oppure un messaggio chiaro; mai un errore silenzioso.\n\n` +
      `- Primo punto della sezione ${n}\n- Secondo punto, con un dettaglio in più\n  - un sotto-punto\n- Terzo punto\n\n` +
      `1. Leggi il file\n2. Controlla il contenuto\n3. Scrivi il risultato\n\n` +
      "```ts\n" +
      `export function passo${n}(input: string): string {\n` +
      `  const righe = input.split("\\n");\n` +
      `  return righe.filter((r) => r.trim() !== "").join("\\n");\n` +
      "}\n```\n\n";
    if (n % 4 === 0) section += `| Colonna | Valore |\n| --- | --- |\n| a${n} | ${n * 3} |\n| b${n} | ${n * 7} |\n\n`;
    parts.push(section);
    size += Buffer.byteLength(section);
  }
  parts.push(SENTINEL + "\n");
  return parts.join("");
}

function split(text: string, count: number): string[] {
  const chars = Array.from(text);
  const size = Math.ceil(chars.length / count);
  const out: string[] = [];
  for (let i = 0; i < chars.length; i += size) out.push(chars.slice(i, i + size).join(""));
  return out;
}

/**
 * A tap on the page's bridge: each run_prompt call the page makes is noted
 * (window.__benchTap.runs, in order) with its deltas counted as they arrive.
 * A run reports on a channel of its own, which the page registers just
 * before the call; the tap finds the page's table of channels the first
 * time one is registered and wraps each run's entry in it.
 */
const installTap = `
  if (window.__benchTap) return;
  const handler = window.webkit.messageHandlers.folioray;
  // Held here: a handler's script object nobody holds is collected, and the
  // page's next look-up gets a fresh one without the tap.
  const tap = (window.__benchTap = { runs: [], sinks: null, handler });
  const post = handler.postMessage.bind(handler);
  const mapSet = Map.prototype.set;
  let lastSet = null;
  Map.prototype.set = function (k, v) {
    if (typeof k === "number" && typeof v === "function") lastSet = [this, k];
    return mapSet.call(this, k, v);
  };
  handler.postMessage = (message) => {
    if (typeof message === "string" && message.startsWith('{"cmd":"run_prompt"')) {
      const { args } = JSON.parse(message);
      const channel = args.onEvent && args.onEvent.__channel__;
      if (!tap.sinks && lastSet && lastSet[1] === channel) {
        tap.sinks = lastSet[0];
        Map.prototype.set = mapSet;
      }
      const sink = tap.sinks && tap.sinks.get(channel);
      const run = { id: args.executionId, deltas: 0, lastAt: null, doneAt: null, tapped: !!sink };
      tap.runs.push(run);
      if (sink) mapSet.call(tap.sinks, channel, (index, m) => {
        if (m && m.kind === "delta") { run.deltas++; run.lastAt = performance.now(); }
        else if (m && m.kind === "done") run.doneAt = performance.now();
        sink(index, m);
      });
    }
    return post(message);
  };
`;

async function tapRuns(app: App): Promise<{ id: string; tapped: boolean }[]> {
  const runs = await app.session.execute<{ id: string; tapped: boolean }[] | null>(`
    const tap = window.__benchTap;
    if (window.webkit.messageHandlers.folioray !== tap.handler) return null;
    return tap.runs.map((r) => ({ id: r.id, tapped: r.tapped }));`);
  if (!runs) throw new Error("the page's bridge handler was replaced; the tap no longer sees its calls");
  return runs;
}

/** Waits for `count` runs after the first `known` and checks their deltas are counted. */
async function newRuns(app: App, known: number, count: number): Promise<string[]> {
  const runs = await waitFor(`${count} new runs`, async () => {
    const all = await tapRuns(app);
    return all.length >= known + count ? all.slice(known, known + count) : null;
  });
  if (!runs.every((r) => r.tapped)) throw new Error("the bench could not follow a run's channel");
  return runs.map((r) => r.id);
}

/**
 * Frame recorder in the page: runs from `arm()` until every body matching
 * the selector shows the sentinel after the last delta of every run has
 * arrived, and a second more.
 */
const installRecorder = `
  const [ids, expectedDeltas, sentinel, bodySelector] = arguments;
  const runs = ids.map((id) => window.__benchTap.runs.find((r) => r.id === id));
  const b = (window.__bench = { frames: [], lastDeltaAt: null, renderedAt: null, firstEndAt: null });
  const tick = (t) => {
    b.frames.push(t);
    if (b.lastDeltaAt === null && runs.every((r) => r.deltas >= expectedDeltas)) {
      const ends = runs.map((r) => r.lastAt);
      b.lastDeltaAt = Math.max(...ends);
      b.firstEndAt = Math.min(...ends);
    }
    if (b.lastDeltaAt !== null && b.renderedAt === null) {
      const bodies = [...document.querySelectorAll(bodySelector)];
      if (bodies.length === runs.length && bodies.every((el) => el.textContent.includes(sentinel))) b.renderedAt = performance.now();
    }
    // A second of frames after the answers are on screen, to catch the final render.
    if (b.renderedAt !== null && t - b.renderedAt > 1000) return;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

interface StreamRound {
  intervals: number[];
  lastDeltaToRendered: number;
  streamMs: number;
  /** When the first of the runs had all its deltas (page clock). */
  firstEndAt: number;
}

function streamPlan(answer: string, hold: Promise<void>) {
  const pieces = split(answer, DELTAS);
  return { pieces, plan: { kind: "stream" as const, text: answer, pieces, delayMs, hold, holdAfter: 1, inputTokens: 1500, outputTokens: 30000 } };
}

function gate(): { hold: Promise<void>; open: () => void } {
  let open!: () => void;
  const hold = new Promise<void>((r) => (open = r));
  return { hold, open };
}

async function untilRendered(app: App): Promise<StreamRound> {
  const result = await waitFor(
    "the whole answer on screen",
    () =>
      app.session.execute<{ frames: number[]; lastDeltaAt: number; renderedAt: number; firstEndAt: number } | null>(`
        const b = window.__bench;
        if (b.renderedAt === null || performance.now() - b.renderedAt < 1100) return null;
        return { frames: b.frames, lastDeltaAt: b.lastDeltaAt, renderedAt: b.renderedAt, firstEndAt: b.firstEndAt };
      `),
    600_000,
    250,
  );
  const frames = result.frames.filter((t) => t <= result.renderedAt + 1000);
  const intervals = frames.slice(1).map((t, i) => t - frames[i]);
  return {
    intervals,
    lastDeltaToRendered: result.renderedAt - result.lastDeltaAt,
    streamMs: result.lastDeltaAt - frames[0],
    firstEndAt: result.firstEndAt,
  };
}

async function streamRound(app: App, provider: MockProvider, answer: string): Promise<StreamRound> {
  const { hold, open } = gate();
  const { pieces, plan } = streamPlan(answer, hold);
  provider.plan(plan);
  const known = (await tapRuns(app)).length;
  await app.session.keys(["r"], [Keys.Control]);
  const ids = await newRuns(app, known, 1);
  // The server holds the stream after its first delta until the recorder runs.
  await app.session.execute(installRecorder, ids, pieces.length, SENTINEL, SINGLE_BODY);
  open();
  return untilRendered(app);
}

/** Puts the note's line back as it was, the caret at its end and the focus in the editor. */
async function resetNoteLine(app: App): Promise<void> {
  await app.session.execute(
    `const view = document.querySelector(".cm-content").cmTile.root.view;
     const line = view.state.doc.line(1);
     view.dispatch({ changes: { from: line.from, to: line.to, insert: arguments[0] }, selection: { anchor: arguments[0].length } });
     view.focus();`,
    NOTE_LINE,
  );
}

async function focusLineEnd(app: App): Promise<void> {
  await app.session.execute(
    `const view = document.querySelector(".cm-content").cmTile.root.view;
     view.dispatch({ selection: { anchor: view.state.doc.line(1).to } });
     view.focus();`,
  );
}

type Probe = { keys: number[]; painted: number[] };

/** Types TYPED at the end of the note's line; each key's press time and painted latency, in key order. */
async function typeProbed(app: App): Promise<Probe> {
  await focusLineEnd(app);
  if (!(await app.session.execute<boolean>(installProbe, TYPED, null, ".cm-content"))) throw new Error("no editor view");
  await app.session.typeWithPauses(TYPED, KEY_PAUSE_MS);
  const read = () => app.session.execute<Probe>(readProbe);
  const probe = await waitFor("every key to be painted", async () => {
    const p = await read();
    return p.painted.length >= TYPED.length && p;
  }, 30000, 100).catch(read);
  if (probe.painted.length !== probe.keys.length) console.log(`  (warning: ${probe.keys.length} keys, ${probe.painted.length} painted)`);
  return probe;
}

/**
 * While the answers stream, the recorder asks for every frame; the idle keys
 * are timed with the same loop running, so that only the streams differ.
 */
const frameLoop = `
  const loop = (window.__benchLoop = { on: true, frames: [] });
  const tick = (t) => { loop.frames.push(t); if (loop.on) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
`;

async function idleTypingRound(app: App): Promise<{ painted: number[]; intervals: number[] }> {
  await resetNoteLine(app);
  // The autosave and the token count of the reset pass first.
  await sleep(2000);
  await app.session.execute(frameLoop);
  const { painted } = await typeProbed(app);
  const frames = await app.session.execute<number[]>("window.__benchLoop.on = false; return window.__benchLoop.frames");
  return { painted, intervals: frames.slice(1).map((t, i) => t - frames[i]) };
}

interface CompareRound extends StreamRound {
  /** Painted latencies of the keys pressed while all three streamed (typing rounds only). */
  painted: number[];
  keysTyped: number;
}

async function compareRound(app: App, provider: MockProvider, answer: string, typing: boolean): Promise<CompareRound> {
  // After the last keys the token count comes back and the lines above the
  // button may move; a click while they do can miss it.
  if (typing) await resetNoteLine(app);
  await sleep(2000);
  const { hold, open } = gate();
  const { pieces, plan } = streamPlan(answer, hold);
  // One plan for every request; the same gate holds all three after their first delta.
  provider.plan(plan);
  const known = (await tapRuns(app)).length;
  await app.session.click(await app.session.findButton('aside[aria-label="Runner"]', "Avvia confronto"));
  const ids = await newRuns(app, known, COMPARE_SLOTS).catch(async (e: unknown) => {
    const toast = await app.session.execute<string | null>("const t = document.querySelector('[data-toast]'); return t ? t.textContent : null");
    throw new Error(`${String(e)}; toast: ${toast ?? "none"}`);
  });
  await app.session.execute(installRecorder, ids, pieces.length, SENTINEL, COLUMN_BODY);
  let probe: Probe | null = null;
  if (typing) {
    // The probe goes in before the streams are let go; the keys follow at once.
    await focusLineEnd(app);
    if (!(await app.session.execute<boolean>(installProbe, TYPED, null, ".cm-content"))) throw new Error("no editor view");
  }
  open();
  if (typing) {
    await app.session.typeWithPauses(TYPED, KEY_PAUSE_MS);
    const read = () => app.session.execute<Probe>(readProbe);
    probe = await waitFor("every key to be painted", async () => {
      const p = await read();
      return p.painted.length >= TYPED.length && p;
    }, 30000, 100).catch(read);
  }
  const round = await untilRendered(app);
  const statuses = await app.session.execute<string[]>(
    `return [...document.querySelectorAll('aside[aria-label="Runner"] section[data-run-status]')].map((s) => s.dataset.runStatus)`,
  );
  if (statuses.length !== COMPARE_SLOTS || statuses.some((s) => s !== "done")) throw new Error(`columns not done: ${statuses.join(", ")}`);
  const painted = probe ? probe.painted.filter((_, i) => probe!.keys[i] < round.firstEndAt) : [];
  return { ...round, painted, keysTyped: probe?.keys.length ?? 0 };
}

const keyProbe = `
  window.__keyLatencies = [];
  if (!window.__keyProbe) {
    window.__keyProbe = true;
    window.addEventListener("keydown", () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__keyLatencies.push(performance.now() - t0), 0));
    }, true);
  }
`;

async function typingRound(app: App, blur: boolean): Promise<number[]> {
  await app.session.keys([","], [Keys.Control]);
  await waitForSnapshot("the settings dialog", () => settingsDialog(app.session), (s) => s !== null);
  await app.session.click(await app.session.findButton('[role="dialog"] nav', "Modello"));
  await waitForSnapshot("the Modello tab", () => settingsDialog(app.session), (s) => s?.activeTab === "Modello");
  if (blur) {
    // What the backdrop once had (backdrop-blur-sm), to compare against the shipped one.
    await app.session.execute(`
      const el = document.querySelector('[data-testid="settings-backdrop"]');
      el.style.backdropFilter = "blur(4px)";
      el.style.webkitBackdropFilter = "blur(4px)";`);
  }
  await app.session.click(await app.session.find('[role="dialog"] textarea'));
  await app.session.keys(["a"], [Keys.Control]);
  await app.session.keys([Keys.Backspace]);
  await sleep(300);
  await app.session.execute(keyProbe);
  for (const k of "Rispondi sempre in italiano, sii conciso.") {
    await app.session.keys([k]);
    await sleep(60);
  }
  await sleep(300);
  const latencies = await app.session.execute<number[]>("return window.__keyLatencies");
  await app.session.keys([Keys.Escape]);
  await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);
  return latencies;
}

function line(name: string, values: number[]): string {
  return `  ${name.padEnd(30)} n ${String(values.length).padStart(5)}   median ${fmt(median(values))}   p95 ${fmt(percentile(values, 95))}   p99 ${fmt(percentile(values, 99))}   max ${fmt(Math.max(...values))}`;
}

function roundLine(r: number, round: StreamRound): string {
  const slow = round.intervals.filter((i) => i > 33.4).length;
  return (
    `  round ${r + 1}: stream ${fmt(round.streamMs)}, frames ${round.intervals.length}, p50 ${fmt(median(round.intervals))}, ` +
    `p95 ${fmt(percentile(round.intervals, 95))}, over 33 ms ${slow}, max ${fmt(Math.max(...round.intervals))}, ` +
    `last delta → rendered ${fmt(round.lastDeltaToRendered)}`
  );
}

function printTable(rows: string[][]): void {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => row[i].length)));
  for (const row of rows) console.log("  " + row.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join("   "));
}

async function openCompare(app: App): Promise<void> {
  const runner = 'aside[aria-label="Runner"]';
  await app.session.click(await app.session.findButton(`${runner} [role="tablist"]`, "Confronta modelli"));
  const slots = () => app.session.execute<number>(`return document.querySelectorAll('${runner} select[aria-label^="Modello "]').length`);
  await waitFor("two model slots", async () => ((await slots()) === 2 ? true : null));
  await app.session.click(await app.session.findButton(runner, "Aggiungi modello"));
  await waitFor("three model slots", async () => ((await slots()) === COMPARE_SLOTS ? true : null));
}

async function main(): Promise<void> {
  const answer = longAnswer(100 * 1024);
  // Reopening on the vault closes the window as a window manager does.
  if (!existsSync(join(repoRoot, "build/close_window"))) {
    execFileSync("sh", ["-c", "cc -O2 -o build/close_window e2e/tools/close_window.c $(pkg-config --cflags --libs x11)"], { cwd: repoRoot, stdio: "inherit" });
  }
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  const provider = await MockProvider.start();
  let app: App | undefined;
  try {
    const policy = process.env.FOLIORAY_HW_ACCEL;
    app = await App.launch({ env: { FOLIORAY_API_URL: provider.url, ...(policy ? { FOLIORAY_HW_ACCEL: policy } : {}) } });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-bench" });
    await app.session.execute(installTap);
    // The prompt is a short note; the answer is what is measured.
    await app.session.click(await app.session.find(".cm-content"));
    await app.session.keys(["a"], [Keys.Control]);
    await app.session.keys([Keys.Backspace]);
    await app.session.type("Scrivi una guida lunga.");

    console.log(
      `runner streaming: ${Buffer.byteLength(answer)} bytes of Markdown in ${DELTAS} deltas, one every ${delayMs} ms, ` +
        `${rounds} rounds (hardware acceleration: ${policy ?? "default"})`,
    );
    const all: number[] = [];
    const tails: number[] = [];
    for (let r = 0; r < rounds; r++) {
      const round = await streamRound(app, provider, answer);
      all.push(...round.intervals);
      tails.push(round.lastDeltaToRendered);
      console.log(roundLine(r, round));
      await sleep(500);
    }
    console.log(line("frame interval, all rounds", all));
    console.log(`  last delta → answer on screen   median ${fmt(median(tails))}   runs: ${tails.map((t) => t.toFixed(0)).join(", ")}`);

    // Typing in the settings dialog over the editor, as shipped and with a blurred backdrop.
    await typingRound(app, false);
    const shipped: number[] = [];
    const blurred: number[] = [];
    for (let r = 0; r < rounds; r++) {
      shipped.push(...(await typingRound(app, false)));
      blurred.push(...(await typingRound(app, true)));
    }
    console.log(`settings dialog: key press to next frame in the system prompt, ${rounds} rounds`);
    console.log(line("backdrop as shipped (dimmed)", shipped));
    console.log(line("backdrop with a 4 px blur", blurred));

    // The workbench shows for a note of a vault: one note, the runner on screen.
    const vault = buildVault(join(app.home, "vault"), { "guida.md": NOTE_LINE + "\n" });
    await app.session.execute("localStorage.setItem('fol:rightPanel', '\"runner\"')");
    await reopenWith(app, { vault, active: join(vault, "guida.md") });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await waitFor("the note in the editor", () =>
      app!.session.execute<boolean>(`const c = document.querySelector(".cm-content"); return !!c && c.cmTile.root.view.state.doc.toString() === arguments[0];`, NOTE_LINE + "\n"),
    );
    await app.session.execute(installTap);
    await openCompare(app);

    console.log(
      `comparison: ${COMPARE_SLOTS} answers of ${Buffer.byteLength(answer)} bytes streaming at once, ${DELTAS} deltas each, ` +
        `typing ${TYPED.length} keys ${KEY_PAUSE_MS} ms apart, ${rounds} rounds`,
    );
    // A first comparison warms up the columns' paths and leaves answers on screen for the idle typing.
    await compareRound(app, provider, answer, false);
    await typeProbed(app);
    const three: number[] = [];
    const threeTyping: number[] = [];
    const idle: number[] = [];
    const idleFrames: number[] = [];
    const streaming: number[] = [];
    for (let r = 0; r < rounds; r++) {
      const round = await compareRound(app, provider, answer, false);
      three.push(...round.intervals);
      console.log(roundLine(r, round));
      const quiet = await idleTypingRound(app);
      idle.push(...quiet.painted);
      idleFrames.push(...quiet.intervals);
      console.log(`  round ${r + 1} idle typing: ${quiet.painted.length} keys, painted median ${fmt(median(quiet.painted))}, p95 ${fmt(percentile(quiet.painted, 95))}`);
      const typed = await compareRound(app, provider, answer, true);
      threeTyping.push(...typed.intervals);
      streaming.push(...typed.painted);
      console.log(
        `  round ${r + 1} typing: ${typed.painted.length} of ${typed.keysTyped} keys while all three streamed, ` +
          `painted median ${fmt(median(typed.painted))}, p95 ${fmt(percentile(typed.painted, 95))}; frame p95 ${fmt(percentile(typed.intervals, 95))}`,
      );
    }
    console.log(line("frame interval, three streams", three));
    console.log(line("frame interval, three + typing", threeTyping));
    console.log(line("frame interval, idle typing", idleFrames));
    console.log(line("painted key, nothing streaming", idle));
    console.log(line("painted key, three streaming", streaming));

    const oneP95 = percentile(all, 95);
    const threeP95 = percentile(three, 95);
    const ratio = median(streaming) / median(idle);
    const verdict = (ok: boolean) => (ok ? "PASS" : "FAIL");
    console.log("floors");
    printTable([
      ["measure", "one stream", "three streams", "floor", "verdict"],
      [
        "frame interval p50 / p95 / max",
        `${fmt(median(all))} / ${fmt(oneP95)} / ${fmt(Math.max(...all))}`,
        `${fmt(median(three))} / ${fmt(threeP95)} / ${fmt(Math.max(...three))}`,
        `p95 ≤ ${FRAME_P95_FLOOR_MS} ms`,
        verdict(threeP95 <= FRAME_P95_FLOOR_MS),
      ],
      ["", "idle", "three streaming", "", ""],
      [
        "painted key median / p95",
        `${fmt(median(idle))} / ${fmt(percentile(idle, 95))}`,
        `${fmt(median(streaming))} / ${fmt(percentile(streaming, 95))}`,
        `median ≤ ${TYPING_RATIO_FLOOR}× idle (${ratio.toFixed(2)}×)`,
        verdict(ratio <= TYPING_RATIO_FLOOR),
      ],
    ]);
  } finally {
    await app?.quit();
    await provider.stop();
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
