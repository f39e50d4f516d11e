// Stories about diagrams in the preview: a fence labelled "mermaid" shows its
// drawing, a broken one its error and source, and a note full of diagrams
// draws only those the reader can see.

import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { clipboardText } from "./harness/desktop";
import { buildVault, clickRow, focusEditor, mouseClick, reopenWith, settledScreenshot } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { Keys, type Session } from "./harness/webdriver";

const PANE = '[data-export-target="true"]';

const flowchart = ["graph TD", "  A[Inizio] --> B{Scelta}", "  B -->|sì| C[Fine]", "  B -->|no| A"].join("\n");
const broken = ["graph TD", "  A[[[ rotto"].join("\n");

const diagrams = ["# Diagrammi", "", "```mermaid", flowchart, "```", "", "Tra i due.", "", "```mermaid", broken, "```", ""].join("\n");

const filler = (i: number) =>
  Array.from({ length: 6 }, (_, j) => `Riga ${j + 1} della sezione ${i}, perché tra un diagramma e l'altro ci sia strada.`).join("\n\n");
const thirty = [
  "# Trenta diagrammi",
  "",
  ...Array.from({ length: 30 }, (_, i) => [`## Sezione ${i + 1}`, "", filler(i + 1), "", "```mermaid", `graph LR`, `  S${i}[Passo ${i + 1}] --> T${i}[Fatto ${i + 1}]`, "```", ""].join("\n")),
].join("\n");

interface BlockState {
  drawn: boolean;
  error: string | null;
  source: string | null;
  loading: boolean;
  near: boolean;
  width: number;
  svgWidth: number;
  svgText: string;
}

/** Each diagram block in the preview: its state and whether it lies within 200 px of the visible pane. */
function blocks(session: Session): Promise<BlockState[]> {
  return session.execute<BlockState[]>(
    `const pane = document.querySelector(arguments[0]).getBoundingClientRect();
     return [...document.querySelectorAll(arguments[0] + " .mermaid-block")].map((b) => {
       const r = b.getBoundingClientRect();
       const svg = b.querySelector(".mermaid-svg svg");
       return {
         drawn: !!svg,
         error: b.querySelector("p.text-red-400")?.textContent ?? null,
         source: b.querySelector("pre")?.textContent ?? null,
         loading: b.textContent.includes("Rendering…"),
         near: r.bottom > pane.top - 200 && r.top < pane.bottom + 200,
         width: r.width,
         svgWidth: svg ? svg.getBoundingClientRect().width : 0,
         svgText: svg ? svg.textContent : "",
       };
     });`,
    PANE,
  );
}

describe("diagrams in the preview", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "vault"), { "diagrammi.md": diagrams, "trenta.md": thirty });
    await reopenWith(app, { vault, active: join(vault, "diagrammi.md") });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("draws a valid diagram, shows a broken one's error with its source, and draws it once fixed", async () => {
    const [good, bad] = await waitFor("both diagram blocks to settle", async () => {
      const b = await blocks(app.session);
      return b.length === 2 && b[0].drawn && b[1].error !== null && b;
    }, 60000);
    expect(good.svgText).toContain("Inizio");
    expect(good.svgText).toContain("Scelta");
    expect(good.svgWidth).toBeGreaterThan(50);
    expect(good.svgWidth).toBeLessThanOrEqual(good.width);
    expect(bad.error).toMatch(/^Diagramma non valido: \S/);
    expect(bad.source).toBe(broken);
    expect(bad.drawn).toBe(false);
    // Nothing of the failed drawing is left behind at the end of the page.
    expect(await app.session.execute(`return document.querySelectorAll('body > [id^="dmmd-"]').length`)).toBe(0);

    // The copy button gives the source, not the drawing.
    await mouseClick(app.session, `${PANE} .mermaid-block`, 0);
    await mouseClick(app.session, `${PANE} .mermaid-copy-btn`, 0);
    await waitFor("the diagram source on the clipboard", () => clipboardText() === flowchart);

    // The reader mends the broken line in the editor.
    const at = diagrams.indexOf("A[[[ rotto") + "A[[[ rotto".length;
    await focusEditor(app.session, at);
    await app.session.keys(Array("[[[ rotto".length).fill(Keys.Backspace));
    await app.session.type("[Riparato]");
    const mended = await waitFor("the mended diagram to be drawn", async () => {
      const b = await blocks(app.session);
      return b.length === 2 && b[1].drawn && b;
    }, 60000);
    expect(mended[1].error).toBeNull();
    expect(mended[1].svgText).toContain("Riparato");
    expect(mended[0].drawn).toBe(true);
    await settledScreenshot(app, "diagram-preview");
  });

  it("in a note with thirty diagrams draws those near the screen, and the others as they scroll into view", async () => {
    await clickRow(app.session, join(vault, "trenta.md"));
    await app.session.click(await app.session.find('header button[title="Preview"]'));
    const first = await waitFor("the diagrams in view to be drawn", async () => {
      const b = await blocks(app.session);
      return b.length === 30 && b.filter((x) => x.near).every((x) => x.drawn) && b;
    }, 60000);
    const drawnAtTop = first.filter((b) => b.drawn).length;
    expect(drawnAtTop).toBeGreaterThan(0);
    expect(drawnAtTop).toBeLessThan(10);
    expect(first.slice(10).every((b) => b.loading && !b.drawn)).toBe(true);

    await app.session.execute(`const p = document.querySelector(arguments[0]); p.scrollTop = p.scrollHeight;`, PANE);
    const bottom = await waitFor("the diagrams at the end to be drawn", async () => {
      const b = await blocks(app.session);
      return b[29].drawn && b.filter((x) => x.near).every((x) => x.drawn) && b;
    }, 60000);
    // The middle of the note was never on screen: still waiting.
    expect(bottom.slice(10, 20).every((b) => !b.drawn)).toBe(true);
    expect(bottom.filter((b) => b.drawn).length).toBeLessThan(20);
    await settledScreenshot(app, "diagrams-thirty-bottom");
  });
});
