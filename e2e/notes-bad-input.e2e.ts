// Stories about vaults that are not tidy: folders the host cannot list, link
// loops, pipes, a binary file named .md, a 20 MB note, names with spaces,
// accents and emoji or bytes that are not UTF-8. Each must end in a clear
// state, never hang the window and never touch a file the user did not edit.

import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { BLOCK_TRUNCATED_NOTICE, TRUNCATED_NOTICE } from "../ui/preview/previewLimit";
import { NOT_PLAIN_TEXT_NOTICE } from "../ui/note/useNoteDocument";
import { welcomeDocument } from "../ui/note/welcomeDocument";
import { App } from "./harness/app";
import {
  answerCloseQuestion,
  buildVault,
  clickRow,
  dismissMessageBoxes,
  editorText,
  focusEditor,
  header,
  reopenWith,
  settledScreenshot,
  snapshot,
  statusBar,
  treeRows,
  waitForEditorText,
  WriteWatcher,
} from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";

const latin1 = (s: string) => Buffer.from(s, "latin1");

/** About `bytes` of ordinary Markdown: headings, paragraphs, lists, tables, code. */
function bigNote(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    const block = [
      `## Sezione ${n}`,
      "",
      `Paragrafo ${n} con **grassetto**, _corsivo_, \`codice\` e un [collegamento](https://example.invalid/${n}).`,
      "",
      `- voce ${n}.1`,
      `- voce ${n}.2`,
      "",
      "| a | b |",
      "| --- | --- |",
      `| ${n} | ${n * 2} |`,
      "",
      "```js",
      `const x${n} = ${n};`,
      "```",
      "",
    ].join("\n");
    parts.push(block);
    size += block.length;
  }
  return parts.join("");
}

describe("an untidy vault", () => {
  let app: App;
  let vault: string;
  let big: string;
  const toast = () => app.session.execute<string>(`return document.querySelector("[data-toast]")?.textContent ?? ""`);

  beforeAll(async () => {
    app = await App.launch();
    big = bigNote(20 * 1024 * 1024);
    vault = buildVault(join(app.home, "Documenti/disordine"), {
      "normale.md": "# Normale\n",
      "Note di viaggio/città è bella 🌍.md": "# Città\n",
      "😀 emoji.md": "# Emoji\n",
      "due  spazi.md": "# Spazi\n",
      "ÀÉÎ maiuscole.md": "# Accenti\n",
      // A PNG header and NUL bytes: not text at all.
      "immagine.md": Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0xff, 0x00]),
      "enorme.md": big,
    });
    // A name that is not UTF-8 (an old Latin-1 archive).
    writeFileSync(Buffer.concat([Buffer.from(vault + "/"), latin1("caffè.md")]), "# Caffè\n");
    execFileSync("mkfifo", [join(vault, "pipe.md")]);
    symlinkSync("giro", join(vault, "giro"));
    symlinkSync("b", join(vault, "a"));
    symlinkSync("a", join(vault, "b"));
    symlinkSync(".", join(vault, "su"));
    symlinkSync("normale.md", join(vault, "alias.md"));
    symlinkSync("nessuno.md", join(vault, "rotto.md"));
    symlinkSync("anello.md", join(vault, "anello.md"));
    await reopenWith(app, { vault, active: null });
  });
  afterAll(async () => {
    // The pipe has no writer; nothing may still be waiting on it.
    await app?.quit();
  });

  it("lists every note it could open and leaves out pipes and links to folders, without hanging", async () => {
    const rows = await waitForSnapshot("the vault's tree", () => treeRows(app.session), (r) => r.length > 0);
    const labels = rows.map((r) => r.label);
    expect(new Set(labels)).toEqual(
      new Set([
        "Note di viaggio", "città è bella 🌍",
        "alias", "anello", "caff\uFFFD", "due  spazi", "enorme", "immagine", "normale", "rotto", "ÀÉÎ maiuscole", "😀 emoji",
      ]),
    );
    expect(labels[0]).toBe("Note di viaggio");
    for (const hidden of ["pipe", "giro", "a", "b", "su"]) expect(labels).not.toContain(hidden);
    expect(app.alerts).toEqual([]);
    await settledScreenshot(app, "notes-untidy-vault");
  });

  it.each([
    { name: "Note di viaggio/città è bella 🌍.md", title: "città è bella 🌍" },
    { name: "😀 emoji.md", title: "😀 emoji" },
    { name: "due  spazi.md", title: "due  spazi" },
    { name: "ÀÉÎ maiuscole.md", title: "ÀÉÎ maiuscole" },
  ])("the note $name opens, saves to itself and creates nothing else", async ({ name, title }) => {
    const path = join(vault, name);
    const before = snapshot(vault);
    const original = readFileSync(path, "utf8");
    const writes = new WriteWatcher(path);
    try {
      await clickRow(app.session, path);
      await waitForEditorText(app.session, original);
      expect((await header(app.session)).title).toBe(title);
      await focusEditor(app.session);
      await app.session.type("ok è");
      await writes.waitForWrites(1);
      expect(readFileSync(path, "utf8")).toBe(original + "ok è");
      const after = snapshot(vault);
      expect(Object.keys(after)).toEqual(Object.keys(before));
      expect(Object.entries(after).filter(([k, v]) => before[k] !== v).map(([k]) => k)).toEqual([name]);
    } finally {
      writes.close();
    }
  });

  it("a note reached through a link is written to its target, and the link stays a link", async () => {
    const target = join(vault, "normale.md");
    await clickRow(app.session, join(vault, "alias.md"));
    await waitForEditorText(app.session, "# Normale\n");
    await focusEditor(app.session);
    await app.session.type("via link");
    await waitFor("the edit in the link's target", () => readFileSync(target, "utf8") === "# Normale\nvia link");
    expect(lstatSync(join(vault, "alias.md")).isSymbolicLink()).toBe(true);
  });

  it.each([
    { name: "rotto.md", why: "a link to nothing", reason: "file o cartella inesistente" },
    { name: "anello.md", why: "a link to itself", reason: "troppi collegamenti simbolici" },
    { name: "caff\uFFFD.md", why: "a name that is not UTF-8", reason: "file o cartella inesistente" },
  ])("$why cannot be opened: the toast says why, the open note stays, nothing else is written", async ({ name, reason }) => {
    const open = join(vault, "normale.md");
    const text = readFileSync(open, "utf8");
    await clickRow(app.session, open);
    await waitForEditorText(app.session, text);
    const before = snapshot(vault);
    await clickRow(app.session, join(vault, name));
    const told = `La nota «${name}» non si apre: Impossibile leggere il file ${join(vault, name)}: ${reason}`;
    await waitFor(`the toast "${told}"`, async () => (await toast()) === told);
    expect(await header(app.session)).toMatchObject({ title: "normale", unsaved: false });
    expect(await editorText(app.session)).toBe(text);
    // Typing goes on into the note still shown, and only there.
    await focusEditor(app.session);
    await app.session.type(" ancora");
    await waitFor("the edit saved", () => readFileSync(open, "utf8") === `${text} ancora`);
    const after = snapshot(vault);
    expect({ ...after, "normale.md": before["normale.md"] }).toEqual(before);
    expect(existsSync(join(vault, "nessuno.md"))).toBe(false);
  });

  it("a binary file named .md is shown but never written behind the user's back", async () => {
    const path = join(vault, "immagine.md");
    const bytes = readFileSync(path);
    await clickRow(app.session, path);
    await waitFor("the binary note", async () => (await header(app.session)).title === "immagine");
    await waitFor("the notice", async () => (await toast()) === NOT_PLAIN_TEXT_NOTICE);
    await settledScreenshot(app, "notes-binary-note");
    await focusEditor(app.session);
    await app.session.type("x");
    await sleep(1500);
    expect((await header(app.session)).unsaved).toBe(true);
    // Neither the autosave, nor leaving the note, nor closing the window writes it.
    await clickRow(app.session, join(vault, "normale.md"));
    await waitForEditorText(app.session, readFileSync(join(vault, "normale.md"), "utf8"));
    await clickRow(app.session, path);
    await waitFor("the binary note again", async () => (await header(app.session)).title === "immagine");
    await focusEditor(app.session);
    await app.session.type("y");
    // Closing asks first: the edit cannot be written; the user closes anyway.
    await app.restart(() => answerCloseQuestion("alt+s"));
    expect(readFileSync(path).equals(bytes)).toBe(true);
  });

  it("a 20 MB note opens, counts, takes an edit and saves it whole", async () => {
    const path = join(vault, "enorme.md");
    const writes = new WriteWatcher(path);
    try {
      const started = Date.now();
      await clickRow(app.session, path);
      const length = () =>
        app.session.execute<number>(`const c = document.querySelector(".cm-content"); return c ? c.cmTile.root.view.state.doc.length : -1;`);
      await waitFor("the big note", async () => (await length()) === big.length, 60000, 200);
      const opened = Date.now() - started;
      expect(await editorText(app.session)).toBe(big);
      const stats = await waitFor("the statistics", async () => {
        const s = await statusBar(app.session);
        return s.stats[1] === `${big.length} car.` && s;
      }, 30000);
      expect(stats.stats[2]).toBe(`${big.split("\n").length} righe`);
      // The preview renders the first part only, and says so.
      await waitFor("the preview to say where it stops", () =>
        app.session.execute<boolean>(
          `return (document.querySelector('[data-export-target="true"]')?.textContent ?? "").includes(arguments[0])`,
          TRUNCATED_NOTICE,
        ),
      30000);

      await focusEditor(app.session);
      const typed = Date.now();
      await app.session.type("fine");
      await writes.waitForWrites(1, 60000);
      const saved = Date.now() - typed;
      await waitFor("the whole edit on disk", () => readFileSync(path, "utf8") === big + "fine", 30000);
      console.log(`20 MB note: opened in ${opened} ms, typed and saved in ${saved} ms`);
      await settledScreenshot(app, "notes-20mb-note");
    } finally {
      writes.close();
    }
  });
});

// Notes shaped to choke an editor: one paragraph of twenty megabytes, a
// hundred thousand one-word lines, five megabytes on one line. Opened beside
// the preview and the map and typed into, the window must keep answering.
// A frozen window took 32 s to over 400 s to answer a round trip; the bound
// below is far above what a working one takes on a loaded machine (7 s seen
// with five builds beside it). The slowest round trip is printed as a figure.
describe("notes shaped to freeze a window", () => {
  const FROZEN_MS = 20_000;
  let app: App;
  let vault: string;
  const notes = {
    "senza-righe-vuote.md": Array.from({ length: 360_000 }, (_, i) => `riga ${i} senza righe vuote tra una e l'altra`).join("\n"),
    "righe-corte.md": Array.from({ length: 100_000 }, (_, i) => `r${i}`).join("\n"),
    "una-riga.md": "parola ".repeat(750_000),
  };

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/pesanti"), notes);
    await app.session.execute(`localStorage.setItem("fol:view", '"split"'); localStorage.setItem("fol:rightPanel", '"map"');`);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it.each(Object.keys(notes))("%s opens beside the preview, takes keys and never freezes the window", async (name) => {
    const path = join(vault, name);
    const text = notes[name as keyof typeof notes];
    await reopenWith(app, { vault, active: path });
    const roundTrips: number[] = [];
    const answer = async <T>(script: string): Promise<T> => {
      const started = Date.now();
      const value = await app.session.execute<T>(script);
      roundTrips.push(Date.now() - started);
      return value;
    };
    const length = `const c = document.querySelector(".cm-content"); return c ? c.cmTile.root.view.state.doc.length : -1;`;
    await waitFor("the note in the editor", async () => (await answer<number>(length)) === text.length, 60000, 200);
    await focusEditor(app.session, 0);
    await app.session.type("ok ");
    // The preview works on the note meanwhile; the window answers all along.
    const until = Date.now() + 10_000;
    while (Date.now() < until) {
      await answer<number>(length);
      await sleep(200);
    }
    await waitFor("the keys in the editor", async () => (await answer<number>(length)) === text.length + 3, 30000, 200);
    await waitFor("the preview to say where it stops", async () =>
      (await answer<string>(`return document.querySelector('[data-export-target="true"]')?.textContent ?? ""`)).includes(BLOCK_TRUNCATED_NOTICE),
    60000, 200);
    console.log(`${name}: slowest round trip ${Math.max(...roundTrips)} ms`);
    expect(Math.max(...roundTrips)).toBeLessThan(FROZEN_MS);
    await settledScreenshot(app, `notes-freezing-${name.replace(".md", "")}`);
  }, 180_000);
});

describe("a vault with a folder the host cannot list", () => {
  let app: App;
  beforeAll(async () => {
    app = await App.launch();
  });
  afterAll(async () => {
    await app?.quit();
  });

  /** Opens `vault` from stored settings; resolves with the alert it raised. */
  async function openExpectingAlert(vault: string): Promise<string> {
    const alertsBefore = app.alerts.length;
    await reopenWith(app, { vault, active: null });
    return waitFor("the alert", () => app.alerts.slice(alertsBefore).find((a) => a.startsWith("Impossibile leggere il vault:")));
  }

  it("a folder whose name is not UTF-8: the alert names it, nothing is written, and the vault opens once it is gone", async () => {
    const vault = buildVault(join(app.home, "vault-latin1"), { "buona.md": "# buona\n" });
    const raw = Buffer.concat([Buffer.from(vault + "/"), latin1("città")]);
    mkdirSync(raw);
    writeFileSync(Buffer.concat([raw, Buffer.from("/nota.md")]), "# nota\n");
    const before = snapshot(vault);

    const alert = await openExpectingAlert(vault);
    expect(alert).toBe(`Impossibile leggere il vault:\nImpossibile leggere la cartella ${vault}/citt\uFFFD: file o cartella inesistente`);
    await dismissMessageBoxes();
    expect(await app.session.text(await app.session.find("aside"))).toContain("Cartella vuota. Crea la tua prima nota.");
    expect(await editorText(app.session)).toBe(welcomeDocument);
    expect(snapshot(vault)).toEqual(before);
    await settledScreenshot(app, "notes-unlistable-folder");

    execFileSync("find", [vault, "-mindepth", "1", "-type", "d", "-exec", "rm", "-rf", "{}", "+"]);
    await app.session.click(await app.session.find('aside button[title="Aggiorna"]'));
    await waitForSnapshot(
      "the vault without the bad folder",
      () => treeRows(app.session),
      (rows) => rows.map((r) => r.label).join() === "buona",
    );
  });

  // A folder whose path is longer than the system allows (PATH_MAX) cannot
  // be listed: the alert says so rather than let the notes below it vanish.
  it("notes below a path longer than the system allows are reported, not silently left out", async () => {
    const vault = buildVault(join(app.home, "vault-profondo"), { "buona.md": "# buona\n" });
    // Two chains of folders, each short enough to make, the second moved
    // into the bottom of the first by a relative rename.
    const chain = Array(12).fill("x".repeat(180)).join("/");
    mkdirSync(join(vault, "a", chain), { recursive: true });
    mkdirSync(join(vault, "b", chain), { recursive: true });
    writeFileSync(join(vault, "b", chain, "fondo.md"), "# fondo\n");
    execFileSync("mv", ["../".repeat(13) + "b", "b"], { cwd: join(vault, "a", chain) });
    try {
      const alert = await openExpectingAlert(vault);
      expect(alert).toMatch(/: nome troppo lungo$/);
    } finally {
      await dismissMessageBoxes();
      execFileSync("rm", ["-rf", join(vault, "a")]);
    }
  });
});
