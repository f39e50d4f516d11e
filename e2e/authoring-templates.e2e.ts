// Templates in a note of a vault: picked from the slash menu or the palette,
// filled in the dialog and saved to disk with the note.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness/app";
import { launchAtDesk } from "./harness/fixtures";
import {
  caretToDocumentEnd,
  editorSnapshot,
  palette,
  settledScreenshot,
  slashMenu,
  templateDialog,
} from "./harness/authoring";
import { chooseInFileDialog } from "./harness/desktop";
import { sleep, waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const original = "# Revisione\n\nTesto iniziale.\n";

const filledReview = [
  "<task>",
  "Esegui una code review del seguente snippet in ts.",
  "Concentrati su: gestione errori.",
  "",
  "Per ogni problema trovato:",
  "- riga e citazione del codice",
  "- perché è un problema",
  "- proposta di fix concreta",
  "</task>",
  "",
  "<code>",
  "```ts",
  "const a = 1;",
  "const b = 2;",
  "```",
  "</code>",
  "",
].join("\n");

// Only the first field filled: the others stay variables.
const partlyFilledClaude = [
  "<persona>",
  "Sei un revisore. Costo: $& e $1",
  "</persona>",
  "",
  "<context>",
  "{{contesto}}",
  "</context>",
  "",
  "<task>",
  "{{task}}",
  "</task>",
  "",
  "<constraints>",
  "{{vincoli}}",
  "</constraints>",
  "",
  "<output_format>",
  "{{output}}",
  "</output_format>",
  "",
].join("\n");

describe("templates in a note of a vault", () => {
  let app: App;
  let vault: string;
  let note: string;

  const onDisk = () => readFileSync(note, "utf8");
  const waitForDisk = (what: string, text: string) =>
    waitFor(what, () => onDisk() === text, 15000).catch((e) => {
      throw new Error(`${(e as Error).message}; on disk: ${JSON.stringify(onDisk())}`);
    });

  beforeAll(async () => {
    app = await launchAtDesk();
    vault = join(app.home, "Documenti/prompt");
    mkdirSync(vault, { recursive: true });
    note = join(vault, "revisione.md");
    writeFileSync(note, original);
    writeFileSync(join(vault, "appunti.md"), "# Appunti\n");
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("opens the vault from the palette through the folder dialog and opens a note", async () => {
    await app.session.keys(["k"], [Keys.Control]);
    await waitForSnapshot("the palette", () => palette(app.session), (p) => !!p?.inputFocused);
    await app.session.type("apri vault");
    await waitForSnapshot("one action", () => palette(app.session), (p) => p?.labels.join() === "Apri vault…");
    await app.session.keys([Keys.Enter]);
    await chooseInFileDialog("Scegli la cartella vault", vault);
    const row = await waitFor("the note in the sidebar", async () => {
      const rows = await app.session.findAll(`button[data-path="${note}"]`);
      return rows[0];
    });
    await app.session.click(row);
    await waitForSnapshot("the note's text", () => editorSnapshot(app.session), (s) => s.text === original);
  });

  it("fills Code review picked from the slash menu and saves the filled body where the slash was", async () => {
    await caretToDocumentEnd(app.session);
    await app.session.type("/review");
    const menu = await waitForSnapshot("the menu for /review", () => slashMenu(app.session), (m) => m?.labels.length === 1);
    expect(menu).toMatchObject({ labels: ["Code review"], groups: ["Template"], selected: 0 });
    await app.session.keys([Keys.Enter]);

    const dialog = await waitForSnapshot(
      "the dialog with its first field focused",
      () => templateDialog(app.session),
      (d) => d?.focusedField === 0,
    );
    expect(dialog).toMatchObject({
      title: "Code review",
      description: "Richiesta di revisione codice mirata su un focus specifico",
      captions: ["{{linguaggio}}", "{{focus}}", "{{codice}}"],
      placeholders: ["Valore per linguaggio…", "Valore per focus…", "Valore per codice…"],
      values: ["", "", ""],
    });
    // The slash and the query are gone before anything is filled.
    expect((await editorSnapshot(app.session)).text).toBe(original);

    await app.session.type("ts");
    await app.session.keys([Keys.Tab]);
    await app.session.type("gestione errori");
    await app.session.keys([Keys.Tab]);
    await app.session.type("const a = 1;");
    // Plain Enter is a line break inside a field.
    await app.session.keys([Keys.Enter]);
    await app.session.type("const b = 2;");
    await waitForSnapshot(
      "the typed values",
      () => templateDialog(app.session),
      (d) => d?.values[2] === "const a = 1;\nconst b = 2;",
    );
    expect((await templateDialog(app.session))!.values).toEqual(["ts", "gestione errori", "const a = 1;\nconst b = 2;"]);
    await settledScreenshot(app, "authoring-template-dialog");

    await app.session.keys([Keys.Enter], [Keys.Control]);
    await waitForSnapshot("the dialog to close", () => templateDialog(app.session), (d) => d === null);
    const after = await waitForSnapshot("the filled body", () => editorSnapshot(app.session), (s) => s.text !== original);
    expect(after.text).toBe(original + filledReview);
    expect(after.head).toBe(after.text.length);
    expect(after.focused).toBe(true);
    await waitForDisk("the autosave of the filled body", original + filledReview);
    await settledScreenshot(app, "authoring-template-inserted");
  });

  it("keeps the slash removed when the dialog is cancelled, and lets the palette swap the template", async () => {
    const start = original + filledReview;
    await caretToDocumentEnd(app.session);
    await app.session.type("/debug");
    await waitForSnapshot("the menu for /debug", () => slashMenu(app.session), (m) => m?.labels.join() === "Debugging assist");
    await app.session.keys([Keys.Enter]);
    const debug = await waitForSnapshot("the debugging dialog", () => templateDialog(app.session), (d) => d?.focusedField === 0);
    expect(debug!.captions).toEqual(["{{problema}}", "{{contesto}}", "{{tentativi}}", "{{errore}}"]);
    await app.session.type("Crash all'avvio");

    // The palette opens over the dialog; its Escape closes only the palette.
    await app.session.keys(["k"], [Keys.Control]);
    await waitForSnapshot("the palette over the dialog", () => palette(app.session), (p) => !!p?.inputFocused);
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the palette to close", () => palette(app.session), (p) => p === null);
    await sleep(200);
    expect(await templateDialog(app.session)).toMatchObject({ title: "Debugging assist", values: ["Crash all'avvio", "", "", ""] });

    // Another template picked from it replaces the dialog's, with empty fields.
    await app.session.keys(["k"], [Keys.Control]);
    await waitForSnapshot("the palette over the dialog", () => palette(app.session), (p) => !!p?.inputFocused);
    await app.session.type("refactor");
    await waitForSnapshot("Refactor task", () => palette(app.session), (p) => p?.labels.join() === "Refactor task");
    await app.session.keys([Keys.Enter]);
    const refactor = await waitForSnapshot(
      "the refactor dialog",
      () => templateDialog(app.session),
      (d) => d?.title === "Refactor task" && d.focusedField === 0,
    );
    expect(refactor).toMatchObject({ captions: ["{{file}}", "{{problema}}", "{{obiettivo}}", "{{vincoli}}"], values: ["", "", "", ""] });

    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the dialog to close", () => templateDialog(app.session), (d) => d === null);
    const after = await editorSnapshot(app.session);
    expect(after.text).toBe(start);
    await sleep(1500);
    expect(onDisk()).toBe(start);
  });

  it("fills a template picked from the palette into the middle of a line", async () => {
    const start = original + filledReview;
    // The caret after "Testo" on the third line.
    await app.session.click(await app.session.find(".cm-content"));
    await app.session.keys([Keys.Home], [Keys.Control]);
    await app.session.keys([Keys.ArrowDown, Keys.ArrowDown, Keys.Home, ...Array(5).fill(Keys.ArrowRight)]);
    await waitForSnapshot("the caret after Testo", () => editorSnapshot(app.session), (s) => s.beforeCaret === "Testo");

    await app.session.keys(["k"], [Keys.Control]);
    await waitForSnapshot("the palette", () => palette(app.session), (p) => !!p?.inputFocused);
    await app.session.type("prompt completo");
    await waitForSnapshot("one template", () => palette(app.session), (p) => p?.labels.join() === "Prompt completo per Claude");
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot(
      "the dialog",
      () => templateDialog(app.session),
      (d) => d?.title === "Prompt completo per Claude" && d.focusedField === 0,
    );
    // Picking from the palette leaves the document as it was.
    expect((await editorSnapshot(app.session)).text).toBe(start);

    await app.session.type("Sei un revisore. Costo: $& e $1");
    await waitForSnapshot(
      "the typed value",
      () => templateDialog(app.session),
      (d) => d?.values[0] === "Sei un revisore. Costo: $& e $1",
    );
    await app.session.click(await app.session.findButton('[role="dialog"]', "Inserisci"));
    await waitForSnapshot("the dialog to close", () => templateDialog(app.session), (d) => d === null);

    const expected = start.replace("Testo iniziale.", () => `Testo\n${partlyFilledClaude} iniziale.`);
    const after = await waitForSnapshot("the inserted body", () => editorSnapshot(app.session), (s) => s.text !== start);
    expect(after.text).toBe(expected);
    expect(after.text.slice(0, after.head).endsWith("</output_format>\n")).toBe(true);
    await waitForDisk("the autosave", expected);
    await settledScreenshot(app, "authoring-template-mid-line");
  });
});
