// bench/authoring: how long a keystroke takes to show in the command palette,
// the slash menu and the template dialog of the real app, from the key press
// to the next frame.
// Also times the palette's filter and grouping over a list of 200 commands.
//
//   npx vite-node bench/authoring/run.ts [rounds]
//
// Needs `make build`. Starts its own Xvfb and a fresh HOME; key presses are
// real ones sent through WebKitWebDriver, one at a time.

import { performance } from "node:perf_hooks";
import { App } from "../../e2e/harness/app";
import { sleep, startXvfb } from "../../e2e/harness/processes";
import { Keys } from "../../e2e/harness/webdriver";
import { buildPaletteCommands, filterCommands, groupCommands, type PaletteCommand } from "../../ui/shell/paletteCommands";
import { fmt, median, percentile } from "../lib/stats";

const rounds = Number(process.argv[2] ?? 3);

// Each query is typed key by key, then cleared with Backspaces, so the list
// shrinks and grows back to full.
const paletteQueries = ["esporta pdf", "callout", "template", "box"];
const slashQueries = ["instructions", "callout", "tab", "ascii"];

/** Records, for each key press in the page, the time until the frame after it. */
const installProbe = `
  window.__keyLatencies = [];
  window.addEventListener("keydown", () => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => window.__keyLatencies.push(performance.now() - t0), 0));
  }, true);
`;

async function typeSlowly(app: App, keys: string[]): Promise<void> {
  for (const k of keys) {
    await app.session.keys([k]);
    await sleep(60);
  }
}

async function collect(app: App): Promise<number[]> {
  await sleep(200);
  return app.session.execute<number[]>("const l = window.__keyLatencies; window.__keyLatencies = []; return l;");
}

function report(name: string, values: number[]): void {
  console.log(
    `  ${name.padEnd(34)} keys ${String(values.length).padStart(4)}   median ${fmt(median(values))}   p95 ${fmt(percentile(values, 95))}   max ${fmt(Math.max(...values))}`,
  );
}

function filterFigures(): void {
  const noop = () => {};
  const base = buildPaletteCommands({
    onPickVault: noop, onNewNote: noop, onNewFolder: noop, onSave: noop, onExportHtml: noop, onExportPdf: noop,
    onToggleMap: noop, mapVisible: true, onCheckUpdates: noop, onRunPrompt: noop, onOpenSettings: noop,
    onToggleRunner: noop, runnerVisible: false,
  });
  const list: PaletteCommand[] = [];
  for (let i = 0; list.length < 200; i++) {
    const c = base[i % base.length];
    list.push({ ...c, id: `${c.id}-${i}` });
  }
  const prefixes = paletteQueries.flatMap((q) => [...q].map((_, i) => q.slice(0, i + 1)));
  const times: number[] = [];
  for (let r = 0; r < 200; r++) {
    for (const q of prefixes) {
      const t0 = performance.now();
      groupCommands(filterCommands(list, q));
      times.push(performance.now() - t0);
    }
  }
  console.log(`palette filter + grouping over ${list.length} commands, in node (${times.length} keystrokes)`);
  console.log(`  median ${(median(times) * 1000).toFixed(1)} µs   p95 ${(percentile(times, 95) * 1000).toFixed(1)} µs`);
}

async function main(): Promise<void> {
  filterFigures();
  const xvfb = await startXvfb();
  process.env.FOLIORAY_E2E_DISPLAY = xvfb.display;
  let app: App | undefined;
  try {
    app = await App.launch();
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await app.session.execute(installProbe);
    const palette: number[] = [];
    const slash: number[] = [];
    const dialog: number[] = [];
    // The slash menu is measured in an empty editor.
    await app.session.click(await app.session.find(".cm-content"));
    await app.session.keys(["a"], [Keys.Control]);
    await app.session.keys([Keys.Backspace]);
    for (let r = 0; r < rounds; r++) {
      await app.session.keys(["k"], [Keys.Control]);
      await sleep(300);
      await collect(app);
      for (const q of paletteQueries) {
        await typeSlowly(app, [...q]);
        await typeSlowly(app, Array(q.length).fill(Keys.Backspace));
      }
      palette.push(...(await collect(app)));
      await app.session.keys([Keys.Escape]);
      await sleep(300);

      await app.session.click(await app.session.find(".cm-content"));
      await collect(app);
      for (const q of slashQueries) {
        await typeSlowly(app, ["/", ...q]);
        await typeSlowly(app, Array(q.length + 1).fill(Keys.Backspace));
      }
      slash.push(...(await collect(app)));

      await app.session.keys(["k"], [Keys.Control]);
      await sleep(300);
      await app.session.type("code review");
      await sleep(300);
      await app.session.keys([Keys.Enter]);
      await sleep(500);
      await collect(app);
      await typeSlowly(app, [..."gestione degli errori e dei casi limite"]);
      dialog.push(...(await collect(app)));
      await app.session.keys([Keys.Escape]);
      await sleep(300);
    }
    console.log(`key press to next frame in the real app, ${rounds} rounds`);
    report("command palette (48 commands)", palette);
    report("slash menu (first 20 matches)", slash);
    report("template dialog field", dialog);
  } finally {
    await app?.quit();
    await xvfb.process.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
