// Stories about the editor showing what the note holds: fenced code in its
// language's colours, each language loaded the first time a note needs it;
// the front matter as YAML, with its flow lists read as lists by the card;
// and a status bar whose save time is the open note's own.

import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import { buildVault, clickRow, focusEditor, reopenWith, settledScreenshot, statusBar, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";

const notes = {
  "script.md": [
    "---",
    "title: Script di prova",
    "tags: [inizio, guida]",
    "---",
    "",
    "Un esempio:",
    "",
    "```python",
    "def saluta(nome):",
    '    return "ciao " + nome  # commento',
    "```",
    "",
  ].join("\n"),
  "altra.md": "# Altra nota\n\nNiente codice qui.\n",
};

describe("the editor shows what the note holds", () => {
  let app: App;
  let vault: string;

  /** The colour and size of the editor's text at the first occurrence of `text`. */
  const look = (text: string) =>
    app.session.execute<{ color: string; fontSize: string; classes: string } | null>(
      `const content = document.querySelector(".cm-content");
       const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
       for (let n = walker.nextNode(); n; n = walker.nextNode()) {
         if (!n.textContent.includes(arguments[0])) continue;
         const s = getComputedStyle(n.parentElement);
         return { color: s.color, fontSize: s.fontSize, classes: n.parentElement.className };
       }
       return null;`,
      text,
    );

  it("colours fenced code by its language, loaded on first use, and shows the front matter as YAML", async () => {
    app = await App.launch();
    try {
      await app.session.setWindowRect(deskSize);
      vault = buildVault(join(app.home, "Documenti/codice"), notes);
      await reopenWith(app, { vault, active: join(vault, "altra.md") });
      await waitForEditorText(app.session, notes["altra.md"]);

      await clickRow(app.session, join(vault, "script.md"));
      await waitForEditorText(app.session, notes["script.md"]);
      // Python's keyword and string take their colours once its parser has loaded.
      const keyword = await waitFor("Python's colours", async () => {
        const def = await look("def");
        return def && def.color === "rgb(255, 123, 114)" ? def : undefined;
      });
      expect(keyword.color).toBe("rgb(255, 123, 114)");
      expect((await look('"ciao "'))!.color).toBe("rgb(165, 214, 255)");
      expect((await look("# commento"))!.color).toBe("rgb(139, 148, 158)");

      // The block's last line is a YAML key, not a setext heading over the dashes.
      const body = await look("Un esempio:");
      const tags = await waitFor("the YAML key's colour", async () => {
        const t = await look("tags");
        return t && t.color === "rgb(126, 231, 135)" ? t : undefined;
      });
      expect(tags.fontSize).toBe(body!.fontSize);
      expect((await look("inizio"))!.fontSize).toBe(body!.fontSize);

      // The card reads the flow list as two tags.
      const chips = await waitFor("the card's tags", async () => {
        const found = await app.session.execute<string[]>(
          `return [...document.querySelectorAll('[data-export-target="true"] .mb-6.rounded-lg.border dd span span')].map((s) => s.textContent);`,
        );
        return found.length > 0 ? found : undefined;
      });
      expect(chips).toEqual(["inizio", "guida"]);
      await settledScreenshot(app, "editor-code-languages");
    } finally {
      await app.quit();
    }
  });

  it("shows the save time of the open note, not the one written on leaving the last", async () => {
    app = await App.launch();
    try {
      await app.session.setWindowRect(deskSize);
      vault = buildVault(join(app.home, "Documenti/tempi"), notes);
      await reopenWith(app, { vault, active: join(vault, "altra.md") });
      await waitForEditorText(app.session, notes["altra.md"]);
      expect((await statusBar(app.session)).state).toBe("pronto");
      await focusEditor(app.session);
      await app.session.type("Aggiunta.");
      // Leaving the note at once writes it.
      await clickRow(app.session, join(vault, "script.md"));
      await waitForEditorText(app.session, notes["script.md"]);
      await waitFor("the status bar of the new note", async () => (await statusBar(app.session)).state === "pronto");

      // Back on the note that was written: its own time.
      await clickRow(app.session, join(vault, "altra.md"));
      await waitForEditorText(app.session, notes["altra.md"] + "Aggiunta.");
      expect((await statusBar(app.session)).state).toMatch(/^salvato \d\d:\d\d:\d\d$/);
    } finally {
      await app.quit();
    }
  });
});
