// Stories about what the vault search reads and what it says: files that
// only carry a note's name but are not text are left out, and a regular
// expression that cannot be used is explained in Italian.

import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import { buildVault, reopenWith, settledScreenshot, treeRows } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

// Binary files with a note's extension, each holding the word searched for.
const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]), Buffer.from(" parola parola\n".repeat(200))]);
const latin1 = Buffer.from("# Vecchia\n\ncittà e parola\n", "latin1");

describe("what the vault search reads and says", () => {
  let app: App;
  let vault: string;

  const status = () =>
    app.session.execute<{ status: string; text: string; paths: string[] }>(`
      const s = document.querySelector("[data-search-status]");
      return { status: s.getAttribute("data-search-status"), text: s.textContent,
               paths: [...document.querySelectorAll("[data-result-path]")].map((e) => e.getAttribute("data-result-path")) };`);
  const field = () => app.session.find('input[aria-label="Testo da cercare"]');
  const settle = async (expected: { status: string; paths?: string[]; text?: string }) =>
    waitFor(`the search to end as ${JSON.stringify(expected)}`, async () => {
      const s = await status();
      return s.status === expected.status &&
        (expected.paths === undefined || isDeepStrictEqual(s.paths, expected.paths)) &&
        (expected.text === undefined || s.text === expected.text)
        ? s
        : undefined;
    }).catch(async (e) => {
      throw new Error(`${(e as Error).message}; now ${JSON.stringify(await status())}`);
    });

  beforeAll(async () => {
    app = await App.launch();
    await app.session.setWindowRect(deskSize);
    vault = buildVault(join(app.home, "Documenti/misto"), {
      "appunti.md": "# Appunti\n\nuna parola sola\n",
      "immagine.md": png,
      "archivio/foto.md": png,
      "vecchia.md": latin1,
    });
    await reopenWith(app, { vault, active: null });
    await waitForSnapshot("the tree", () => treeRows(app.session), (rows) => rows.some((r) => r.label === "appunti"));
    await app.session.keys(["F"], [Keys.Control, Keys.Shift]);
    await waitFor("the search field", async () => (await app.session.findAll('input[aria-label="Testo da cercare"]')).length === 1);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("lists only the notes that are text, not files with a NUL byte or bytes that are not UTF-8", async () => {
    await app.session.sendKeysTo(await field(), "parola");
    await settle({ status: "done", paths: [join(vault, "appunti.md")] });
    await settledScreenshot(app, "vault-search-text-only");
  });

  it("says in Italian what is wrong with a regular expression it cannot use", async () => {
    await app.session.click(await app.session.find('button[title="Espressione regolare"]'));
    await app.session.sendKeysTo(await field(), ")");
    const bad = await settle({ status: "error" });
    expect(bad.text).toBe("Espressione regolare non valida: le parentesi tonde non sono bilanciate");
    await settledScreenshot(app, "vault-search-bad-regex");
    // Mended, it searches again.
    await app.session.keys([Keys.Backspace]);
    await settle({ status: "done", paths: [join(vault, "appunti.md")] });
  });
});
