// Stories about what a note, a link or another program must never do to the
// app: replace it, blank it, restyle it, read the API key out of it, make
// the user's text disappear, or reach files the user did not open; and about
// stopping a run.

import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:net";
import { once } from "node:events";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App, repoRoot } from "./harness/app";
import { hostCall } from "./harness/bridge";
import {
  answerCloseQuestion,
  buildVault,
  clickRow,
  dismissMessageBoxes,
  editorText,
  focusEditor,
  header,
  messageBoxes,
  reopenWith,
  settledScreenshot,
  statusBar,
  waitForEditorText,
} from "./harness/notes";
import { windowsTitled } from "./harness/desktop";
import { sleep, waitFor } from "./harness/processes";
import type { MockProvider } from "./harness/provider";
import { waitForSnapshot } from "./harness/snapshot";
import { launchWithProvider, runnerPanel, shownRunner, storedHistory, toastText, typePrompt } from "./harness/runner";
import { Keys, type Session } from "./harness/webdriver";

/** A loopback listener that only counts the connections made to it (an HTTPS fetch opens one before anything else). */
class ConnectionCounter {
  count = 0;
  private constructor(private readonly server: Server, readonly port: number) {}
  static async start(): Promise<ConnectionCounter> {
    let self: ConnectionCounter | undefined;
    const server = createServer((socket) => {
      if (self) self.count++;
      socket.destroy();
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    const address = server.address();
    if (!address || typeof address === "string") throw new Error("no address");
    self = new ConnectionCounter(server, address.port);
    return self;
  }
  get url(): string {
    return `https://127.0.0.1:${this.port}`;
  }
  async stop(): Promise<void> {
    await new Promise((r) => this.server.close(r));
  }
}

/** Marks the page, so that a reload (which would lose the mark) shows. */
async function markPage(session: Session): Promise<void> {
  await session.execute("window.__sameApp = 'sì';");
}

async function stillTheSameApp(session: Session): Promise<boolean> {
  return session.execute<boolean>(
    "return window.__sameApp === 'sì' && location.href.startsWith('folioray://localhost/') && document.querySelector('#root').children.length > 0;",
  );
}

async function clickPreviewLink(session: Session, href: string): Promise<void> {
  const selector = `[data-export-target="true"] .prose-md a[href="${href}"]`;
  const link = await waitFor(`the preview link ${href}`, async () => (await session.findAll(selector))[0]);
  // Where the reader sees it: a block scrolled far away is not laid out.
  await session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" });`, selector);
  await session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await session.click(link);
}

function waitForTitle(session: Session, title: string) {
  return waitFor(`the header to show ${title}`, async () => (await header(session)).title === title);
}

function noticeText(session: Session): Promise<string | null> {
  return session.execute<string | null>("const n = document.querySelector('[data-testid=\"disk-notice\"]'); return n ? n.textContent : null;");
}

async function clickButton(session: Session, label: string): Promise<void> {
  const buttons = await session.findAll("button");
  for (const b of buttons) {
    if ((await session.text(b)).trim() === label) return session.click(b);
  }
  throw new Error(`no button ${label}`);
}

/** A closed message box leaves the keyboard nowhere (no window manager here): back to the app's window. */
async function dismissAndRefocus(): Promise<void> {
  await dismissMessageBoxes();
  focusAppWindow();
}

/** The keyboard goes to the app's window, as when the user works in it. */
function focusAppWindow(): void {
  const boxes = new Set(messageBoxes());
  for (const id of windowsTitled("Folioray").filter((w) => !boxes.has(w))) {
    spawnSync("xdotool", ["windowfocus", "--sync", id], { env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY } });
  }
}

/** The window manager's close button, without waiting for the app to end. */
function askToClose(): void {
  spawnSync(join(repoRoot, "build/close_window"), ["Folioray"], { env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY } });
}

describe("links and markup in a note keep the app", () => {
  let app: App;
  let vault: string;
  let probe: ConnectionCounter;
  let control: ConnectionCounter;

  beforeAll(async () => {
    probe = await ConnectionCounter.start();
    control = await ConnectionCounter.start();
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/vault"), {
      "a.md": [
        "# Alfa",
        "",
        "[script](javascript:alert(1)) [nota](b.md) [sotto](sub/c.md#titolo) [file](immagine.png) [giù](#fondo) [nome](#punto)",
        "",
        ...Array.from({ length: 80 }, (_, i) => `Riga di riempimento ${i + 1}.`),
        "",
        '<a name="punto"></a>Punto con nome.',
        "",
        "## Fondo",
        "",
        ...Array.from({ length: 80 }, (_, i) => `Coda ${i + 1}.`),
        "",
      ].join("\n"),
      "b.md": "# Beta\n",
      "sub/c.md": "# Gamma\n\n## Titolo\n",
      "clobber.md": [
        "# Nomi",
        "",
        '<img name="createElement" src="x.png"> <img name="createTextNode" src="x.png"> <img name="defaultView" src="x.png">',
        '<img name="getSelection" src="x.png"> <img name="hasFocus" src="x.png"> <form name="activeElement"><input name="body"></form>',
        "",
      ].join("\n"),
      "stile.md": [
        "# Stile",
        "",
        "<style>.cm-editor{display:none!important} body{background:red!important}</style>",
        "",
        ...["s", "sk", "sk-", "sk-ant", "sk-ant-p", "sk-ant-probe"].map(
          (prefix) => `<style>input[value^="${prefix}"]{background-image:url(${probe.url}/${prefix}.png)}</style>`,
        ),
        "",
        `Un'immagine remota, come un utente se la aspetta: <img src="${control.url}/controllo.png">`,
        "",
      ].join("\n"),
    });
    // These stories scroll the preview to a link by script right after typing
    // in the editor; with the panes in step, the preview would follow the
    // editor back before the click. They are about links, not scrolling.
    await app.session.execute("localStorage.setItem('fol:scrollSync', 'false')");
    await reopenWith(app, { vault, active: join(vault, "a.md") });
  });
  afterAll(async () => {
    await app?.quit();
    await probe?.stop();
    await control?.stop();
  });

  it("a link never reloads or replaces the app; a note link opens the note, with what was just typed on disk", async () => {
    await waitForEditorText(app.session, readFileSync(join(vault, "a.md"), "utf8"));
    await markPage(app.session);

    // Typed less than a second before the click: still waiting for its autosave.
    await focusEditor(app.session);
    await app.session.type(" aggiunto");
    await clickPreviewLink(app.session, "");
    await sleep(500);
    expect(await stillTheSameApp(app.session)).toBe(true);
    expect((await editorText(app.session))!.endsWith(" aggiunto")).toBe(true);

    await clickPreviewLink(app.session, "immagine.png");
    await clickPreviewLink(app.session, "#fondo");
    await waitFor("the preview to scroll to the heading", () =>
      app.session.execute<boolean>(`
        const pane = document.querySelector('[data-export-target="true"]');
        const h = pane.querySelector('#fondo');
        return !!h && Math.abs(h.getBoundingClientRect().top - pane.getBoundingClientRect().top) < 80;`),
    ).catch(async (e) => {
      const seen = await app.session.execute(`
        const pane = document.querySelector('[data-export-target="true"]');
        const h = pane.querySelector('#fondo');
        return [pane.scrollTop, pane.scrollHeight, h && h.getBoundingClientRect().top, pane.getBoundingClientRect().top];`);
      throw new Error(`${(e as Error).message}: ${JSON.stringify(seen)}`);
    });
    await clickPreviewLink(app.session, "#punto");
    await waitFor("the preview to scroll to the named anchor", () =>
      app.session.execute<boolean>(`
        const pane = document.querySelector('[data-export-target="true"]');
        const a = pane.querySelector('[name="user-content-punto"]');
        return !!a && Math.abs(a.getBoundingClientRect().top - pane.getBoundingClientRect().top) < 80;`),
    );
    // Even a script in the page cannot move the main frame any more.
    await app.session.execute("location.href = 'folioray://localhost/b.md'; setTimeout(() => location.reload(), 0);");
    await sleep(800);
    expect(await stillTheSameApp(app.session)).toBe(true);
    expect((await header(app.session)).title).toBe("a");

    await focusEditor(app.session);
    await app.session.type("!");
    await clickPreviewLink(app.session, "b.md");
    await waitForTitle(app.session, "b");
    await waitForEditorText(app.session, "# Beta\n");
    expect(readFileSync(join(vault, "a.md"), "utf8").endsWith(" aggiunto!")).toBe(true);

    await clickRow(app.session, join(vault, "a.md"));
    await waitForTitle(app.session, "a");
    await clickPreviewLink(app.session, "sub/c.md#titolo");
    await waitForTitle(app.session, "c");
    await waitForEditorText(app.session, "# Gamma\n\n## Titolo\n");
    expect(await stillTheSameApp(app.session)).toBe(true);
    await settledScreenshot(app, "safety-links");
  });

  it("names in a note's markup shadow nothing: typing in it still saves", async () => {
    const note = join(vault, "clobber.md");
    await clickRow(app.session, note);
    await waitForEditorText(app.session, readFileSync(note, "utf8"));
    expect(await app.session.execute<string>("return typeof document.createElement")).toBe("function");
    await focusEditor(app.session);
    await app.session.type("ok");
    await waitFor("the edit on disk", () => readFileSync(note, "utf8").endsWith("ok"), 15000);
    expect(await stillTheSameApp(app.session)).toBe(true);
    expect(await app.session.execute<number>("return document.querySelectorAll('[name=\"createElement\"], form').length")).toBe(0);
  });

  it("a note's style sheet restyles nothing, and cannot read the key being typed", async () => {
    const note = join(vault, "stile.md");
    await clickRow(app.session, note);
    await waitForEditorText(app.session, readFileSync(note, "utf8"));
    // The remote image a note shows is fetched: the counters would see a fetch.
    await waitFor("the note's remote image to be asked for", () => control.count > 0, 15000);

    const editorShown = await app.session.execute<boolean>("return document.querySelector('.cm-editor').offsetHeight > 0");
    expect(editorShown).toBe(true);
    await app.session.keys([","], [Keys.Control]);
    const field = await waitFor("the key field", async () => (await app.session.findAll('input[aria-label="Chiave API Anthropic"]'))[0]);
    await app.session.click(field);
    await app.session.type("sk-ant-probe-000");
    await sleep(1500);
    expect(probe.count).toBe(0);
    // The typed key is in the field's value, in no attribute of any element.
    expect(await app.session.execute<string>("return document.querySelector('input[aria-label=\"Chiave API Anthropic\"]').value")).toBe("sk-ant-probe-000");
    expect(await app.session.execute<boolean>("return document.documentElement.outerHTML.includes('sk-ant-probe-000')")).toBe(false);
    await settledScreenshot(app, "safety-style-and-key");
    await app.session.keys([Keys.Escape]);
  });
});

describe("the note on disk and the note in the editor", () => {
  let app: App;
  let vault: string;
  const note = (name: string) => join(vault, name);
  const onDisk = (name: string) => readFileSync(note(name), "utf8");

  async function open(name: string): Promise<void> {
    await clickRow(app.session, note(name));
    await waitForEditorText(app.session, onDisk(name));
  }

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/vault"), {
      "esterna.md": "# Esterna\n\nPrima riga.\nSeconda riga.\n",
      "sola-lettura.md": "# Sola lettura\n\nNon toccare.\n",
      "immutabile.md": "# Immutabile\n",
    });
    chmodSync(note("sola-lettura.md"), 0o444);
    await reopenWith(app, { vault, active: null });
    await markPage(app.session);
  });
  afterAll(async () => {
    spawnSync("chattr", ["-i", note("immutabile.md")]);
    await app?.quit();
  });

  it("another program's change loads into a clean editor, and never overwrites unsaved edits unasked", async () => {
    await open("esterna.md");
    // Clean: the new text is shown, the caret stays in the line it was in.
    await focusEditor(app.session, "# Esterna\n\nPrima".length);
    writeFileSync(note("esterna.md"), "# Esterna\n\nPrima riga.\nSeconda riga.\nTerza, da fuori.\n");
    await waitForEditorText(app.session, "# Esterna\n\nPrima riga.\nSeconda riga.\nTerza, da fuori.\n");
    expect(await app.session.execute<number>("const v = document.querySelector('.cm-content').cmTile.root.view; return v.state.selection.main.head")).toBe(
      "# Esterna\n\nPrima".length,
    );
    expect((await header(app.session)).unsaved).toBe(false);

    // Dirty: nothing is overwritten; the user chooses.
    await focusEditor(app.session);
    await app.session.type("Mia.");
    writeFileSync(note("esterna.md"), "# Esterna\n\nRiscritta da fuori.\n");
    await waitFor("the choice to appear", async () => (await noticeText(app.session)) !== null);
    await sleep(1500);
    expect(onDisk("esterna.md")).toBe("# Esterna\n\nRiscritta da fuori.\n");
    expect((await editorText(app.session))!.endsWith("Mia.")).toBe(true);
    await settledScreenshot(app, "safety-external-change");
    await clickButton(app.session, "Mantieni le mie modifiche");
    await waitFor("my text on disk", () => onDisk("esterna.md").endsWith("Mia."));
    await waitFor("the choice to go", async () => (await noticeText(app.session)) === null);

    // And the other way: the disk wins.
    await focusEditor(app.session);
    await app.session.type(" Scartata.");
    writeFileSync(note("esterna.md"), "# Esterna\n\nVersione del disco.\n");
    await waitFor("the choice to appear again", async () => (await noticeText(app.session)) !== null);
    await clickButton(app.session, "Ricarica dal disco");
    await waitForEditorText(app.session, "# Esterna\n\nVersione del disco.\n");
    await sleep(1500);
    expect(onDisk("esterna.md")).toBe("# Esterna\n\nVersione del disco.\n");
    expect((await header(app.session)).unsaved).toBe(false);
  });

  it("a note without write permission opens read-only and stays as it was", async () => {
    await open("sola-lettura.md");
    expect(await app.session.execute<string | null>("return document.querySelector('[data-testid=\"read-only\"]')?.textContent ?? null")).toContain(
      "sola lettura",
    );
    await focusEditor(app.session);
    await app.session.type("scritto");
    await sleep(1300);
    expect(await editorText(app.session)).toBe("# Sola lettura\n\nNon toccare.\n");
    // An explicit save is refused by the host, and said so.
    await app.session.keys(["s"], [Keys.Control]);
    await waitFor("the failure in the status bar", async () => (await statusBar(app.session)).state.includes("Salvataggio non riuscito:"));
    await dismissAndRefocus();
    expect(onDisk("sola-lettura.md")).toBe("# Sola lettura\n\nNon toccare.\n");
    await settledScreenshot(app, "safety-read-only");
  });

  it("a save that fails is shown until one succeeds, and closing with text that cannot be written asks first", async () => {
    // An edit, then the file is made immutable before it is saved.
    await open("immutabile.md");
    await focusEditor(app.session);
    await app.session.type("Da salvare.");
    expect(spawnSync("chattr", ["+i", note("immutabile.md")]).status).toBe(0);
    await app.session.keys(["s"], [Keys.Control]);
    await waitFor("the failure in the status bar", async () => (await statusBar(app.session)).state.includes("Salvataggio non riuscito:"));
    await dismissAndRefocus();
    expect(onDisk("immutabile.md")).toBe("# Immutabile\n");
    expect((await editorText(app.session))!.endsWith("Da salvare.")).toBe(true);
    await settledScreenshot(app, "safety-failed-save");

    // Closing now would lose the edit: the app asks, and staying keeps everything.
    askToClose();
    await answerCloseQuestion("Escape");
    await dismissAndRefocus();
    await sleep(800);
    expect(await stillTheSameApp(app.session)).toBe(true);
    expect((await editorText(app.session))!.endsWith("Da salvare.")).toBe(true);

    // Once the file can be written again, Ctrl+S saves and the error goes.
    expect(spawnSync("chattr", ["-i", note("immutabile.md")]).status).toBe(0);
    await app.session.keys(["s"], [Keys.Control]);
    await waitFor("the note on disk", () => onDisk("immutabile.md").endsWith("Da salvare."));
    await waitFor("the error to go", async () => !(await statusBar(app.session)).state.includes("Salvataggio non riuscito:"));
  });

});

describe("a note whose folder goes away", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/vault"), { "cartella/via.md": "# Via\n" });
    await reopenWith(app, { vault, active: join(vault, "cartella/via.md") });
    await markPage(app.session);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("keeps its text, says so, and closing asks before dropping it", async () => {
    await waitForEditorText(app.session, "# Via\n");
    rmSync(join(vault, "cartella"), { recursive: true });
    await waitFor("the note to be reported gone", async () => (await noticeText(app.session))?.includes("non esiste più") === true);
    await focusEditor(app.session);
    await app.session.type("Ancora qui.");
    await clickButton(app.session, "Salva di nuovo qui");
    await waitFor("the failure in the status bar", async () => (await statusBar(app.session)).state.includes("Salvataggio non riuscito:"));
    // The toast may come a render after the status bar.
    const toast = await waitForSnapshot("the failure's toast", () => toastText(app.session), (t) => t?.startsWith("Salvataggio non riuscito: ") === true);
    expect(toast).toMatch(/^Salvataggio non riuscito: /);
    expect((await editorText(app.session))!.endsWith("Ancora qui.")).toBe(true);
    await settledScreenshot(app, "safety-note-gone");

    askToClose();
    await waitFor("the close question", () => messageBoxes().length > 0, 15000).catch((e) => {
      throw new Error(`${(e as Error).message}; app said: ${app.log.split("\n").filter((l) => l.includes("folioray")).slice(-8).join("\n")}`);
    });
    await app.screenshot("safety-close-asks");
    expect(await stillTheSameApp(app.session)).toBe(true);
    // This time the user closes anyway, and the app ends.
    await answerCloseQuestion("alt+s");
    await waitFor("the app to exit", async () => !(await app.session.execute<boolean>("return true").catch(() => false)), 20000);
  });
});

describe("a script in the page reaches only what the user opened", () => {
  let app: App;
  let vault: string;
  let bashrc: string;
  let keyring: string;
  let privateNote: string;

  const refusedPath = /^Percorso non (consentito|valido)/;
  const bytesOf = (paths: string[]) => paths.map((p) => readFileSync(p).toString("base64"));

  beforeAll(async () => {
    app = await App.launch();
    bashrc = join(app.home, ".bashrc");
    writeFileSync(bashrc, "# la shell dell'utente\n");
    privateNote = join(buildVault(join(app.home, "Privato"), { "segreto.md": "# Segreto\n" }), "segreto.md");
    vault = buildVault(join(app.home, "Documenti/vault"), { "nota.md": "# Nota\n", ".git/config": "[core]\n" });
    symlinkSync(join(app.home, "Privato"), join(vault, "fuori"));
    symlinkSync(bashrc, join(vault, "collegamento.md"));
    symlinkSync(join(vault, "nota.md"), join(vault, "interno.md"));
    await reopenWith(app, { vault, active: join(vault, "nota.md") });
    await waitForEditorText(app.session, "# Nota\n");
    // A key in the keyring, so its file holds something to steal.
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-scope" })).toEqual({ ok: true, value: null });
    keyring = join(app.home, ".local/share/keyrings/login.keyring");
    await waitFor("the keyring on disk", () => existsSync(keyring));
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("reads and writes of the shell's start-up file, the keyring, system files, and through .. or a link out of the vault are refused", async () => {
    const before = bytesOf([bashrc, keyring, privateNote]);
    const link = join(vault, "collegamento.md");
    const outside = [
      bashrc,
      keyring,
      "/etc/passwd",
      `${vault}/../../.bashrc`,
      `${vault}/../../Privato/segreto.md`,
      join(vault, "fuori/segreto.md"),
      link,
    ];
    for (const path of outside) {
      const calls: [string, Record<string, unknown>][] = [
        ["fs_read_text_file", { path }],
        ["fs_read_note", { path }],
        ["fs_read_text_file_lines", { path }],
        ["fs_exists", { path }],
        ["fs_note_info", { path }],
        ["fs_write_text_file", { path, data: "rm -rf ~\n" }],
      ];
      // A link in the vault is itself the vault's to remove or rename.
      if (path !== link)
        calls.push(["fs_remove", { path }], ["vault_trash", { path }], ["fs_rename", { oldPath: join(vault, "nota.md"), newPath: path }]);
      for (const [cmd, args] of calls) {
        const r = await hostCall(app.session, cmd, args);
        expect(r.ok, `${cmd} ${path}`).toBe(false);
        expect(!r.ok && r.error, `${cmd} ${path}`).toMatch(refusedPath);
      }
    }
    for (const [cmd, args] of [
      ["fs_read_dir", { path: app.home }],
      ["fs_read_dir", { path: join(vault, "fuori") }],
      ["vault_list", { path: app.home }],
      ["fs_mkdir", { path: join(app.home, ".config/autostart"), options: { recursive: true } }],
    ] as const) {
      const r = await hostCall(app.session, cmd, args);
      expect(!r.ok && r.error, `${cmd} ${args.path}`).toMatch(refusedPath);
    }
    // Removing the link takes the link, never the file it points to.
    expect(await hostCall(app.session, "fs_remove", { path: link })).toEqual({ ok: true, value: null });
    expect(existsSync(link)).toBe(false);
    expect(bytesOf([bashrc, keyring, privateNote])).toEqual(before);
    expect(existsSync(join(app.home, ".config/autostart"))).toBe(false);
    expect(readFileSync(join(vault, "nota.md"), "utf8")).toBe("# Nota\n");
    expect(await hostCall(app.session, "has_api_key", { provider: "anthropic" })).toEqual({ ok: true, value: true });
  });

  it("the same calls inside the vault work, its dot-folders and links within it included", async () => {
    const read = await hostCall(app.session, "fs_read_text_file", { path: join(vault, "interno.md") });
    expect(read.ok && Buffer.from(read.bytes ?? []).toString("utf8")).toBe("# Nota\n");
    // A note read for the editor comes with the digest its first save must find.
    const note = await hostCall(app.session, "fs_read_note", { path: join(vault, "interno.md") });
    expect(note.ok && Buffer.from(note.bytes ?? []).toString("utf8")).toBe("# Nota\n");
    expect(note.ok && note.value).toEqual({ sha256: createHash("sha256").update("# Nota\n").digest("hex") });
    // The write answers with the digest of what it put on disk.
    const sha256 = createHash("sha256").update("# Nuova\n").digest("hex");
    expect(await hostCall(app.session, "fs_write_text_file", { path: join(vault, "nuova.md"), data: "# Nuova\n" })).toEqual({ ok: true, value: { sha256 } });
    expect(readFileSync(join(vault, "nuova.md"), "utf8")).toBe("# Nuova\n");
    expect(await hostCall(app.session, "fs_write_text_file", { path: join(vault, ".git/config"), data: "[core]\n\tbare = false\n" })).toMatchObject({ ok: true });
    expect(readFileSync(join(vault, ".git/config"), "utf8")).toBe("[core]\n\tbare = false\n");
    expect(await hostCall(app.session, "fs_mkdir", { path: join(vault, "sotto/cartella"), options: { recursive: true } })).toMatchObject({ ok: true });
    expect(await hostCall(app.session, "fs_exists", { path: `${vault}/sotto/../nuova.md` })).toEqual({ ok: true, value: true });
    const listing = await hostCall(app.session, "vault_list", { path: vault });
    expect(listing.ok).toBe(true);
    await settledScreenshot(app, "safety-scope-vault");
  });

  it("the page cannot make another folder the vault on its own", async () => {
    for (const folder of [app.home, join(app.home, ".local/share/keyrings"), join(app.home, "Privato"), "/etc"]) {
      const r = await hostCall(app.session, "vault_open", { path: folder });
      expect(!r.ok && r.error, folder).toMatch(/^Vault non consentito: /);
    }
    expect(await hostCall(app.session, "vault_open", { path: `${vault}/` })).toEqual({ ok: true, value: vault });
    expect((await hostCall(app.session, "fs_read_text_file", { path: privateNote })).ok).toBe(false);
    expect((await hostCall(app.session, "fs_read_text_file", { path: join(vault, "nota.md") })).ok).toBe(true);
  });

  it.each([
    ["the home folder", () => app.home, "è la cartella home o la contiene"],
    ["the keyrings' folder", () => join(app.home, ".local/share/keyrings"), "è o contiene una cartella di impostazioni e dati dei programmi"],
  ])("a stored vault rewritten to %s opens nothing, and says why", async (_what, folder, why) => {
    const alertsBefore = app.alerts.length;
    await reopenWith(app, { vault: folder(), active: null });
    const alert = await waitFor("the alert", () => app.alerts.slice(alertsBefore).find((a) => a.startsWith("Impossibile leggere il vault:")));
    expect(alert).toBe(`Impossibile leggere il vault:\nCartella non consentita come vault: ${folder()} (${why}). Sceglila di nuovo con «Scegli vault».`);
    for (const path of [bashrc, keyring, join(vault, "nota.md")]) {
      expect((await hostCall(app.session, "fs_read_text_file", { path })).ok, path).toBe(false);
    }
    await waitFor("the message box on screen", () => messageBoxes().length > 0);
    await settledScreenshot(app, `safety-scope-stored-${folder() === app.home ? "home" : "keyrings"}`);
    await dismissAndRefocus();
  });

  it("a stored vault rewritten to an ordinary folder that was never opened opens nothing either", async () => {
    // It passes every rule of a stored vault; only the host's own record tells it is not the last one opened.
    const elsewhere = join(app.home, "Privato");
    const alertsBefore = app.alerts.length;
    // Only the page's storage changes, as a script would change it.
    await app.session.execute("localStorage.setItem('fol:vault', JSON.stringify(arguments[0])); localStorage.setItem('fol:active', 'null');", elsewhere);
    await app.restart();
    const alert = await waitFor("the alert", () => app.alerts.slice(alertsBefore).find((a) => a.startsWith("Impossibile leggere il vault:")));
    expect(alert).toBe(`Impossibile leggere il vault:\nVault non consentito: ${elsewhere} non è l'ultimo vault aperto. Sceglilo con «Scegli vault».`);
    expect((await hostCall(app.session, "fs_read_text_file", { path: privateNote })).ok).toBe(false);
    await waitFor("the message box on screen", () => messageBoxes().length > 0);
    await dismissAndRefocus();
  });
});

describe("stopping a run", () => {
  let app: App;
  let provider: MockProvider;

  beforeAll(async () => {
    ({ app, provider } = await launchWithProvider());
    await app.session.execute("return window.__FOLIORAY_API__.invoke('save_api_key', { provider: 'anthropic', key: 'sk-ant-e2e' })");
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it.each([
    ["the stop button", "button"],
    ["Escape", "escape"],
  ])("%s ends the transfer at once, keeps the partial answer and marks the entry stopped", async (_how, how) => {
    await typePrompt(app, `Racconta una storia lunga (${how})`);
    // Words of this run only: the panel may still show the last run's answer as this one starts.
    const word = `${how}-parola`;
    const pieces = Array.from({ length: 200 }, (_, i) => `${word}${i} `);
    provider.plan({ kind: "stream", text: "", pieces, delayMs: 150 });
    const closedBefore = provider.closedByClient;
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot("some of the answer", () => shownRunner(app.session), (r) => r.kind === "running" && r.body.includes(`${word}3`));
    if (how === "button") await app.session.click(await app.session.find('button[title="Interrompi (Esc)"]'));
    else {
      focusAppWindow();
      await app.session.keys([Keys.Escape]);
    }
    const stopped = await waitForSnapshot("the stopped run", () => shownRunner(app.session), (r) => r.kind === "stopped");
    expect(stopped.body).toContain(`${word}3`);
    await waitFor("the provider to see the connection close", () => provider.closedByClient > closedBefore, 10000);
    const shown = (await runnerPanel(app.session))!.body;
    await sleep(1000);
    expect((await runnerPanel(app.session))!.body).toBe(shown);
    const [latest] = await storedHistory(app.session);
    expect(latest).toMatchObject({ stopped: true, prompt: `Racconta una storia lunga (${how})` });
    expect(latest.response).toContain(`${word}3`);
    await settledScreenshot(app, `safety-stopped-${how}`);
  });
});
