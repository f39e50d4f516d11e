// Stories about writing in a note: when edits reach the disk, explicit saves,
// line endings, switching notes and undo, closing the window mid-edit, and
// the three view modes.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import {
  buildVault,
  clickRow,
  editorText,
  focusEditor,
  header,
  installKeyClock,
  lastKeyAt,
  reopenWith,
  settledScreenshot,
  statusBar,
  waitForEditorText,
  WriteWatcher,
} from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import { Keys } from "./harness/webdriver";

const notes = {
  "diario.md": "# Diario\n\nOggi ho scritto.\n",
  "lista.md": "# Lista\n\n- uno\n- due\n",
  "da-windows.md": "# Da Windows\r\n\r\nRiga uno\r\nRiga due\r\n",
  "chiusura.md": "# Chiusura\n",
  "vista.md": [
    "# Viaggio in Sicilia",
    "",
    "Appunti del **secondo giorno**: partenza da _Palermo_ verso Cefalù.",
    "",
    "## Tappe",
    "",
    "- Monreale",
    "- Cefalù",
    "- [ ] prenotare il traghetto",
    "",
    "| Giorno | Km |",
    "| --- | --- |",
    "| 1 | 70 |",
    "",
    "```ts",
    "const tappe = 3;",
    "```",
    "",
  ].join("\n"),
};

describe("writing in a note", () => {
  let app: App;
  let vault: string;
  const note = (name: keyof typeof notes) => join(vault, name);
  const onDisk = (name: keyof typeof notes) => readFileSync(note(name), "utf8");

  async function open(name: keyof typeof notes, expected: string = notes[name]): Promise<void> {
    await clickRow(app.session, note(name));
    await waitForEditorText(app.session, expected);
  }

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/appunti"), notes);
    await reopenWith(app, { vault, active: null });
    await installKeyClock(app.session);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("typing writes nothing until a second of quiet, then exactly one write, and the marker goes", async () => {
    await open("diario.md");
    const writes = new WriteWatcher(note("diario.md"));
    try {
      await focusEditor(app.session);
      // Keys a quarter of a second apart: nearly three seconds of typing, never a second of quiet.
      await app.session.typeWithPauses("Poi ho corretto.", 180);
      const typedAt = await lastKeyAt(app.session);
      expect(writes.count).toBe(0);
      expect(await header(app.session)).toMatchObject({ title: "diario", unsaved: true });
      expect((await statusBar(app.session)).state).toBe("modifiche non salvate");

      await writes.waitForWrites(1);
      expect(writes.writes[0].at - typedAt).toBeGreaterThanOrEqual(990);
      expect(onDisk("diario.md")).toBe(notes["diario.md"] + "Poi ho corretto.");
      await waitFor("the marker to go", async () => !(await header(app.session)).unsaved);
      const bar = await statusBar(app.session);
      expect(bar.state).toMatch(/^salvato \d\d:\d\d:\d\d$/);
      expect(bar.stats).toEqual(["8 parole", "43 car.", "4 righe", "~12 token", "1 min lettura"]);
      await sleep(1500);
      expect(writes.count).toBe(1);
    } finally {
      writes.close();
    }
  });

  it("Ctrl+S and Meta+S save at once, even with nothing changed; Ctrl+Shift+S does not", async () => {
    const writes = new WriteWatcher(note("diario.md"));
    try {
      await focusEditor(app.session);
      await app.session.keys(["S"], [Keys.Control, Keys.Shift]);
      await sleep(1500);
      expect(writes.count).toBe(0);
      for (const [n, modifier] of [[1, Keys.Control], [2, Keys.Meta]] as const) {
        await app.session.keys(["s"], [modifier]);
        await writes.waitForWrites(n);
      }
      // An explicit save makes the note clean, so the pending autosave never runs.
      await app.session.type("!");
      // The save comes after the edit has reached the document: under load
      // the typed key can still be on its way when Ctrl+S is pressed.
      await waitForEditorText(app.session, notes["diario.md"] + "Poi ho corretto.!");
      await app.session.keys(["s"], [Keys.Control]);
      await writes.waitForWrites(3);
      await sleep(1500);
      expect(writes.count).toBe(3);
      expect(onDisk("diario.md")).toBe(notes["diario.md"] + "Poi ho corretto.!");
      expect(await editorText(app.session)).toBe(onDisk("diario.md"));
    } finally {
      writes.close();
    }
  });

  it("a note with CR LF line breaks shows as changed at once and is written back with LF a second later", async () => {
    const writes = new WriteWatcher(note("da-windows.md"));
    try {
      const lf = notes["da-windows.md"].replaceAll("\r\n", "\n");
      await open("da-windows.md", lf);
      // The marker is drawn with the next render, a moment after the editor shows the text.
      await waitFor("the marker", async () => (await header(app.session)).unsaved || writes.count > 0);
      expect(writes.count).toBe(0);
      await writes.waitForWrites(1);
      expect(onDisk("da-windows.md")).toBe(lf);
      await waitFor("the marker to go", async () => !(await header(app.session)).unsaved);
      await sleep(1500);
      expect(writes.count).toBe(1);
    } finally {
      writes.close();
    }
  });

  it("switching notes within a second of an edit writes that edit to its own note", async () => {
    await open("diario.md", onDisk("diario.md"));
    const before = { diario: onDisk("diario.md"), lista: onDisk("lista.md") };
    const listaWrites = new WriteWatcher(note("lista.md"));
    try {
      await focusEditor(app.session);
      await app.session.type(" fretta");
      await clickRow(app.session, note("lista.md"));
      await waitForEditorText(app.session, before.lista);
      await waitFor("the edit in diario.md", () => onDisk("diario.md") === before.diario + " fretta");
      expect((await header(app.session)).unsaved).toBe(false);
      await sleep(1500);
      expect(listaWrites.count).toBe(0);
      expect(onDisk("lista.md")).toBe(before.lista);
    } finally {
      listaWrites.close();
    }
  });

  it("undo in a newly opened note never brings back the previous note's text", async () => {
    const lista = notes["lista.md"];
    const writes = new WriteWatcher(note("lista.md"));
    try {
      await focusEditor(app.session);
      for (let i = 0; i < 3; i++) await app.session.keys(["z"], [Keys.Control]);
      await sleep(300);
      expect(await editorText(app.session)).toBe(lista);
      expect((await header(app.session)).unsaved).toBe(false);

      // Its own edits still undo, and no further.
      await app.session.type("- tre");
      await app.session.keys(["z"], [Keys.Control]);
      await app.session.keys(["z"], [Keys.Control]);
      await app.session.keys(["z"], [Keys.Control]);
      await waitForEditorText(app.session, lista);
      await sleep(1500);
      expect(onDisk("lista.md")).toBe(lista);
      expect(await editorText(app.session)).toBe(lista);
      expect((await header(app.session)).unsaved).toBe(false);
    } finally {
      writes.close();
    }
  });

  it("an edit typed just before the window closes is on disk afterwards", async () => {
    await open("chiusura.md");
    await focusEditor(app.session);
    await app.session.type("ultime parole");
    await app.restart();
    expect(onDisk("chiusura.md")).toBe(notes["chiusura.md"] + "ultime parole");
    await waitForEditorText(app.session, onDisk("chiusura.md"));
    expect(await header(app.session)).toMatchObject({ title: "chiusura", unsaved: false });
  });

  it.each(["editor", "split", "preview"] as const)("the %s view shows a note in the vault", async (mode) => {
    await app.session.setWindowRect(deskSize);
    await open("vista.md");
    const label = { editor: "Editor", split: "Split", preview: "Preview" }[mode];
    await app.session.click(await app.session.find(`header button[title="${label}"]`));
    await waitFor(`the ${mode} view`, async () =>
      (await app.session.attribute(await app.session.find(`header button[title="${label}"]`), "aria-pressed")) === "true");
    const layout = await app.session.execute<{ editor: boolean; toolbar: boolean; preview: boolean }>(`return {
      editor: !!document.querySelector(".cm-editor"),
      toolbar: !!document.querySelector('button[title="Titolo H1"]'),
      preview: !!document.querySelector('[data-export-target="true"]'),
    }`);
    expect(layout).toEqual({ editor: mode !== "preview", toolbar: mode !== "preview", preview: mode !== "editor" });
    if (mode !== "preview") expect(await editorText(app.session)).toBe(notes["vista.md"]);
    await sleep(300);
    await settledScreenshot(app, `notes-view-${mode}`);
  });
});
