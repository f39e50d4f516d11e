// Stories about finding notes: the first start, picking a vault through the
// real folder dialog, the tree's rules, new notes and folders, a vault or a
// note that went missing between two runs, and settings across a restart.

import { existsSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { welcomeDocument } from "../ui/note/welcomeDocument";
import { App } from "./harness/app";
import { chooseInFileDialog } from "./harness/desktop";
import {
  buildVault,
  clickRow,
  dismissMessageBoxes,
  editorText,
  header,
  reopenWith,
  settledScreenshot,
  statusBar,
  treeRows,
  waitForEditorText,
} from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import { waitForToast } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const defaults: Record<string, unknown> = {
  "fol:vault": null,
  "fol:active": null,
  "fol:view": "split",
  "fol:rightPanel": "map",
  "fol:model": "claude-sonnet-4-6",
  "fol:maxTokens": 4096,
  "fol:temperature": 1,
  "fol:systemPrompt": "",
  "fol:history": [],
  "fol:noteRuns": {},
  "fol:thinking": "off",
  "fol:promptCache": false,
  "fol:providers": [],
  "fol:network": { proxyMode: "system", proxyUrl: "", connectTimeoutSeconds: 15, idleTimeoutSeconds: 120, debugLog: false },
  "fol:sidebarWidth": 256,
  "fol:editorShare": 50,
  "fol:rightWidth": null,
  "fol:scrollSync": true,
};

function storage(app: App): Promise<Record<string, unknown>> {
  return app.session.execute<Record<string, string>>(
    "const o = {}; for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); o[k] = localStorage.getItem(k); } return o;",
  ).then((raw) => Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, JSON.parse(v)])));
}

// A vault that shows every listing rule at once.
const fixture = {
  "a.md": "# A\n\nPrima nota.\n",
  "B.md": "# B\n",
  "c.MD": "# C maiuscola\n",
  "idea.txt": "un'idea\n",
  "readme.markdown": "# Leggimi\n",
  "nuova-nota-2.md": "# due\n",
  "nuova-nota-10.md": "# dieci\n",
  "image.png": Buffer.from([0x89, 0x50, 0x4e, 0x47]),
  ".nascosta.md": "# nascosta\n",
  ".git/HEAD.md": "ref\n",
  "dist/build.md": "# build\n",
  "node_modules/pkg/README.md": "# pkg\n",
  "Dist/consegna.md": "# consegna\n",
  "vuota": null,
  "immagini/foto.png": Buffer.from([0xff, 0xd8]),
  "progetti/sub/profonda.md": "# profonda\n",
  "progetti/sub/dist/out.md": "# out\n",
  "progetti/piano.md": "# piano\n",
  "z/interna.md": "# interna\n",
};

describe("a vault of notes, from the first start on", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/Il mio vault"), fixture);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("first start with nothing stored shows the welcome text and writes every setting with its default", async () => {
    // Beside the settings, which families of the interface's font stacks this machine has.
    await waitFor("every setting", async () => Object.keys(await storage(app)).length === Object.keys(defaults).length + 1);
    const { "fol:fontStacks": fonts, ...settings } = await storage(app);
    expect(settings).toEqual(defaults);
    expect(Object.keys(fonts as object).sort()).toEqual(["--ui-font-code", "--ui-font-mono", "--ui-font-sans"]);
    for (const [property, stack] of Object.entries(fonts as Record<string, string>))
      expect(stack, property).toMatch(property === "--ui-font-sans" ? /(^|, )sans-serif$/ : /(^|, )monospace$/);
    expect(await editorText(app.session)).toBe(welcomeDocument);
    expect(await header(app.session)).toEqual({ title: "Folioray", unsaved: false, saveDisabled: true });
    expect((await statusBar(app.session)).state).toBe("nessun file");
    const sidebar = await app.session.text(await app.session.find("aside"));
    expect(sidebar).toContain("Nessuna cartella aperta.");
    expect(await app.session.findAll('button[title="Nuova nota"]')).toHaveLength(0);
    await settledScreenshot(app, "notes-first-start");
  });

  it("picking the vault in the folder dialog lists its notes by the skip and sort rules", async () => {
    await app.session.click(await app.session.find('aside button[title="Scegli vault"]'));
    await chooseInFileDialog("Scegli la cartella vault", vault);
    const rows = await waitForSnapshot("the vault's tree", () => treeRows(app.session), (r) => r.length > 0);
    expect(rows.map((r) => r.label)).toEqual([
      "Dist", "consegna",
      "progetti", "sub", "piano",
      "z", "interna",
      "a", "B", "c.MD", "idea.txt", "nuova-nota-10", "nuova-nota-2", "readme.markdown",
    ]);
    expect(rows.filter((r) => r.folder).map((r) => [r.label, r.expanded])).toEqual([
      ["Dist", true], ["progetti", true], ["sub", false], ["z", true],
    ]);
    // Only a lower-case ".md" gets the note icon.
    const icon = (label: string) => rows.find((r) => r.label === label)!.icon;
    expect(icon("a")).toMatch(/lucide-file-text/);
    expect(icon("c.MD")).not.toMatch(/file-text/);
    expect(await app.session.attribute(await app.session.find("aside button[title]"), "title")).toBe(vault);
    expect((await storage(app))["fol:vault"]).toBe(vault);

    // A note two folders down shows once its folder is opened, one chevron further in.
    await clickRow(app.session, join(vault, "progetti/sub"));
    const deep = (await waitForSnapshot(
      "the open sub folder",
      () => treeRows(app.session),
      (r) => r.some((x) => x.label === "profonda"),
    ))
      .find((r) => r.label === "profonda")!;
    expect(deep.indent).toBe(8 + 24 + 14);
    await settledScreenshot(app, "notes-vault-picked");
  });

  it("clicking a note opens it, titled and highlighted, with nothing to save", async () => {
    await clickRow(app.session, join(vault, "a.md"));
    await waitForEditorText(app.session, fixture["a.md"]);
    expect(await header(app.session)).toEqual({ title: "a", unsaved: false, saveDisabled: false });
    expect((await statusBar(app.session)).state).toBe("pronto");
    expect((await treeRows(app.session)).filter((r) => r.active).map((r) => r.label)).toEqual(["a"]);
    await clickRow(app.session, join(vault, "readme.markdown"));
    await waitForEditorText(app.session, fixture["readme.markdown"]);
    expect((await header(app.session)).title).toBe("readme.markdown");
    expect((await storage(app))["fol:active"]).toBe(join(vault, "readme.markdown"));
  });

  it("new notes take the first free name at the vault's top and open straight away", async () => {
    // nuova-nota-2.md is already there, so the third new note skips to -3.
    for (const name of ["nuova-nota.md", "nuova-nota-1.md", "nuova-nota-3.md"]) {
      await app.session.click(await app.session.find('aside button[title="Nuova nota"]'));
      const path = join(vault, name);
      // The tree asks for its name; Escape keeps the one offered.
      await waitFor(`${name}'s name asked`, () =>
        app.session.execute<boolean>(`const f = document.querySelector('input[aria-label="Nuovo nome"]'); return !!f && f.getAttribute("data-rename-path") === arguments[0];`, path),
      );
      await app.session.keys([Keys.Escape]);
      await waitFor(`${name} to open`, async () => (await treeRows(app.session)).some((r) => r.path === path && r.active));
      await waitForEditorText(app.session, "# nuova nota\n\n");
      expect(readFileSync(path, "utf8")).toBe("# nuova nota\n\n");
      expect((await header(app.session)).title).toBe(name.slice(0, -3));
    }
    expect(readFileSync(join(vault, "nuova-nota-2.md"), "utf8")).toBe("# due\n");
    const notes = (await treeRows(app.session)).filter((r) => r.label.startsWith("nuova-nota")).map((r) => r.label);
    // Whole names compare, extension included: "-" sorts before ".".
    expect(notes).toEqual(["nuova-nota-1", "nuova-nota-10", "nuova-nota-2", "nuova-nota-3", "nuova-nota"]);
    await settledScreenshot(app, "notes-new-notes");
  });

  it("a new folder asks for its name; a nested name makes both levels, shown once a note is inside", async () => {
    const newFolder = async () => app.session.click(await app.session.find('aside button[title="Nuova cartella"]'));

    // Cancelled and empty answers create nothing.
    await newFolder();
    expect(await app.session.alertText()).toBe("Nome cartella:");
    await app.session.dismissAlert();
    await newFolder();
    await app.session.sendAlertText("");
    await app.session.acceptAlert();

    await newFolder();
    await app.session.sendAlertText("Lavoro 2026/bozze è qui");
    await app.session.acceptAlert();
    const nested = join(vault, "Lavoro 2026/bozze è qui");
    await waitFor("the nested folder on disk", () => existsSync(nested));
    expect(statSync(nested).isDirectory()).toBe(true);
    // Empty folders are not listed.
    await sleep(300);
    expect((await treeRows(app.session)).some((r) => r.label === "Lavoro 2026")).toBe(false);

    writeFileSync(join(nested, "bozza.md"), "# bozza\n");
    await app.session.click(await app.session.find('aside button[title="Aggiorna"]'));
    const rows = await waitForSnapshot(
      "the new folder",
      () => treeRows(app.session),
      (r) => r.some((x) => x.label === "Lavoro 2026"),
    );
    const topFolders = rows.filter((r) => r.folder && r.indent === 8);
    expect(topFolders.map((r) => [r.label, r.expanded])).toEqual([["Dist", true], ["Lavoro 2026", true], ["progetti", true], ["z", true]]);
    // The folder opened by hand earlier is still open after the refresh.
    expect(rows.find((r) => r.label === "sub")?.expanded).toBe(true);
    expect(rows.map((r) => r.label)).toContain("bozze è qui");
    expect(app.alerts).toEqual([]);
    await settledScreenshot(app, "notes-new-folder");
  });

  it("settings and the open note survive a restart", async () => {
    await clickRow(app.session, join(vault, "B.md"));
    await waitForEditorText(app.session, fixture["B.md"]);
    await app.session.click(await app.session.find('header button[title="Editor"]'));
    await app.session.click(await app.session.find('header button[title="Mostra Runner"]'));
    // Model parameters through the settings dialog, with real keys.
    await app.session.keys([","], [Keys.Control]);
    await waitFor("the settings dialog", () => app.session.find('[role="dialog"] nav'));
    await app.session.click(await app.session.findButton('[role="dialog"] nav', "Modello"));
    const range = await waitFor("the max_tokens slider", () => app.session.find('[role="dialog"] input[type="range"]'));
    await app.session.click(range);
    const before = (await storage(app))["fol:maxTokens"] as number;
    await app.session.keys([Keys.ArrowRight]);
    await waitFor("max_tokens to change", async () => (await storage(app))["fol:maxTokens"] === before + 256);
    await app.session.keys([Keys.Escape]);

    const kept = await storage(app);
    await app.restart();
    expect(await storage(app)).toEqual(kept);
    expect(kept).toMatchObject({ "fol:vault": vault, "fol:active": join(vault, "B.md"), "fol:view": "editor", "fol:rightPanel": "runner" });
    await waitForEditorText(app.session, fixture["B.md"]);
    expect(await app.session.attribute(await app.session.find('header button[title="Editor"]'), "aria-pressed")).toBe("true");
    expect(await app.session.findAll('header button[title="Nascondi Runner"]')).toHaveLength(1);
    // The tree is listed after the note shows: wait for it.
    await waitForSnapshot("the tree with B active", () => treeRows(app.session), (rows) => rows.find((r) => r.active)?.label === "B");
    await settledScreenshot(app, "notes-after-restart");
    await app.session.click(await app.session.find('header button[title="Split"]'));
    await app.session.click(await app.session.find('header button[title="Nascondi Runner"]'));
  });

  it("a stored note deleted meanwhile falls back to the welcome text, and a toast says it is gone", async () => {
    const gone = join(vault, "idea.txt");
    await clickRow(app.session, gone);
    await waitForEditorText(app.session, fixture["idea.txt"]);
    rmSync(gone);
    const alertsBefore = app.alerts.length;
    await app.restart();
    await waitForEditorText(app.session, welcomeDocument);
    await waitForToast(app.session, `La nota «idea.txt» non si apre: Impossibile leggere il file ${gone}: file o cartella inesistente`);
    await waitFor("the stored note to be cleared", async () => (await storage(app))["fol:active"] === null);
    expect(await header(app.session)).toEqual({ title: "Folioray", unsaved: false, saveDisabled: true });
    expect(existsSync(gone)).toBe(false);
    await sleep(500);
    expect(app.alerts.length).toBe(alertsBefore);
  });

  it("a stored vault that was removed says it cannot be read and keeps its path", async () => {
    const missing = join(app.home, "Documenti/vault sparito");
    await reopenWith(app, { vault: missing, active: null });
    const alert = await waitFor("the alert", () => app.alerts.find((a) => a.startsWith("Impossibile leggere il vault:")));
    expect(alert).toBe(`Impossibile leggere il vault:\nImpossibile leggere la cartella ${missing}: file o cartella inesistente`);
    expect(app.log).toMatch(/CONSOLE ERROR.*Errore lettura vault:/);
    await dismissMessageBoxes();
    expect(await app.session.text(await app.session.find("aside"))).toContain("Cartella vuota. Crea la tua prima nota.");
    expect((await storage(app))["fol:vault"]).toBe(missing);
    expect(await editorText(app.session)).toBe(welcomeDocument);
    await settledScreenshot(app, "notes-missing-vault");
  });
});
