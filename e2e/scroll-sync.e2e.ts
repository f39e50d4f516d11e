// Stories about the editor and the preview scrolling together: whichever the
// reader moves, the other comes to the same block; a heading picked in the
// outline moves both; the toggle in the header stops it, and is kept; a note
// too long to be previewed whole is read as far as the editor has gone.

import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { buildVault, clickRow, reopenWith, settledScreenshot, waitForEditorText } from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import type { Session } from "./harness/webdriver";

const PANE = '[data-export-target="true"]';
const VIEW = `const view = document.querySelector(".cm-content").cmTile.root.view;`;

// Sections of different shapes, so that the two panes' heights differ from one part to the next.
const section = (i: number) =>
  [
    `## Sezione ${i}`,
    "",
    ...Array.from({ length: 1 + (i % 4) }, (_, j) => `Paragrafo ${j + 1} della sezione ${i}, con abbastanza parole da andare a capo nel riquadro.`).join("\n\n").split("\n"),
    "",
    ...(i % 3 === 0 ? ["```js", ...Array.from({ length: 6 }, (_, j) => `const riga${j} = ${i * j};`), "```", ""] : []),
    ...(i % 5 === 0 ? ["- uno", "- due", "- tre", ""] : []),
  ].join("\n");
const sections = ["# Quaranta sezioni", "", ...Array.from({ length: 40 }, (_, i) => section(i + 1))].join("\n");

// Past the length a preview reads whole: the end is read only when someone goes there.
const longNote = Array.from({ length: 2600 }, (_, i) =>
  i % 100 === 0 ? `## Parte ${i / 100}` : `Paragrafo ${i}: ${"una parola dopo l'altra ".repeat(6)}`,
).join("\n\n");

/** The line (from 0) of the note's line that is exactly `text`. */
const lineOf = (note: string, text: string) => note.split("\n").indexOf(text);

/** Scrolls the editor so that line `line` (from 0) is at its top, measured by the editor itself (line heights far away are estimates). */
function scrollEditorTo(session: Session, line: number): Promise<void> {
  return session.execute(
    `${VIEW} const at = view.state.doc.line(arguments[0] + 1).from;
     view.dispatch({ effects: view.constructor.scrollIntoView(at, { y: "start", yMargin: 0 }) });`,
    line,
  );
}

/** The editor's line (from 0) at its top edge. */
function editorTopLine(session: Session): Promise<number> {
  return session.execute<number>(`${VIEW} return view.state.doc.lineAt(view.lineBlockAtHeight(view.scrollDOM.scrollTop).from).number - 1;`);
}

/** Scrolls the preview so that the element `css` is where its first element sits at the start. */
function scrollPreviewTo(session: Session, css: string): Promise<void> {
  return session.execute(
    `const pane = document.querySelector(arguments[0]);
     const first = pane.querySelector(".prose-md").firstElementChild;
     pane.scrollTop += document.querySelector(arguments[1]).getBoundingClientRect().top - first.getBoundingClientRect().top - pane.scrollTop;`,
    PANE,
    css,
  );
}

/**
 * Whether the editor's top line lies in the section of `note` under `heading`.
 * The checks go by section, and the panes are sent into a section rather than
 * onto its heading: blocks the preview lays out for real as they come into
 * view may move it a few lines on its own.
 */
async function editorInSection(session: Session, note: string, heading: string, next: string): Promise<boolean> {
  const line = await editorTopLine(session);
  return line >= lineOf(note, heading) && line < lineOf(note, next);
}

/** The id of the heading at the preview's reading line: the last one at or above it. */
function previewTopHeading(session: Session): Promise<string | null> {
  return session.execute<string | null>(
    `const pane = document.querySelector(arguments[0]);
     const content = pane.querySelector(".prose-md");
     // The reading line: where the first element sits when the pane is at its start.
     const reading = content.firstElementChild.getBoundingClientRect().top + pane.scrollTop + 4;
     let id = null;
     for (const h of content.querySelectorAll(":scope > h1, :scope > h2")) if (h.getBoundingClientRect().top <= reading) id = h.id;
     return id;`,
    PANE,
  );
}

describe("the editor and the preview scrolling together", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "vault"), { "sezioni.md": sections, "lunga.md": longNote });
    await reopenWith(app, { vault, active: join(vault, "sezioni.md") });
    await waitForEditorText(app.session, sections);
    await waitFor("the preview's last section", () => app.session.execute<boolean>("return !!document.getElementById('sezione-40')"), 30000);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("scrolling the editor brings the preview to the same block, and scrolling the preview brings the editor back", async () => {
    // The first paragraph of section 20.
    await scrollEditorTo(app.session, lineOf(sections, "## Sezione 20") + 2);
    await waitFor("the preview at section 20", async () => (await previewTopHeading(app.session)) === "sezione-20", 10000);

    await scrollPreviewTo(app.session, "#sezione-31 + p");
    await waitFor("the editor at section 31", () => editorInSection(app.session, sections, "## Sezione 31", "## Sezione 32"), 10000);
    // The editor following did not move the preview on.
    await sleep(500);
    expect(await previewTopHeading(app.session)).toBe("sezione-31");
    expect(await editorInSection(app.session, sections, "## Sezione 31", "## Sezione 32")).toBe(true);
    await settledScreenshot(app, "scroll-sync-preview-leads");
  });

  it("a heading picked in the outline moves the editor to its line as well as the preview", async () => {
    await app.session.click(await app.session.find("aside a[href='#sezione-35']"));
    const line = lineOf(sections, "## Sezione 35");
    await waitFor("the editor at section 35", async () => (await editorTopLine(app.session)) === line, 10000);
    await waitFor("the preview at section 35", async () => (await previewTopHeading(app.session)) === "sezione-35", 10000);
    const caretLine = await app.session.execute<number>(`${VIEW} return view.state.doc.lineAt(view.state.selection.main.head).number - 1;`);
    expect(caretLine).toBe(line);
  });

  it("with the toggle off the panes stop following each other, and the choice outlives a restart", async () => {
    await app.session.click(await app.session.find("header button[title='Disattiva scorrimento sincronizzato']"));
    await waitFor("the toggle off", () => app.session.execute<boolean>("return !!document.querySelector(\"header button[title='Attiva scorrimento sincronizzato'][aria-pressed='false']\")"));
    const previewBefore = await previewTopHeading(app.session);
    await scrollEditorTo(app.session, lineOf(sections, "## Sezione 10") + 2);
    await waitFor("the editor at section 10", () => editorInSection(app.session, sections, "## Sezione 10", "## Sezione 11"));
    // Frames enough for a following pane to have gone there.
    await sleep(800);
    expect(previewBefore).toBe("sezione-35");
    expect(await previewTopHeading(app.session)).toBe(previewBefore);

    await app.restart();
    await waitForEditorText(app.session, sections);
    expect(await app.session.execute("return localStorage.getItem('fol:scrollSync')")).toBe("false");
    await app.session.click(await app.session.find("header button[title='Attiva scorrimento sincronizzato']"));
    await waitFor("the toggle on", () => app.session.execute<boolean>("return !!document.querySelector(\"header button[title='Disattiva scorrimento sincronizzato'][aria-pressed='true']\")"));
    await waitFor("the preview's last section", () => app.session.execute<boolean>("return !!document.getElementById('sezione-40')"), 30000);
    await scrollEditorTo(app.session, lineOf(sections, "## Sezione 12") + 2);
    await waitFor("the preview at section 12 again", async () => (await previewTopHeading(app.session)) === "sezione-12", 10000);
  });

  it("in a note too long to be previewed whole, the preview reads as far as the editor has gone and follows it there", async () => {
    expect(longNote.length).toBeGreaterThan(300_000);
    await clickRow(app.session, join(vault, "lunga.md"));
    await waitForEditorText(app.session, longNote, 30000);
    await waitFor("the part of the note not read yet", () => app.session.execute<boolean>("return !!document.querySelector(arguments[0] + ' [data-preview-unread]')", PANE), 30000);
    expect(await app.session.execute<boolean>("return !!document.getElementById('parte-22')")).toBe(false);

    await scrollEditorTo(app.session, lineOf(longNote, "## Parte 22") + 4);
    await waitFor("the preview at part 22", async () => (await previewTopHeading(app.session)) === "parte-22", 60000);

    // Two screens up, among blocks read but not shown yet: the editor comes into part 21.
    await app.session.execute("const pane = document.querySelector(arguments[0]); pane.scrollTop -= 2 * pane.clientHeight;", PANE);
    await waitFor("the editor in part 21", () => editorInSection(app.session, longNote, "## Parte 21", "## Parte 22"), 10000);
    await settledScreenshot(app, "scroll-sync-long-note");
  });
});
