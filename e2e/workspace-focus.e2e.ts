// Stories about where the keyboard goes: after quick open, a new note, a
// rename given up and every dialog, the next key lands where the user will
// type next, even when it is pressed at once. And names stay notes: a rename
// changes the base name, keeps the extension, and warns before a note would
// leave the tree.

import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import { buildVault, clickRow, editorText, focusEditor, pressOnRow, reopenWith, settledScreenshot, treeRows, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { Keys } from "./harness/webdriver";

const F2 = "\uE032";

const notes = {
  "diario.md": "# Diario\n",
  "bozza.md": "# Bozza\n",
  "riassunto.md": "# Riassunto\n",
};

describe("the keyboard goes where the user types next", () => {
  let app: App;
  let vault: string;
  const at = (name: string) => join(vault, name);
  const nameField = () =>
    app.session.execute<{ path: string; value: string; from: number; to: number; focused: boolean } | null>(`
      const f = document.querySelector('input[aria-label="Nuovo nome"]');
      return f && { path: f.getAttribute("data-rename-path"), value: f.value, from: f.selectionStart, to: f.selectionEnd, focused: document.activeElement === f };`);
  const focusedRow = () => app.session.execute<string | null>(`return document.activeElement && document.activeElement.getAttribute("data-path");`);

  beforeAll(async () => {
    app = await App.launch();
    await app.session.setWindowRect(deskSize);
    vault = buildVault(join(app.home, "Documenti/tasti"), notes);
    await reopenWith(app, { vault, active: at("diario.md") });
    await waitForEditorText(app.session, notes["diario.md"]);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("quick open's Enter puts the caret in the chosen note: keys pressed at once land there, none in the note left", async () => {
    await focusEditor(app.session);
    await app.session.keys(["p"], [Keys.Control]);
    const input = await waitFor("the quick open field", async () => (await app.session.findAll('[aria-label="Apri nota"] input'))[0]);
    await app.session.sendKeysTo(input, "bozza");
    await waitFor("bozza first", () => app.session.execute<boolean>(`const r = document.querySelector('[data-note-idx="0"]'); return !!r && r.textContent.includes("bozza");`));
    await app.session.keys([Keys.Enter, ..."Subito"]);
    const text = await waitFor("the keys in bozza", async () => {
      const t = await editorText(app.session);
      return t !== null && t.includes("Subito") ? t : undefined;
    });
    expect(text!.replace("Subito", "")).toBe(notes["bozza.md"]);
    await waitFor("bozza saved", () => readFileSync(at("bozza.md"), "utf8").includes("Subito"));
    expect(readFileSync(at("diario.md"), "utf8")).toBe(notes["diario.md"]);
  });

  it("Nuova nota asks for the name in the tree; keys typed at once name it, Enter keeps it and writing goes on in the note", async () => {
    await app.session.click(await app.session.find('aside button[title="Nuova nota"]'));
    await app.session.keys([..."piano", Keys.Enter, ..."Prima riga"]);
    await waitFor("the named note", () => existsSync(at("piano.md"))).catch(async (e) => {
      throw new Error(`${(e as Error).message}; files ${JSON.stringify(readdirSync(vault))}, field ${JSON.stringify(await nameField())}, log ${app.log.slice(-600)}`);
    });
    await waitFor("its text on disk", () => readFileSync(at("piano.md"), "utf8") === "# nuova nota\n\nPrima riga").catch(async (e) => {
      throw new Error(`${(e as Error).message}; disk ${JSON.stringify(readFileSync(at("piano.md"), "utf8"))}, editor ${JSON.stringify(await editorText(app.session))}, files ${JSON.stringify(readdirSync(vault))}`);
    });
    expect(existsSync(at("nuova-nota.md"))).toBe(false);
    const rows = await treeRows(app.session);
    expect(rows.find((r) => r.path === at("piano.md"))).toMatchObject({ label: "piano", active: true });
    await settledScreenshot(app, "focus-new-note-named");
  });

  it("Escape on the new note's name keeps the offered one, and writing goes on in the note", async () => {
    await app.session.click(await app.session.find('aside button[title="Nuova nota"]'));
    const field = await waitFor("the name field", nameField);
    // The base name is selected, ready to be typed over.
    expect(field!).toMatchObject({ path: at("nuova-nota.md"), value: "nuova-nota.md", from: 0, to: "nuova-nota".length, focused: true });
    await app.session.keys([Keys.Escape, ..."Testo"]);
    await waitFor("its text on disk", () => existsSync(at("nuova-nota.md")) && readFileSync(at("nuova-nota.md"), "utf8") === "# nuova nota\n\nTesto");
  });

  it("Escape in a rename gives the focus back to the row", async () => {
    await pressOnRow(app.session, at("diario.md"), F2);
    await waitFor("the name field", nameField);
    await app.session.keys([Keys.Escape]);
    await waitFor("the row focused", async () => (await focusedRow()) === at("diario.md"));
    // The next key acts on that row at once.
    await app.session.keys([F2]);
    expect(await waitFor("the field again", nameField)).toMatchObject({ path: at("diario.md") });
    await app.session.keys([Keys.Escape]);
  });

  it("every dialog gives the focus back to where it came from", async () => {
    await clickRow(app.session, at("diario.md"));
    await waitForEditorText(app.session, notes["diario.md"]);
    const opens: [string, string[], string[]][] = [
      ["the palette", ["k"], [Keys.Control]],
      ["quick open", ["p"], [Keys.Control]],
      ["the settings", [","], [Keys.Control]],
    ];
    let typed = "";
    for (const [name, keys, modifiers] of opens) {
      await focusEditor(app.session);
      await app.session.keys(keys, modifiers);
      await waitFor(`${name} open`, () => app.session.execute<boolean>(`return !!document.querySelector('[aria-modal="true"]');`));
      await app.session.keys([Keys.Escape, "x"]);
      typed += "x";
      await waitFor(`the key after closing ${name} in the note`, async () => (await editorText(app.session)) === notes["diario.md"] + typed);
    }
  });

  it("a rename changes the base name and keeps the extension; another extension is warned about", async () => {
    await pressOnRow(app.session, at("riassunto.md"), F2);
    expect(await waitFor("the name field", nameField)).toMatchObject({ value: "riassunto.md", from: 0, to: "riassunto".length });
    await app.session.keys([..."sintesi", Keys.Enter]);
    await waitFor("the renamed note", () => existsSync(at("sintesi.md")));
    expect(existsSync(at("sintesi"))).toBe(false);
    await waitFor("the renamed row focused", async () => (await focusedRow()) === at("sintesi.md"));

    await app.session.keys([F2]);
    await waitFor("the name field", nameField);
    await app.session.keys(["a"], [Keys.Control]);
    await app.session.type("sintesi.pdf");
    const warning = await waitFor("the warning", () =>
      app.session.execute<string | null>(`const w = document.querySelector('aside [role="status"]'); return w && w.textContent;`),
    );
    expect(warning).toBe("«sintesi.pdf» non è una nota: il file uscirà dall'albero del vault.");
    await settledScreenshot(app, "rename-leaves-tree-warning");
    await app.session.keys([Keys.Escape]);
    expect(existsSync(at("sintesi.md"))).toBe(true);
  });
});
