// Stories about starting Folioray the way a desktop starts it: with a note
// from the file manager (`folioray nota.md`), and a second time while it is
// already open, which brings the open window forward with the new note
// instead of starting another process on the same settings.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App, binary } from "./harness/app";
import { windowsTitled } from "./harness/desktop";
import { buildVault, dismissMessageBoxes, messageBoxes, settledScreenshot, treeRows, waitForEditorText } from "./harness/notes";
import { waitForSnapshot } from "./harness/snapshot";
import { Managed, waitFor } from "./harness/processes";

const diary = "# Oggi\n\nUn germoglio 🌱 sul davanzale.\n";
const other = "# Altra nota\n\nAperta da un secondo avvio.\n";
const outsideNote = "# Fuori casa\n\nUna nota fuori dalla cartella home.\n";

/** Another launch of `folioray` in the app's session; resolves with its exit code and output. */
async function launchAgain(app: App, args: string[], cwd: string): Promise<{ code: number | null; output: string }> {
  const child = spawn(binary, args, { env: app.env, cwd, stdio: ["ignore", "pipe", "pipe"] });
  const run = new Managed(child);
  await waitFor("the second launch to hand over and end", () => !run.running, 20000).catch(async (e) => {
    await run.stop("SIGKILL");
    throw new Error(`${(e as Error).message}; it printed: ${run.output}`);
  });
  return { code: child.exitCode, output: run.output };
}

function storedSetting(app: App, key: string): Promise<unknown> {
  return app.session.execute(`return JSON.parse(localStorage.getItem(arguments[0]) ?? "null");`, key);
}

describe("opening notes from outside the app", () => {
  let app: App;
  let home: string;
  let outside: string;
  let diaryDir: string;

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), "folioray-e2e-launch-"));
    diaryDir = buildVault(join(home, "Documenti", "diario"), { "oggi.md": diary, "altra.md": other, "vecchie/ieri.md": "ieri\n" });
    buildVault(join(home, "Progetti"), { "idea.md": "# Idea\n" });
    // Outside the home folder, so outside what the app may read unless the user opens it.
    outside = mkdtempSync(join(tmpdir(), "folioray-e2e-outside-"));
    buildVault(outside, { "fuori.md": outsideNote });
    // What a file manager runs for a double-clicked note.
    app = await App.launch({ home, args: [join(diaryDir, "oggi.md")] });
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(home, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  });

  it("a note given at start-up opens in the editor, with its folder as the vault", async () => {
    await waitForEditorText(app.session, diary);
    await waitForSnapshot("the note's folder as the tree", () => treeRows(app.session), (rows) => rows.some((r) => r.path === join(diaryDir, "altra.md")));
    expect(await storedSetting(app, "fol:vault")).toBe(diaryDir);
    expect(await storedSetting(app, "fol:active")).toBe(join(diaryDir, "oggi.md"));
    const rows = await treeRows(app.session);
    expect(rows.find((r) => r.path === join(diaryDir, "oggi.md"))?.active).toBe(true);
  });

  it("a second launch with a relative path hands the note to the open window and ends", async () => {
    const second = await launchAgain(app, ["altra.md"], diaryDir);
    expect(second.code, second.output).toBe(0);
    await waitForEditorText(app.session, other);
    expect(await storedSetting(app, "fol:active")).toBe(join(diaryDir, "altra.md"));
    // Still the one window: the launch did not start a Folioray of its own.
    expect(windowsTitled("Folioray")).toHaveLength(1);
  });

  it("a second launch from the menu only brings the window forward; the open note stays", async () => {
    const second = await launchAgain(app, [], home);
    expect(second.code, second.output).toBe(0);
    expect(windowsTitled("Folioray")).toHaveLength(1);
    await waitForEditorText(app.session, other);
  });

  it("a folder opens as the vault", async () => {
    const second = await launchAgain(app, [join(home, "Progetti")], home);
    expect(second.code, second.output).toBe(0);
    await waitForSnapshot("the folder as the tree", () => treeRows(app.session), (rows) => rows.length === 1 && rows[0].path === join(home, "Progetti", "idea.md"));
    expect(await storedSetting(app, "fol:vault")).toBe(join(home, "Progetti"));
    expect(await storedSetting(app, "fol:active")).toBe(null);
  });

  it("a note outside the home folder opens: the user chose it", async () => {
    const second = await launchAgain(app, [join(outside, "fuori.md")], home);
    expect(second.code, second.output).toBe(0);
    await waitForEditorText(app.session, outsideNote);
    await waitForSnapshot("the outside folder as the tree", () => treeRows(app.session), (rows) => rows.some((r) => r.path === join(outside, "fuori.md")));
  });

  it("a note that does not exist is explained, and the open note stays", async () => {
    const missing = join(diaryDir, "manca.md");
    const second = await launchAgain(app, [missing], home);
    expect(second.code, second.output).toBe(0);
    await waitFor("the message box", () => app.alerts.some((a) => a.includes("manca.md")));
    expect(app.alerts.at(-1)).toBe(`Impossibile aprire il file:\n${missing} non esiste`);
    await waitFor("the message box on screen", () => messageBoxes().length > 0);
    await dismissMessageBoxes();
    await waitForEditorText(app.session, outsideNote);
  });

  it("the note handed over last is on screen", async () => {
    const second = await launchAgain(app, [join(diaryDir, "oggi.md")], home);
    expect(second.code, second.output).toBe(0);
    await waitForEditorText(app.session, diary);
    await settledScreenshot(app, "launch-second-instance-opened-note");
  });
});

describe("the command line on its own", () => {
  it.each([
    { args: ["--version"], code: 0, output: /^Folioray \d+\.\d+\.\d+\n$/ },
    { args: ["--help"], code: 0, output: /^Uso: folioray \[FILE \| CARTELLA\]/ },
    { args: ["--sconosciuta"], code: 2, output: /^folioray: opzione sconosciuta: --sconosciuta/ },
  ])("folioray $args answers without opening a window", async ({ args, code, output }) => {
    const child = spawn(binary, args, { env: { PATH: process.env.PATH, HOME: tmpdir(), DISPLAY: process.env.FOLIORAY_E2E_DISPLAY }, stdio: ["ignore", "pipe", "pipe"] });
    const run = new Managed(child);
    await waitFor("folioray to end", () => !run.running, 10000);
    expect(child.exitCode).toBe(code);
    expect(run.output).toMatch(output);
  });
});
