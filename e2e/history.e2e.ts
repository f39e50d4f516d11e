// Stories about a note's local history: versions taken as the user saves and
// before anything replaces the text, seen and compared in "Cronologia", put
// back (and taken back with undo), kept across a rename and past a deletion.

import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness/app";
import { editorSnapshot, palette } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { launchAtDesk } from "./harness/fixtures";
import { clickInHistory, closeHistory, historyDialog, hostVersions, pickVersion, waitForHistoryDialog } from "./harness/history";
import { buildVault, clickRow, focusEditor, pressOnRow, reopenWith, settledScreenshot, treeRows, waitForEditorText } from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import { MockProvider } from "./harness/provider";
import { shownRunner, clickRunnerButton, waitForToast } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys, type Session } from "./harness/webdriver";

// Short, so a story can step past it; the app reads it at start.
const INTERVAL_MS = 1500;
const F2 = "\uE032";
const Delete = "\uE017";

const notes = {
  "piano.md": "# Piano\n\nprima riga\n",
  "bozza.md": "# Bozza\n\nil mio testo prezioso\n",
  "fuori.md": "# Fuori\n\nscritto qui\n",
  "idee/da-eliminare.md": "# Da eliminare\n\nuna nota mai aperta\n",
  "rinomina.md": "# Rinomina\n",
};

async function openHistoryFromHeader(session: Session): Promise<void> {
  await session.click(await session.find('header button[title="Cronologia della nota"]'));
}


/** A right click on the tree row, as the mouse gives it. */
async function rightClickRow(session: Session, path: string): Promise<void> {
  const at = await session.execute<{ x: number; y: number }>(
    `const b = [...document.querySelectorAll("aside button[data-path]")].find((b) => b.getAttribute("data-path") === arguments[0]);
     const r = b.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    path,
  );
  const call = (session as unknown as { call(m: string, p: string, b?: unknown): Promise<unknown> }).call.bind(session);
  await call("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", duration: 0, x: at.x, y: at.y, origin: "viewport" },
          { type: "pointerDown", button: 2 },
          { type: "pointerUp", button: 2 },
        ],
      },
    ],
  });
  await call("DELETE", "/actions");
}

describe("a note's local history", () => {
  let app: App;
  let provider: MockProvider;
  let vault: string;
  const at = (rel: string) => join(vault, rel);
  const onDisk = (rel: string) => readFileSync(at(rel), "utf8");

  async function open(rel: keyof typeof notes, text: string = notes[rel]): Promise<void> {
    await clickRow(app.session, at(rel));
    await waitForEditorText(app.session, text);
  }

  beforeAll(async () => {
    provider = await MockProvider.start();
    app = await launchAtDesk({ env: { FOLIORAY_API_URL: provider.url, FOLIORAY_HISTORY_INTERVAL_MS: String(INTERVAL_MS) } });
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-history" })).toEqual({ ok: true, value: null });
    vault = buildVault(join(app.home, "Documenti/storia"), notes);
    await reopenWith(app, { vault, active: null });
    await waitForSnapshot("the vault's tree", () => treeRows(app.session), (rows) => rows.some((r) => r.label === "piano"));
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("saves across a version boundary give two versions: seen, compared, restored, and the restore undone", async () => {
    await open("piano.md");
    await focusEditor(app.session);
    await app.session.type("seconda riga");
    const first = "# Piano\n\nprima riga\nseconda riga";
    await waitFor("the first save", () => onDisk("piano.md") === first);
    // The first save of this run is a version; the next saves, sooner than the interval, are not.
    await waitForSnapshot("the first version", () => hostVersions(app.session, at("piano.md")), (h) => h.versions.length === 1);
    await sleep(INTERVAL_MS + 200);
    await app.session.type(" e terza");
    const second = first + " e terza";
    await waitFor("the second save", () => onDisk("piano.md") === second);
    const kept = await waitForSnapshot("the second version", () => hostVersions(app.session, at("piano.md")), (h) => h.versions.length === 2);
    expect(kept.versions.map((v) => [v.reason, v.text])).toEqual([
      ["save", second],
      ["session", first],
    ]);

    await openHistoryFromHeader(app.session);
    // The summary is worked out after the version is shown.
    const shown = await waitForHistoryDialog(app.session, "the two versions, the newest shown", (d) => d.rows.length === 2 && d.text === second && !!d.summary);
    expect(shown.title).toBe("Cronologia");
    expect(shown.note).toBe("piano.md");
    expect(shown.rows.map((r) => [r.reason, r.size, r.selected])).toEqual([
      ["Salvataggio", `${second.length} caratteri · +8 caratteri`, true],
      ["Primo salvataggio della sessione", `${first.length} caratteri · prima versione`, false],
    ]);
    expect(shown.rows[0].time).toMatch(/^(oggi|ieri) \d\d:\d\d:\d\d$/);
    expect(shown.summary).toBe("nessuna differenza rispetto al testo attuale");

    await pickVersion(app.session, kept.versions[1].n);
    await waitForHistoryDialog(app.session, "the older version", (d) => d.text === first && d.rows[1].selected);
    await clickInHistory(app.session, "Differenze");
    const diff = await waitForHistoryDialog(app.session, "its differences from the note", (d) => d.diff !== null);
    expect(diff.diff).toMatchObject({ before: first, after: second });
    expect(diff.diff!.marked).toBeGreaterThan(0);
    expect(diff.summary).toBe("+8 −0 caratteri rispetto al testo attuale");
    await settledScreenshot(app, "history-diff");

    await clickInHistory(app.session, "Ripristina");
    await waitFor("the dialog to close", async () => (await historyDialog(app.session)) === null);
    await waitForSnapshot("the older text in the editor", () => editorSnapshot(app.session), (s) => s.text === first);
    await waitForToast(app.session, "Versione ripristinata: ⌘Z per annullare.");
    await waitFor("the restored text saved", () => onDisk("piano.md") === first);

    await focusEditor(app.session);
    await app.session.keys(["z"], [Keys.Control]);
    await waitForSnapshot("the restore undone", () => editorSnapshot(app.session), (s) => s.text === second);
    await waitFor("the undo saved", () => onDisk("piano.md") === second);
    await settledScreenshot(app, "history-restore-undone");
  });

  it("after «Sostituisci doc» the text from before it comes back from the history", async () => {
    // Opened, not edited: until the replacement nothing of it is in the history.
    await open("bozza.md");
    const mine = notes["bozza.md"];

    const reply = "Risposta del modello al posto della bozza.\n";
    provider.plan({ kind: "stream", text: reply });
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot("the answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("al posto della bozza"));
    await clickRunnerButton(app.session, "Sostituisci doc");
    await waitForSnapshot("the answer as the note", () => editorSnapshot(app.session), (s) => s.text === reply);
    await waitFor("the answer saved", () => onDisk("bozza.md") === reply);

    await openHistoryFromHeader(app.session);
    const dialog = await waitForHistoryDialog(app.session, "the answer's save and the text before it", (d) => d.rows.length === 2 && d.text === reply);
    expect(dialog.rows.map((r) => r.reason)).toEqual(["Primo salvataggio della sessione", "Prima di una sostituzione del testo"]);
    await pickVersion(app.session, dialog.rows[1].n);
    await waitForHistoryDialog(app.session, "the text before the replacement", (d) => d.text === mine);
    await settledScreenshot(app, "history-before-replace");
    await clickInHistory(app.session, "Ripristina");
    await waitForSnapshot("my text back", () => editorSnapshot(app.session), (s) => s.text === mine);
    await waitFor("my text saved", () => onDisk("bozza.md") === mine);
  });

  it("a change made by another program is loaded, and the text before it restored", async () => {
    await open("fuori.md");
    const theirs = "# Fuori\n\nriscritto da un altro programma\n";
    writeFileSync(at("fuori.md"), theirs);
    await waitForEditorText(app.session, theirs);

    await openHistoryFromHeader(app.session);
    const dialog = await waitForHistoryDialog(app.session, "the version from before the reload", (d) => d.rows.length > 0 && d.text !== null);
    expect(dialog.rows[0].reason).toBe("Prima di ricaricare dal disco");
    expect(dialog.text).toBe(notes["fuori.md"]);
    await clickInHistory(app.session, "Differenze");
    const diff = await waitForHistoryDialog(app.session, "the differences", (d) => d.diff !== null);
    expect(diff.diff).toMatchObject({ before: notes["fuori.md"], after: theirs });
    await clickInHistory(app.session, "Ripristina");
    await waitForSnapshot("the text before the reload", () => editorSnapshot(app.session), (s) => s.text === notes["fuori.md"]);
    await waitFor("it saved over theirs", () => onDisk("fuori.md") === notes["fuori.md"]);
    // Their text, which the restore replaced, was kept first.
    const kept = await waitForSnapshot("the versions", () => hostVersions(app.session, at("fuori.md")), (h) => h.versions.length === 3);
    expect(kept.versions.map((v) => [v.reason, v.text])).toEqual([
      ["session", notes["fuori.md"]],
      ["restore", theirs],
      ["reload", notes["fuori.md"]],
    ]);
  });

  it("a deleted note is brought back from its history, as the trash confirmation says", async () => {
    const path = at("idee/da-eliminare.md");
    await waitForSnapshot("the folder open", () => treeRows(app.session), (rows) => rows.some((r) => r.path === at("idee")));
    if (!(await treeRows(app.session)).some((r) => r.path === path)) await clickRow(app.session, at("idee"));
    await pressOnRow(app.session, path, Delete);
    const question = await waitFor("the confirmation", async () =>
      app.session.execute<string | null>(`const d = document.querySelector('[role="alertdialog"]'); return d && d.textContent;`),
    );
    expect(question).toContain("Le sue versioni restano nella cronologia di Folioray: potrai ripristinarla da «Note eliminate» (⌘K).");
    await app.session.keys([Keys.Enter]);
    await waitFor("the note gone", () => !existsSync(path));

    await app.session.keys(["k"], [Keys.Control]);
    await waitFor("the palette", async () => (await palette(app.session)) !== null);
    await app.session.type("note eliminate");
    await app.session.keys([Keys.Enter]);
    const list = await waitForHistoryDialog(app.session, "the deleted notes", (d) => (d.deleted ?? []).length > 0);
    expect(list.title).toBe("Note eliminate");
    expect(list.deleted!.map((d) => d.path)).toEqual([path]);
    expect(list.deleted![0].text).toMatch(/^idee\/da-eliminare\.mdeliminata oggi \d\d:\d\d:\d\d · 1 versione$/);
    await settledScreenshot(app, "history-deleted-notes");

    await app.session.click(await app.session.find(`[data-deleted-note="${path}"]`));
    const versions = await waitForHistoryDialog(app.session, "its versions", (d) => d.text !== null);
    expect(versions.rows.map((r) => r.reason)).toEqual(["Prima dell'eliminazione"]);
    expect(versions.text).toBe(notes["idee/da-eliminare.md"]);
    await clickInHistory(app.session, "Ripristina nota");
    // The toast first: it says so as the note opens, and is gone three seconds later, however long the opening takes.
    await waitForToast(app.session, "Nota ripristinata: idee/da-eliminare.md");
    await waitFor("the note back on disk", () => existsSync(path) && onDisk("idee/da-eliminare.md") === notes["idee/da-eliminare.md"]);
    await waitForEditorText(app.session, notes["idee/da-eliminare.md"]);
    const rows = await waitForSnapshot("its row back", () => treeRows(app.session), (r) => r.some((x) => x.path === path && x.active));
    expect(rows.some((r) => r.path === path)).toBe(true);
    // Back where it was, it has its history again, and no longer among the deleted.
    expect((await hostVersions(app.session, path)).versions.map((v) => v.text)).toEqual([notes["idee/da-eliminare.md"]]);
    expect(await hostCall(app.session, "history_deleted_list", { folder: vault })).toEqual({ ok: true, value: [] });
  });

  it("a renamed note keeps its list of versions", async () => {
    await open("rinomina.md");
    await focusEditor(app.session);
    await app.session.type("testo da tenere");
    const text = notes["rinomina.md"] + "testo da tenere";
    await waitFor("the edit saved", () => onDisk("rinomina.md") === text);
    const before = await waitForSnapshot("a version", () => hostVersions(app.session, at("rinomina.md")), (h) => h.versions.length === 1);

    await pressOnRow(app.session, at("rinomina.md"), F2);
    await waitFor("the name field", async () => (await app.session.findAll('input[aria-label="Nuovo nome"]')).length === 1);
    await app.session.type("rinominata");
    await app.session.keys([Keys.Enter]);
    await waitFor("the renamed file", () => existsSync(at("rinominata.md")));
    const after = await waitForSnapshot("the history under the new name", () => hostVersions(app.session, at("rinominata.md")), (h) => h.noteId !== null);
    expect(after).toEqual(before);
    expect((await hostVersions(app.session, at("rinomina.md"))).noteId).toBeNull();

    // The tree's menu opens it too.
    await rightClickRow(app.session, at("rinominata.md"));
    await waitFor("the tree menu", async () => (await app.session.findAll('[data-tree-menu="true"]')).length === 1);
    await app.session.click(await app.session.findButton('[data-tree-menu="true"]', "Cronologia"));
    const dialog = await waitForHistoryDialog(app.session, "the same versions", (d) => d.text !== null);
    expect(dialog.note).toBe("rinominata.md");
    expect(dialog.rows.map((r) => r.n)).toEqual(before.versions.map((v) => v.n));
    expect(dialog.text).toBe(text);
    await settledScreenshot(app, "history-after-rename");
    await closeHistory(app.session);
  });
});
