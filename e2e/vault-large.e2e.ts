// Stories about a vault one cannot scroll through: finding a note by a
// piece of its name, finding text across every note, and renaming, moving
// and deleting notes from the tree.

import { waitForSnapshot } from "./harness/snapshot";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import {
  buildVault,
  clickRow,
  editorText,
  focusEditor,
  header,
  pressOnRow,
  reopenWith,
  settledScreenshot,
  treeRows,
  waitForEditorText,
} from "./harness/notes";
import { waitFor } from "./harness/processes";
import { Keys, type Session } from "./harness/webdriver";

const F2 = "\uE032";
const Delete = "\uE017";

// A few hundred notes in nested folders, and the handful the stories use.
function fixture(): Record<string, string | Buffer> {
  const spec: Record<string, string | Buffer> = {
    "viaggi/Città d'arte.md": "# Città d'arte\n\nFirenze e Siena.\n",
    "viaggi/mare.md": "# Mare\n",
    "ricette/risotto.md": "# Risotto\n\nServe il brodo.\nAggiungere lo Zafferano alla fine.\n",
    // Not valid UTF-8: its automatic save stays suspended, so what is typed
    // into it stays unsaved for as long as the story needs.
    "spesa.md": Buffer.concat([Buffer.from("# Spesa\n\nlatte \xff\n", "latin1")]),
    "bozza.md": "# Bozza\n\nprima stesura\n",
    "a.md": "# A\n",
    "b.md": "# B\n",
    "da spostare.md": "# Da spostare\n",
    "archivio/vecchio.md": "# Vecchio\n",
    "cestino/via.md": "# Via\n",
    "cestino/resta.md": "# Resta\n",
  };
  // The bulk sits in a folder closed at first, so the rows the stories use are all on screen.
  for (let f = 0; f < 20; f++) for (let n = 0; n < 15; n++) spec[`storico/anni/area-${f}/nota-${n}.md`] = `# Nota ${f}.${n}\n\ntesto qualunque ${n}\n`;
  return spec;
}

/** The editor's selection and the text it covers. */
function selection(session: Session): Promise<{ from: number; to: number; text: string; line: number }> {
  return session.execute(`
    const content = document.querySelector(".cm-content");
    const view = content.cmTile.root.view;
    const { from, to } = view.state.selection.main;
    return { from, to, text: view.state.sliceDoc(from, to), line: view.state.doc.lineAt(from).number };`);
}

async function searchResults(session: Session): Promise<{ path: string; lines: { line: number; text: string; marked: string[] }[] }[]> {
  return session.execute(`
    return [...document.querySelectorAll("[data-result-path]")].map((s) => ({
      path: s.getAttribute("data-result-path"),
      lines: [...s.querySelectorAll("[data-result-line]")].map((b) => ({
        line: Number(b.getAttribute("data-result-line")),
        text: b.children[1].textContent,
        marked: [...b.querySelectorAll("mark")].map((m) => m.textContent),
      })),
    }));`);
}


async function rowCenter(session: Session, path: string): Promise<{ x: number; y: number }> {
  return session.execute(
    `const b = [...document.querySelectorAll("aside button[data-path]")].find((b) => b.getAttribute("data-path") === arguments[0]);
     const r = b.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    path,
  );
}


function trashed(home: string): string[] {
  const files = join(home, ".local/share/Trash/files");
  return existsSync(files) ? readdirSync(files) : [];
}

describe("a large vault: find, rename, move, delete", () => {
  let app: App;
  let vault: string;
  const at = (rel: string) => join(vault, rel);

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/grande"), fixture());
    await reopenWith(app, { vault, active: null });
    await waitForSnapshot("the vault's tree", () => treeRows(app.session), (rows) => rows.some((r) => r.label === "bozza"));
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("quick open finds a note by a partial name typed without accents and opens it", async () => {
    await app.session.keys(["p"], [Keys.Control]);
    const input = await waitFor("the quick open field", async () => (await app.session.findAll('[aria-label="Apri nota"] input'))[0]);
    await app.session.sendKeysTo(input, "citta");
    const first = await waitFor("the first result", async () =>
      app.session.execute<{ label: string; folder: string } | null>(`
        const row = document.querySelector('[data-note-idx="0"]');
        return row && { label: row.children[1].textContent, folder: row.children[2].textContent };`),
    );
    expect(first).toEqual({ label: "Città d'arte", folder: "viaggi" });
    await settledScreenshot(app, "vault-quick-open");
    await app.session.keys([Keys.Enter]);
    await waitForEditorText(app.session, "# Città d'arte\n\nFirenze e Siena.\n");
    expect((await header(app.session)).title).toBe("Città d'arte");
    expect(await app.session.findAll('[aria-label="Apri nota"]')).toHaveLength(0);
  });

  it("quick open walks far down a long list with the arrows, the chosen note always on screen, and opens it", async () => {
    await app.session.keys(["p"], [Keys.Control]);
    const input = await waitFor("the quick open field", async () => (await app.session.findAll('[aria-label="Apri nota"] input'))[0]);
    await app.session.sendKeysTo(input, "nota");
    await waitFor("the notes listed", () => app.session.execute<boolean>(`return document.querySelector('[data-note-idx="0"]')?.textContent.startsWith("nota-")`));
    await app.session.keys(Array.from({ length: 60 }, () => Keys.ArrowDown));
    // Where the selected row is, against the list's box, and how many rows are drawn at all.
    const view = await waitForSnapshot(
      "the 61st note selected",
      () =>
        app.session.execute<{ index: string; path: string; inside: boolean; drawn: number } | null>(`
          const row = [...document.querySelectorAll("[data-note-idx]")].find((r) => r.className.includes("bg-emerald-500/10"));
          if (!row) return null;
          const list = row.closest(".overflow-y-auto").getBoundingClientRect();
          const box = row.getBoundingClientRect();
          return {
            index: row.getAttribute("data-note-idx"),
            path: row.getAttribute("data-note-path"),
            inside: box.top >= list.top - 1 && box.bottom <= list.bottom + 1,
            drawn: document.querySelectorAll("[data-note-idx]").length,
          };`),
      (v) => v?.index === "60",
    );
    expect(view!.inside).toBe(true);
    expect(view!.drawn).toBeLessThan(100);
    const [, area, note] = /area-(\d+)\/nota-(\d+)\.md$/.exec(view!.path)!;
    await settledScreenshot(app, "vault-quick-open-far-down");
    await app.session.keys([Keys.Enter]);
    await waitForEditorText(app.session, `# Nota ${area}.${note}\n\ntesto qualunque ${note}\n`);
    expect(await app.session.findAll('[aria-label="Apri nota"]')).toHaveLength(0);
  });

  it("search finds a word in a closed note and in the open note's unsaved text, and opens it at the line", async () => {
    await clickRow(app.session, at("spesa.md"));
    await waitFor("the note in the editor", async () => (await editorText(app.session))?.startsWith("# Spesa"));
    await focusEditor(app.session);
    await app.session.type("zafferano");
    expect(readFileSync(at("spesa.md"), "latin1")).not.toContain("zafferano");

    await app.session.keys(["F"], [Keys.Control, Keys.Shift]);
    const field = await waitFor("the search field", async () => (await app.session.findAll('input[aria-label="Testo da cercare"]'))[0]);
    await app.session.sendKeysTo(field, "ZAFFERANO");
    const expected = [
      { path: at("ricette/risotto.md"), lines: [{ line: 4, text: "Aggiungere lo Zafferano alla fine.", marked: ["Zafferano"] }] },
      { path: at("spesa.md"), lines: [{ line: 4, text: "zafferano", marked: ["zafferano"] }] },
    ];
    // Searches run while the word is typed; the last one has the final say.
    const finished = () =>
      app.session.execute<boolean>(`return document.querySelector("[data-search-status]").getAttribute("data-search-status") === "done"`);
    await waitFor("the search for the whole word", async () =>
      (await finished()) && isDeepStrictEqual(await searchResults(app.session), expected),
    ).catch(async (e) => {
      throw new Error(`${(e as Error).message}; results: ${JSON.stringify(await searchResults(app.session))}`);
    });
    expect(await searchResults(app.session)).toEqual(expected);
    await settledScreenshot(app, "vault-search-results");

    const hit = (await app.session.findAll(`[data-result-path="${at("ricette/risotto.md")}"] [data-result-line="4"]`))[0];
    await app.session.click(hit);
    await waitFor("the match selected in the opened note", async () => (await selection(app.session)).text === "Zafferano");
    expect(await selection(app.session)).toMatchObject({ line: 4, text: "Zafferano" });
    expect((await header(app.session)).title).toBe("risotto");
    // The scrolled-to line is on screen.
    expect(await app.session.execute<boolean>(`
      const view = document.querySelector(".cm-content").cmTile.root.view;
      const at = view.coordsAtPos(view.state.selection.main.from), box = view.scrollDOM.getBoundingClientRect();
      return !!at && at.top >= box.top && at.bottom <= box.bottom;`)).toBe(true);
    await settledScreenshot(app, "vault-search-opened");
    await app.session.click(await app.session.find('button[title="Chiudi ricerca"]'));
  });

  it("renaming the open note writes its pending edits to the new name; tree and header follow", async () => {
    await clickRow(app.session, at("bozza.md"));
    await waitForEditorText(app.session, "# Bozza\n\nprima stesura\n");
    await focusEditor(app.session);
    await app.session.type("seconda");
    await pressOnRow(app.session, at("bozza.md"), F2);
    await waitFor("the name field", async () => (await app.session.findAll('input[aria-label="Nuovo nome"]')).length === 1);
    // The name without its extension is selected: typing replaces it.
    await app.session.type("definitiva");
    await app.session.keys([Keys.Enter]);

    await waitFor("the new file", () => existsSync(at("definitiva.md")));
    expect(existsSync(at("bozza.md"))).toBe(false);
    await waitFor("the edits on disk", () => readFileSync(at("definitiva.md"), "utf8") === "# Bozza\n\nprima stesura\nseconda");
    const rows = await waitForSnapshot("the renamed row", () => treeRows(app.session), (r) => r.some((x) => x.label === "definitiva"));
    expect(rows.find((r) => r.label === "definitiva")).toMatchObject({ active: true, path: at("definitiva.md") });
    expect(rows.some((r) => r.label === "bozza")).toBe(false);
    expect(await header(app.session)).toMatchObject({ title: "definitiva", unsaved: false });

    // Typing goes on into the renamed note, never back to the old name.
    await focusEditor(app.session);
    await app.session.type("!");
    await waitFor("the next save", () => readFileSync(at("definitiva.md"), "utf8").endsWith("seconda!"));
    expect(existsSync(at("bozza.md"))).toBe(false);
    await settledScreenshot(app, "vault-rename-open-note");
  });

  it("renaming onto a name that exists is refused with a message and changes nothing", async () => {
    await pressOnRow(app.session, at("a.md"), F2);
    await waitFor("the name field", async () => (await app.session.findAll('input[aria-label="Nuovo nome"]')).length === 1);
    await app.session.type("b");
    await app.session.keys([Keys.Enter]);
    const message = await waitFor("the refusal", async () =>
      app.session.execute<string | null>(`const a = document.querySelector('aside [role="alert"]'); return a && a.textContent;`),
    );
    expect(message).toBe("Esiste già un elemento chiamato «b.md» in questa cartella");
    expect(readFileSync(at("a.md"), "utf8")).toBe("# A\n");
    expect(readFileSync(at("b.md"), "utf8")).toBe("# B\n");
    await settledScreenshot(app, "vault-rename-refused");
    await app.session.keys([Keys.Escape]);
    await waitFor("the field to close", async () => (await app.session.findAll('input[aria-label="Nuovo nome"]')).length === 0);
    expect((await treeRows(app.session)).some((r) => r.label === "a")).toBe(true);
  });

  it("dragging a note onto a folder moves it there", async () => {
    await app.session.pointerDrag(await rowCenter(app.session, at("da spostare.md")), await rowCenter(app.session, at("archivio")), 6, 30);
    await waitFor("the moved file", () => existsSync(at("archivio/da spostare.md")));
    expect(existsSync(at("da spostare.md"))).toBe(false);
    expect(readFileSync(at("archivio/da spostare.md"), "utf8")).toBe("# Da spostare\n");
    const rows = await waitForSnapshot("the moved row", () => treeRows(app.session), (r) => r.some((x) => x.path === at("archivio/da spostare.md")));
    expect(rows.find((r) => r.path === at("archivio/da spostare.md"))!.indent).toBe(8 + 12 + 14);
    await settledScreenshot(app, "vault-drag-moved");
  });

  it("deleting asks first: cancel keeps the note, confirming sends it to the trash", async () => {
    await pressOnRow(app.session, at("cestino/via.md"), Delete);
    const question = await waitFor("the confirmation", async () =>
      app.session.execute<string | null>(`const d = document.querySelector('[role="alertdialog"]'); return d && d.textContent;`),
    );
    expect(question).toContain("La nota «via.md» verrà spostata nel cestino.");
    await app.session.click(await app.session.find('[role="alertdialog"] button:first-of-type'));
    await waitFor("the dialog to close", async () => (await app.session.findAll('[role="alertdialog"]')).length === 0);
    expect(existsSync(at("cestino/via.md"))).toBe(true);
    expect(trashed(app.home)).not.toContain("via.md");

    await pressOnRow(app.session, at("cestino/via.md"), Delete);
    await waitFor("the confirmation", async () => (await app.session.findAll('[role="alertdialog"]')).length === 1);
    await settledScreenshot(app, "vault-trash-confirm");
    await app.session.keys([Keys.Enter]);
    await waitFor("the note in the trash", () => trashed(app.home).includes("via.md"));
    expect(existsSync(at("cestino/via.md"))).toBe(false);
    expect(readFileSync(join(app.home, ".local/share/Trash/files/via.md"), "utf8")).toBe("# Via\n");
    const rows = await waitForSnapshot("the row to go", () => treeRows(app.session), (r) => !r.some((x) => x.path === at("cestino/via.md")));
    expect(rows.some((r) => r.path === at("cestino/resta.md"))).toBe(true);
    await settledScreenshot(app, "vault-trashed");
  });
});
