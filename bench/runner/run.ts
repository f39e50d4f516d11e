// bench/runner: the runner panel of the real app while a long answer streams
// in, and the settings dialog while the user types in it.
//
//   npx vite-node bench/runner/run.ts [rounds] [delayMs]
//
// Streaming: the loopback provider sends a 100 KB Markdown answer (headings,
// lists, code) in 2,000 deltas, one every `delayMs` (default 5). The page
// records every animation frame from the first delta until the whole answer
// is on screen: frame-to-frame intervals, and the time from the last delta's
// arrival to the first frame that shows the answer's end.
//
// Settings dialog: key press to next frame while typing into the system
// prompt, with the dialog's backdrop as shipped (dimmed) and with a 4 px
// backdrop blur added.
//
// Needs `make build`. Starts its own Xvfb and a fresh HOME and keyring.
// FOLIORAY_HW_ACCEL=never|always|on-demand is passed through.

import { App } from "../../e2e/harness/app";
import { hostCall } from "../../e2e/harness/bridge";
import { sleep, startXvfb, waitFor } from "../../e2e/harness/processes";
import { MockProvider } from "../../e2e/harness/provider";
import { executionIds, recordExecutionIds, settingsDialog } from "../../e2e/harness/runner";
import { waitForSnapshot } from "../../e2e/harness/snapshot";
import { Keys } from "../../e2e/harness/webdriver";
import { fmt, median, percentile } from "../lib/stats";

const rounds = Number(process.argv[2] ?? 3);
const delayMs = Number(process.argv[3] ?? 5);
const DELTAS = 2000;
const SENTINEL = "Fine della risposta di prova zq7.";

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
 * Frame recorder in the page: runs from `arm()` until the runner body shows
 * the sentinel after the last delta has arrived (counted by a listener of
 * our own on the execution's delta events).
 */
const installRecorder = `
  const [id, expectedDeltas, sentinel] = arguments;
  const b = (window.__bench = { frames: [], deltas: 0, lastDeltaAt: null, renderedAt: null, doneAt: null });
  await window.__FOLIORAY_API__.listen("prompt:delta:" + id, () => {
    b.deltas++;
    if (b.deltas === expectedDeltas) b.lastDeltaAt = performance.now();
  });
  await window.__FOLIORAY_API__.listen("prompt:done:" + id, () => { b.doneAt = performance.now(); });
  const body = () => document.querySelector('[data-testid="runner-body"]');
  const tick = (t) => {
    b.frames.push(t);
    if (b.lastDeltaAt !== null && b.renderedAt === null) {
      const el = body();
      if (el && el.textContent.includes(sentinel)) b.renderedAt = performance.now();
    }
    // A second of frames after the answer is on screen, to catch the final render.
    if (b.renderedAt !== null && t - b.renderedAt > 1000) return;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

interface StreamRound {
  intervals: number[];
  lastDeltaToRendered: number;
  streamMs: number;
}

async function streamRound(app: App, provider: MockProvider, answer: string): Promise<StreamRound> {
  const pieces = split(answer, DELTAS);
  let open!: () => void;
  const hold = new Promise<void>((r) => (open = r));
  provider.plan({ kind: "stream", text: answer, pieces, delayMs, hold, holdAfter: 1, inputTokens: 1500, outputTokens: 30000 });
  const known = (await executionIds(app.session)).length;
  await app.session.keys(["r"], [Keys.Control]);
  const id = await waitFor("the run's id", async () => (await executionIds(app.session))[known]);
  // The first delta is held back by the server until our listener is in place.
  await app.session.evaluate(installRecorder, id, pieces.length - 1, SENTINEL);
  open();
  const result = await waitFor(
    "the whole answer on screen",
    () =>
      app.session.execute<{ frames: number[]; lastDeltaAt: number; renderedAt: number; doneAt: number | null; first: number } | null>(`
        const b = window.__bench;
        if (b.renderedAt === null || performance.now() - b.renderedAt < 1100) return null;
        return { frames: b.frames, lastDeltaAt: b.lastDeltaAt, renderedAt: b.renderedAt, doneAt: b.doneAt, first: b.frames[0] };
      `),
    600_000,
    250,
  );
  const frames = result.frames.filter((t) => t <= result.renderedAt + 1000);
  const intervals = frames.slice(1).map((t, i) => t - frames[i]);
  return { intervals, lastDeltaToRendered: result.renderedAt - result.lastDeltaAt, streamMs: result.lastDeltaAt - result.first };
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
  const items = await app.session.findAll('[role="dialog"] nav button');
  await app.session.click(items[1]);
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

async function main(): Promise<void> {
  const answer = longAnswer(100 * 1024);
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  const provider = await MockProvider.start();
  let app: App | undefined;
  try {
    const policy = process.env.FOLIORAY_HW_ACCEL;
    app = await App.launch({ env: { FOLIORAY_API_URL: provider.url, ...(policy ? { FOLIORAY_HW_ACCEL: policy } : {}) } });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-bench" });
    await recordExecutionIds(app.session);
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
      const slow = round.intervals.filter((i) => i > 33.4).length;
      console.log(
        `  round ${r + 1}: stream ${fmt(round.streamMs)}, frames ${round.intervals.length}, p95 ${fmt(percentile(round.intervals, 95))}, ` +
          `over 33 ms ${slow}, max ${fmt(Math.max(...round.intervals))}, last delta → rendered ${fmt(round.lastDeltaToRendered)}`,
      );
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
