// A note too long for the preview to read whole: the document map's jump far
// into the part not read yet.

import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { buildVault, clickRow, reopenWith, settledScreenshot } from "./harness/notes";
import { waitFor } from "./harness/processes";

// Past the length a preview reads whole: some 430 000 characters.
const longNote = Array.from({ length: 4000 }, (_, i) =>
  i % 40 === 0 ? `## Parte ${i / 40}` : `Paragrafo ${i} di una nota lunga[^n${i % 3}], ${"parola ".repeat(12)}`,
).join("\n\n") + "\n\n[^n0]: Prima.\n\n[^n1]: Seconda.\n\n[^n2]: Terza.\n";

const PANE = '[data-export-target="true"]';

/** The href of the map's active entry. */
function activeEntry(app: App): Promise<string | undefined> {
  return app.session.execute<string | undefined>(
    `return document.querySelector("aside[aria-label='Mappa documento'] a[aria-current='location']")?.getAttribute("href") ?? undefined;`,
  );
}

/** Top of the element `css` relative to the preview pane's top, in pixels. */
function offsetInPane(app: App, css: string): Promise<number> {
  return app.session.execute<number>(
    `const pane = document.querySelector(${JSON.stringify(PANE)});
     return document.querySelector(arguments[0]).getBoundingClientRect().top - pane.getBoundingClientRect().top;`,
    css,
  );
}

describe("a long note and its document map", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "vault"), { "corta.md": "# Corta\n\nPoche righe.\n", "lunga.md": longNote });
    await reopenWith(app, { vault, active: join(vault, "corta.md") });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("the map's jump far into the part not read yet shows the heading, and the part above is read after it", async () => {
    await clickRow(app.session, join(vault, "lunga.md"));
    await waitFor("the part of the note not read yet", () =>
      app.session.execute<boolean>(`return !!document.querySelector('${PANE} [data-preview-unread]')`), 30000);
    expect(await app.session.execute<boolean>("return !!document.getElementById('parte-80')")).toBe(false);

    // The long map draws only the entries in view: scrolled down to the entry.
    const entry = "aside a[href='#parte-80']";
    await waitFor("the map's entry", () =>
      app.session.execute<boolean>(
        `const list = document.querySelector("aside[aria-label='Mappa documento'] .overflow-y-auto");
         if (document.querySelector(arguments[0])) return true;
         list.scrollTop += list.clientHeight / 2;
         return false;`,
        entry,
      ), 30000);
    // Whether the heading came while the part above it still stood in: read first, from the heading on.
    await app.session.execute(
      `const pane = document.querySelector(arguments[0]);
       window.__headingFirst = null;
       new MutationObserver(() => {
         if (window.__headingFirst === null && document.getElementById("parte-80")) {
           window.__headingFirst = !!pane.querySelector("[data-preview-unread-above]");
         }
       }).observe(pane, { childList: true, subtree: true });`,
      PANE,
    );
    await app.session.click(await app.session.find(entry));
    await waitFor("the heading at the top of the preview", async () => {
      const top = await app.session.execute<number | null>(
        `const heading = document.getElementById("parte-80");
         const pane = document.querySelector(arguments[0]);
         return heading && heading.getBoundingClientRect().top - pane.getBoundingClientRect().top;`,
        PANE,
      );
      return top !== null && top >= -2 && top < 40;
    }, 30000);
    expect(await app.session.execute<boolean | null>("return window.__headingFirst")).toBe(true);
    await waitFor("the clicked entry to be active", async () => (await activeEntry(app)) === "#parte-80");
    // The footnote calls below it carry the numbers of the whole note.
    expect(
      await app.session.execute<string[]>(
        `const heading = document.getElementById("parte-80");
         return [...heading.nextElementSibling.querySelectorAll("sup a")].map((a) => a.textContent);`,
      ),
    ).toEqual(["3"]);

    await waitFor("the part above read", () =>
      app.session.execute<boolean>(
        `return !document.querySelector('${PANE} [data-preview-unread-above]') && !document.querySelector('${PANE} [aria-busy]')`,
      ), 60000);
    const top = await offsetInPane(app, "#parte-80");
    expect(top >= -2 && top < 40, `the heading at ${top} px`).toBe(true);
    await settledScreenshot(app, "preview-long-note-map-jump");
  });
});
