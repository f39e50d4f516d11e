// Stories about links between notes: following a wiki link from the
// preview (into a folder, whatever the case and accents), making the note a
// link names, completing a link after "[[", going to a heading and back, the
// notes that link here, and links that follow a rename, or stay when the
// user says no.

import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { windowsTitled } from "./harness/desktop";
import { buildVault, editorText, focusEditor, header, pressOnRow, reopenWith, settledScreenshot, snapshot, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys, type Session } from "./harness/webdriver";

const F2 = "\uE032";

const filler = Array.from({ length: 60 }, (_, i) => `Paragrafo ${i + 1}, perché il piano abbia di che scorrere.`).join("\n\n");

const notes = {
  indice: "# Indice\n\nVai a [[CITTA]] e a [[progetti/piano|il piano]].\nPoi [[Da fare]].\n\nLeggi [la fine](progetti/Piano.md#conclusione).\n",
  citta: "# Città\n\nTorna all'[[Indice]].\n",
  piano: `# Piano\n\n${filler}\n\n## Conclusione\n\nFine del piano.\n\n${filler}\n`,
  diario: "# Diario\n\nOggi ho riletto il [[Piano#Conclusione]].\n",
};

const fixture = {
  "Indice.md": notes.indice,
  "luoghi/Città.md": notes.citta,
  "progetti/Piano.md": notes.piano,
  "Diario.md": notes.diario,
};

/** Clicks the element matching `css` in the note's preview, once it is there. */
async function clickInPreview(session: Session, css: string): Promise<void> {
  const selector = `[data-export-target="true"] ${css}`;
  // A block just put in the preview is laid out a frame later, and may be
  // put in again as the note's links are known: until it stays, its link
  // has no box to click.
  await waitFor(`${css} in the preview, clicked`, async () => {
    const [element] = await session.findAll(selector);
    if (!element) return false;
    const laidOut = await session.execute<boolean>("const r = arguments[0].getBoundingClientRect(); return r.width > 0 && r.height > 0;", element);
    if (!laidOut) return false;
    return session.click(element).then(
      () => true,
      (e: Error) => {
        if (/not interactable|stale element/.test(e.message)) return false;
        throw e;
      },
    );
  });
}

/** Where the preview pane shows the element `css`: its top within the pane, and the pane's height and scroll. */
function placeInPreview(session: Session, css: string): Promise<{ top: number; height: number; scrolled: number } | null> {
  return session.execute(
    `const pane = document.querySelector('[data-export-target="true"]');
     const el = pane && pane.querySelector(arguments[0]);
     if (!el) return null;
     return { top: el.getBoundingClientRect().top - pane.getBoundingClientRect().top, height: pane.clientHeight, scrolled: pane.scrollTop };`,
    css,
  );
}

/** The editor's caret line and the selected text. */
function caret(session: Session): Promise<{ line: number; selected: string }> {
  return session.execute(`
    const view = document.querySelector(".cm-content").cmTile.root.view;
    const { from, to, head } = view.state.selection.main;
    return { line: view.state.doc.lineAt(head).number, selected: view.state.sliceDoc(from, to) };`);
}

/**
 * Clicks the mouse's back (8) or forward (9) button over the app's window,
 * through the X server: WebDriver's actions know only the first three buttons.
 */
async function sideButton(session: Session, button: 8 | 9): Promise<void> {
  const box = await session.execute<{ x: number; y: number }>(
    `const r = document.querySelector('[data-export-target="true"]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
  const env = { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY };
  const window = windowsTitled("Folioray")[0];
  if (!window) throw new Error("no Folioray window");
  execFileSync("xdotool", ["mousemove", "--window", window, String(Math.round(box.x)), String(Math.round(box.y)), "click", String(button)], { env });
}


async function renameRow(session: Session, path: string, name: string): Promise<void> {
  await pressOnRow(session, path, F2);
  await waitFor("the name field", async () => (await session.findAll('input[aria-label="Nuovo nome"]')).length === 1);
  await session.type(name);
  await session.keys([Keys.Enter]);
}

/** The dialog's question, once one with `label` is open. */
async function dialogText(session: Session, label: string): Promise<string> {
  return waitForSnapshot(
    `the dialog ${label}`,
    () => session.execute<string | null>(`const d = document.querySelector('[role="alertdialog"][aria-label="${label}"]'); return d ? d.textContent : null;`),
    (text) => text !== null,
  ) as Promise<string>;
}

async function answer(session: Session, label: string, button: string): Promise<void> {
  await session.click(await session.findButton(`[role="alertdialog"][aria-label="${label}"]`, button));
  await waitFor(`the dialog ${label} to close`, async () => (await session.findAll(`[role="alertdialog"][aria-label="${label}"]`)).length === 0);
}

describe("links between notes", () => {
  let app: App;
  let vault: string;
  const at = (rel: string) => join(vault, rel);

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/Collegamenti"), fixture);
    await reopenWith(app, { vault, active: at("Indice.md") });
    await waitForEditorText(app.session, notes.indice);
  });

  afterAll(async () => {
    await app?.quit();
  });

  it("a wiki link in the preview opens its note, in a folder and whatever the case and accents; Alt+← and Avanti go back and forth", async () => {
    await clickInPreview(app.session, 'a[data-wiki="CITTA"]');
    await waitForEditorText(app.session, notes.citta);
    expect(await header(app.session)).toMatchObject({ title: "Città" });

    await app.session.keys([Keys.ArrowLeft], [Keys.Alt]);
    await waitForEditorText(app.session, notes.indice);
    expect(await header(app.session)).toMatchObject({ title: "Indice" });

    await app.session.click(await app.session.find('header button[aria-label="Avanti"]'));
    await waitForEditorText(app.session, notes.citta);
    await app.session.click(await app.session.find('header button[aria-label="Indietro"]'));
    await waitForEditorText(app.session, notes.indice);

    await clickInPreview(app.session, 'a[data-wiki="progetti/piano|il piano"]');
    await waitForEditorText(app.session, notes.piano);
    await settledScreenshot(app, "links-wiki-opened");

    // The mouse's back and forward buttons.
    await sideButton(app.session, 8);
    await waitForEditorText(app.session, notes.indice);
    await sideButton(app.session, 9);
    await waitForEditorText(app.session, notes.piano);
  });

  it("a link with a heading opens its note scrolled there, in the editor and in the preview; Alt+← returns to where the reader was", async () => {
    await reopenWith(app, { vault, active: at("Indice.md") });
    await waitForEditorText(app.session, notes.indice);
    await clickInPreview(app.session, 'a[href="progetti/Piano.md#conclusione"]');
    await waitForEditorText(app.session, notes.piano);
    const headingLine = notes.piano.split("\n").indexOf("## Conclusione") + 1;
    await waitForSnapshot("the caret on the heading", () => caret(app.session), (c) => c.line === headingLine);
    const shown = await waitForSnapshot(
      "the heading at the top of the preview",
      () => placeInPreview(app.session, "#conclusione"),
      (p) => p !== null && p.scrolled > 0 && p.top >= -2 && p.top < p.height / 3,
    );
    expect(shown!.scrolled).toBeGreaterThan(0);
    await settledScreenshot(app, "links-heading");

    await app.session.keys([Keys.ArrowLeft], [Keys.Alt]);
    await waitForEditorText(app.session, notes.indice);
    await waitForSnapshot("the preview at the top of the index", () => placeInPreview(app.session, "h1"), (p) => p !== null && p.scrolled === 0);

    // A wiki link's heading too, from another note.
    await reopenWith(app, { vault, active: at("Diario.md") });
    await waitForEditorText(app.session, notes.diario);
    await clickInPreview(app.session, 'a[data-wiki="Piano#Conclusione"]');
    await waitForEditorText(app.session, notes.piano);
    await waitForSnapshot(
      "the heading at the top of the preview",
      () => placeInPreview(app.session, "#conclusione"),
      (p) => p !== null && p.scrolled > 0 && p.top >= -2 && p.top < p.height / 3,
    );
  });

  it("a wiki link to no note looks different and offers to make the note", async () => {
    await reopenWith(app, { vault, active: at("Indice.md") });
    await waitForEditorText(app.session, notes.indice);
    // The preview renders after the editor has the text: wait for both links.
    const look = await waitFor("both links in the preview", () =>
      app.session.execute<{ resolved: string; unresolved: string } | null>(`
        const pane = document.querySelector('[data-export-target="true"]');
        const resolved = pane && pane.querySelector('a[data-wiki="CITTA"]');
        const unresolved = pane && pane.querySelector('a[data-wiki="Da fare"]');
        return resolved && unresolved ? { resolved: resolved.className, unresolved: unresolved.className } : null;`),
    );
    expect(look).toEqual({ resolved: "wiki-link", unresolved: "wiki-link wiki-link-unresolved" });

    await clickInPreview(app.session, 'a[data-wiki="Da fare"]');
    expect(await dialogText(app.session, "Crea nota")).toContain("La nota «Da fare» non esiste ancora.");
    await settledScreenshot(app, "links-create-question");
    await answer(app.session, "Crea nota", "Crea nota");
    await waitFor("the new note", () => existsSync(at("Da fare.md")));
    await waitForEditorText(app.session, "# Da fare\n\n");
    await app.session.keys([Keys.ArrowLeft], [Keys.Alt]);
    await waitForEditorText(app.session, notes.indice);
    await waitFor("the link to reach its note", async () =>
      app.session.execute<boolean>(`return document.querySelector('[data-export-target="true"] a[data-wiki="Da fare"]').getAttribute("href") === "Da%20fare.md";`),
    );
  });

  it("after [[ the editor offers the vault's notes and completes the link", async () => {
    await reopenWith(app, { vault, active: at("Diario.md") });
    await waitForEditorText(app.session, notes.diario);
    await focusEditor(app.session);
    await app.session.type("Vedi [[pia");
    const offered = await waitForSnapshot(
      "the completions",
      () => app.session.execute<string[]>(`return [...document.querySelectorAll(".cm-tooltip-autocomplete li .cm-completionLabel")].map((l) => l.textContent);`),
      (labels) => labels.length > 0,
    );
    expect(offered[0]).toBe("Piano");
    await settledScreenshot(app, "links-completion");
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot("the completed link", () => editorText(app.session), (t) => t === `${notes.diario}Vedi [[Piano]]`);
    const { line } = await caret(app.session);
    expect(line).toBe(notes.diario.split("\n").length);
    await waitFor("the save", () => readFileSync(at("Diario.md"), "utf8") === `${notes.diario}Vedi [[Piano]]`);
  });

  it("the notes that link to the open one are listed with their lines; one opens at its link", async () => {
    await reopenWith(app, { vault, active: at("progetti/Piano.md") });
    await waitForEditorText(app.session, notes.piano);
    await app.session.click(await app.session.find('header button[title="Mostra collegamenti in entrata"]'));
    const listed = await waitForSnapshot(
      "the backlinks",
      () => app.session.execute<string[]>(`return [...document.querySelectorAll("[data-backlink]")].map((b) => b.getAttribute("data-backlink"));`),
      (list) => list.length >= 3,
    );
    expect(listed).toEqual([`${at("Diario.md")}:3`, `${at("Diario.md")}:4`, `${at("Indice.md")}:3`, `${at("Indice.md")}:6`]);
    await settledScreenshot(app, "links-backlinks");

    await app.session.click(await app.session.find(`[data-backlink="${at("Diario.md")}:3"]`));
    await waitForEditorText(app.session, `${notes.diario}Vedi [[Piano]]`);
    expect(await caret(app.session)).toEqual({ line: 3, selected: "[[Piano#Conclusione]]" });
    await app.session.click(await app.session.find('button[title="Chiudi collegamenti"]'));
  });

  it("renaming a linked note offers to update its links; yes writes them, the open note's in the editor, undoable", async () => {
    await reopenWith(app, { vault, active: at("Diario.md") });
    const diario = `${notes.diario}Vedi [[Piano]]`;
    await waitForEditorText(app.session, diario);
    const indiceBefore = readFileSync(at("Indice.md"), "utf8");

    await renameRow(app.session, at("progetti/Piano.md"), "Progetto");
    expect(await dialogText(app.session, "Aggiorna collegamenti")).toContain("Aggiornare 4 collegamenti in 2 note?");
    await settledScreenshot(app, "links-update-question");
    await answer(app.session, "Aggiorna collegamenti", "Aggiorna");

    await waitFor("the index written anew", () => readFileSync(at("Indice.md"), "utf8") !== indiceBefore);
    expect(readFileSync(at("Indice.md"), "utf8")).toBe(
      indiceBefore.replace("[[progetti/piano|il piano]]", "[[Progetto|il piano]]").replace("(progetti/Piano.md#conclusione)", "(progetti/Progetto.md#conclusione)"),
    );
    const updated = "# Diario\n\nOggi ho riletto il [[Progetto#Conclusione]].\nVedi [[Progetto]]";
    await waitForEditorText(app.session, updated);
    await waitFor("the open note saved", () => readFileSync(at("Diario.md"), "utf8") === updated);

    // One step back takes the links back, in the editor.
    await focusEditor(app.session);
    await app.session.keys(["z"], [Keys.Control]);
    await waitForEditorText(app.session, diario);
    await app.session.keys(["z"], [Keys.Shift, Keys.Control]);
    await waitForEditorText(app.session, updated);
  });

  it("a declined update changes no note", async () => {
    await reopenWith(app, { vault, active: at("Indice.md") });
    await waitForEditorText(app.session, readFileSync(at("Indice.md"), "utf8"));
    const before = snapshot(vault);
    await renameRow(app.session, at("luoghi/Città.md"), "Paese");
    expect(await dialogText(app.session, "Aggiorna collegamenti")).toContain("Aggiornare 1 collegamento in 1 nota?");
    await answer(app.session, "Aggiorna collegamenti", "Non aggiornare");
    await waitFor("the renamed file", () => existsSync(at("luoghi/Paese.md")));
    // Time for a write that should not happen.
    await new Promise((r) => setTimeout(r, 1500));
    const after = snapshot(vault);
    const expected: Record<string, string> = { ...before, "luoghi/Paese.md": before["luoghi/Città.md"] };
    delete expected["luoghi/Città.md"];
    expect(after).toEqual(expected);
    // The link now reaches no note, and says so.
    await waitFor("the link to look unmade", async () =>
      app.session.execute<boolean>(`return document.querySelector('[data-export-target="true"] a[data-wiki="CITTA"]').classList.contains("wiki-link-unresolved");`),
    );
    await settledScreenshot(app, "links-declined");
  });
});
