// Prompt authoring in the welcome document, with no vault open: the command
// palette and the slash menu, driven with real key presses.
import { describe, expect, it } from "vitest";
import { welcomeDocument } from "../ui/note/welcomeDocument";
import type { App } from "./harness/app";
import {
  caretToDocumentEnd,
  clearEditor,
  editorSnapshot,
  palette,
  settledScreenshot,
  slashMenu,
} from "./harness/authoring";
import { appForStories, launchAtDesk } from "./harness/fixtures";
import { sleep } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const firstTwenty = [
  "System", "Context", "Instructions", "Examples", "Output format", "Constraints", "Persona", "Task", "Thinking",
  "Titolo H1", "Titolo H2", "Titolo H3", "Tabella", "Callout: nota", "Callout: warning", "Callout: tip",
  "Task list", "Blocco codice", "Citazione", "Separatore",
];

const table =
  "| Colonna 1 | Colonna 2 | Colonna 3 |\n| --- | --- | --- |\n| cella | cella | cella |\n| cella | cella | cella |\n";

async function openPalette(app: App) {
  await app.session.keys(["k"], [Keys.Control]);
  return waitForSnapshot("the palette to open with the input focused", () => palette(app.session), (p) => !!p && p.inputFocused);
}

describe("the command palette over the welcome document", () => {
  let app: App;
  appForStories(async () => (app = await launchAtDesk()));
  const editor = () => editorSnapshot(app.session);
  const shownPalette = () => palette(app.session);

  it("opens with Ctrl+K on the prompt blocks, finds a command by its words and closes with Escape", async () => {
    await caretToDocumentEnd(app.session);
    const opened = await openPalette(app);
    expect(opened).toMatchObject({ query: "", selected: 0 });
    expect(opened!.groups).toEqual(["Prompt blocks", "Struttura", "ASCII", "Template", "Vault", "Esporta", "Vista", "Runner"]);
    expect(opened!.labels.slice(0, 3)).toEqual(["System", "Context", "Instructions"]);
    expect(opened!.labels).toHaveLength(50);
    await settledScreenshot(app, "authoring-palette-open");

    // Terms in any order, typed key by key.
    for (const query of ["esporta pdf", "pdf esporta"]) {
      await app.session.keys(["a"], [Keys.Control]);
      await app.session.type(query);
      const found = await waitForSnapshot(`the palette to filter "${query}"`, shownPalette, (p) => p?.query === query);
      expect(found).toMatchObject({ labels: ["Esporta come PDF"], groups: ["Esporta"], selected: 0 });
    }
    await settledScreenshot(app, "authoring-palette-esporta-pdf");

    await app.session.type(" zzz");
    const none = await waitForSnapshot("no match", shownPalette, (p) => p?.query === "pdf esporta zzz");
    expect(none).toMatchObject({ labels: [], empty: "Nessun risultato." });
    // Enter with nothing to pick keeps the palette open and changes nothing.
    await app.session.keys([Keys.Enter]);
    await sleep(200);
    expect(await shownPalette()).toMatchObject({ query: "pdf esporta zzz" });

    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);
    const after = await editor();
    expect(after.text).toBe(welcomeDocument);

    // A new opening forgets the previous search.
    const reopened = await openPalette(app);
    expect(reopened).toMatchObject({ query: "", selected: 0 });
    expect(reopened!.labels).toHaveLength(50);
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);
  });

  it("inserts System with arrows and Enter, on a line of its own with the caret between the tags", async () => {
    // The caret at the end of the last line of text, so the block needs a line break first.
    await caretToDocumentEnd(app.session);
    await app.session.keys([Keys.ArrowLeft]);
    const before = await waitForSnapshot("the caret after the last text", editor, (s) => s.head === welcomeDocument.length - 1);
    expect(before.beforeCaret).toBe("| `Tab` | indenta |");

    await openPalette(app);
    await app.session.keys([Keys.ArrowDown, Keys.ArrowDown]);
    await waitForSnapshot("the third row selected", shownPalette, (p) => p?.selected === 2);
    // Up stops on the first row.
    await app.session.keys([Keys.ArrowUp, Keys.ArrowUp, Keys.ArrowUp]);
    const top = await waitForSnapshot("the first row selected", shownPalette, (p) => p?.selected === 0);
    expect(top!.labels[0]).toBe("System");
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);

    const body = welcomeDocument.slice(0, -1);
    const inserted = await waitForSnapshot("the System block", editor, (s) => s.text !== welcomeDocument);
    expect(inserted.text).toBe(`${body}\n<system>\n\n</system>\n\n`);
    expect(inserted.head).toBe(body.length + "\n<system>\n".length);
    expect(inserted.focused).toBe(true);

    // Typing goes between the tags.
    await app.session.type("Sei un revisore attento.");
    const typed = await waitForSnapshot("the typed instruction", editor, (s) => s.text.includes("attento."));
    expect(typed.text).toBe(`${body}\n<system>\nSei un revisore attento.\n</system>\n\n`);
    await settledScreenshot(app, "authoring-palette-system-inserted");
  });

  it("keeps the keyboard's selection while the pointer rests over the list", async () => {
    // The user clicked into the editor where the palette's rows will appear.
    await app.session.pointerClick(700, 480);
    await openPalette(app);
    await sleep(500);
    expect((await shownPalette())!.selected).toBe(0);
    // Moving down scrolls the list under the pointer; the selection follows the keys only.
    await app.session.keys(Array(12).fill(Keys.ArrowDown));
    await waitForSnapshot("the thirteenth row selected", shownPalette, (p) => p?.selected === 12);
    await sleep(500);
    expect((await shownPalette())!.selected).toBe(12);
    await settledScreenshot(app, "authoring-palette-keyboard-under-pointer");
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);
  });

  it("closes on a click outside its panel and picks a row that is clicked", async () => {
    await caretToDocumentEnd(app.session);
    const start = (await editor()).text;
    await openPalette(app);
    await app.session.pointerClick(60, 860);
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);
    expect((await editor()).text).toBe(start);

    await openPalette(app);
    await app.session.type("separatore");
    await waitForSnapshot("one row", shownPalette, (p) => p?.labels.length === 1);
    await app.session.click(await app.session.find('[data-cmd-idx="0"]'));
    await waitForSnapshot("the palette to close", shownPalette, (p) => p === null);
    const after = await waitForSnapshot("the separator", editor, (s) => s.text !== start);
    expect(after.text).toBe(`${start}\n---\n`);
    expect(after.head).toBe(after.text.length);
  });
});

describe("the slash menu in the editor", () => {
  let app: App;
  appForStories(async () => (app = await launchAtDesk()));
  const editor = () => editorSnapshot(app.session);
  const shownMenu = () => slashMenu(app.session);

  it("opens above a line near the window's bottom", async () => {
    // The welcome document is longer than the editor: its last line sits at the bottom.
    await caretToDocumentEnd(app.session);
    for (const [typed, count] of [["/", 20], ["tab", 1]] as const) {
      await app.session.type(typed);
      const menu = await waitForSnapshot(`the menu with ${count} rows`, shownMenu, (m) => m?.labels.length === count);
      const line = menu!.line!;
      expect(line.bottom + 4 + 280 + 8).toBeGreaterThan(menu!.viewport.height);
      // Placed for a menu of the assumed 280 px, 4 px above the slash's line:
      // the line was measured when the slash was typed, and fonts and the
      // caret's scrolling may move it a few pixels since.
      expect(Math.abs(menu!.box.top - Math.max(8, line.top - 280 - 4))).toBeLessThanOrEqual(8);
      // A full menu reaches a few pixels into the line, as that placement implies.
      expect(menu!.box.bottom).toBeLessThanOrEqual(line.top + 8);
      if (count === 1) await settledScreenshot(app, "authoring-slash-above");
    }
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
  });

  it("keeps the keyboard's selection when the menu opens and scrolls under a resting pointer", async () => {
    await clearEditor(app.session);
    // A click in the empty editor, where the menu is about to open.
    await app.session.pointerClick(450, 300);
    await app.session.type("/");
    await waitForSnapshot("the menu under the pointer", shownMenu, (m) => m?.labels.length === 20);
    await sleep(500);
    expect((await shownMenu())!.selected).toBe(0);
    // The list scrolls under the pointer as the selection moves down.
    await app.session.keys(Array(12).fill(Keys.ArrowDown));
    await waitForSnapshot("Tabella selected", shownMenu, (m) => m?.selected === 12);
    await sleep(500);
    const menu = await shownMenu();
    expect(menu!.labels[menu!.selected]).toBe("Tabella");
    await app.session.keys([Keys.Enter]);
    const s = await waitForSnapshot("the table", editor, (e) => e.text !== "/");
    expect(s.text).toBe(table);
  });

  it("offers the first twenty commands at a line start and inserts the table where the slash was", async () => {
    await clearEditor(app.session);
    await app.session.type("Dati:");
    await app.session.keys([Keys.Enter]);
    await app.session.type("/");
    const menu = await waitForSnapshot("the menu under the line", shownMenu, (m) => !!m);
    expect(menu).toMatchObject({ labels: firstTwenty, selected: 0 });
    expect(menu!.groups).toEqual([...Array(9).fill("Prompt blocks"), ...Array(11).fill("Struttura")]);
    expect(menu!.box.top).toBeGreaterThanOrEqual(menu!.line!.bottom);
    await settledScreenshot(app, "authoring-slash-menu");

    // Down and Up stay inside the list.
    await app.session.keys([Keys.ArrowUp]);
    await app.session.keys(Array(25).fill(Keys.ArrowDown));
    await waitForSnapshot("the last row selected", shownMenu, (m) => m?.selected === 19);
    const caret = await editor();
    expect(caret.beforeCaret).toBe("/");

    await app.session.type("tab");
    const one = await waitForSnapshot("only Tabella", shownMenu, (m) => m?.labels.length === 1);
    expect(one).toMatchObject({ labels: ["Tabella"], groups: ["Struttura"], selected: 0 });
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    const done = await waitForSnapshot("the table", editor, (s) => s.text.includes("Colonna"));
    expect(done.text).toBe(`Dati:\n${table}`);
    expect(done.head).toBe(done.text.length);
    await settledScreenshot(app, "authoring-slash-table-inserted");
  });

  it("closes on an accented letter or a space, and comes back when the query changes", async () => {
    await clearEditor(app.session);
    for (const closer of ["à", " "]) {
      await app.session.type("/pro");
      await waitForSnapshot("the menu for /pro", shownMenu, (m) => !!m && m.labels.includes("Prompt completo per Claude"));
      await app.session.type(closer);
      await waitForSnapshot(`the menu to close on "${closer}"`, shownMenu, (m) => m === null);
      const s = await waitForSnapshot("the typed letter", editor, (e) => e.beforeCaret === `/pro${closer}`);
      expect(s.text).toBe(`/pro${closer}`);
      // Deleting it brings the menu back.
      await app.session.keys([Keys.Backspace]);
      await waitForSnapshot("the menu to reopen", shownMenu, (m) => !!m && m.labels.includes("Prompt completo per Claude"));
      await app.session.keys([Keys.Backspace, Keys.Backspace, Keys.Backspace, Keys.Backspace]);
      await waitForSnapshot("an empty line", editor, (e) => e.text === "");
    }

    // Only a slash that starts its line opens the menu.
    for (const prefix of ["  ", "- ", "testo "]) {
      await clearEditor(app.session);
      await app.session.type(`${prefix}/`);
      await waitForSnapshot("the typed slash", editor, (e) => e.text === `${prefix}/`);
      await sleep(300);
      expect(await shownMenu(), JSON.stringify(prefix)).toBeNull();
    }
    await clearEditor(app.session);

    // Escape closes and the menu stays closed until the query changes.
    await app.session.type("/ta");
    await waitForSnapshot("the menu for /ta", shownMenu, (m) => m?.labels.length === 20);
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    await sleep(300);
    expect(await shownMenu()).toBeNull();
    await app.session.type("s");
    const back = await waitForSnapshot("the menu for /tas", shownMenu, (m) => !!m);
    expect(back!.labels).toEqual(["Task", "Task list", "Prompt completo per Claude", "Refactor task"]);

    // With no match, Enter is the editor's again.
    await app.session.type("zz");
    const none = await waitForSnapshot("no match", shownMenu, (m) => !!m?.empty);
    expect(none!.empty).toBe('Nessun comando per "/taszz".');
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    expect((await editor()).text).toBe("/taszz\n");
  });

  it("follows fast typing without dropping a key", async () => {
    await clearEditor(app.session);
    // Each step is one burst of real key presses with no pause between them.
    const steps: { keys: string[]; line: string; labels: string[] | null; empty?: string }[] = [
      { keys: [..."/ca"], line: "/ca", labels: [
        "Callout: nota", "Callout: warning", "Callout: tip", "ASCII: albero file", "ASCII: trio di box",
        "ASCII: swim lane", "ASCII: callout / nota", "Documentation draft", "Specification draft", "Apri vault…",
        "Nuova cartella",
      ] },
      { keys: [..."llout"], line: "/callout", labels: ["Callout: nota", "Callout: warning", "Callout: tip", "ASCII: callout / nota"] },
      { keys: [Keys.Backspace, Keys.Backspace, Keys.Backspace, Keys.Backspace], line: "/cal", labels: [
        "Callout: nota", "Callout: warning", "Callout: tip", "ASCII: swim lane", "ASCII: callout / nota",
      ] },
      { keys: [Keys.Backspace, Keys.Backspace, Keys.Backspace, ..."instructions"], line: "/instructions", labels: ["Instructions"] },
      { keys: [..."_x-9-quick-brown-fox"], line: "/instructions_x-9-quick-brown-fox", labels: [],
        empty: 'Nessun comando per "/instructions_x-9-quick-brown-fox".' },
    ];
    for (const step of steps) {
      await app.session.keys(step.keys);
      const menu = await waitForSnapshot(`the menu for ${step.line}`, shownMenu, (m) =>
        !!m && (m.labels.length > 0 || !!m.empty) &&
        m.labels.join("|") === step.labels!.join("|") && (step.empty ? m.empty === step.empty : true));
      const typed = await editor();
      expect(typed.text).toBe(step.line);
      expect(typed.beforeCaret).toBe(step.line);
      expect(menu!.selected).toBe(step.labels!.length ? 0 : -1);
    }
    await settledScreenshot(app, "authoring-slash-fast-typing");
    await app.session.keys([Keys.Escape]);

    // A pick typed in the same burst as its query acts on that query's list.
    for (const [burst, expected] of [
      [[..."/tab", Keys.Enter], table],
      [[..."/callout", Keys.ArrowDown, Keys.Enter], "> [!WARNING]\n> "],
    ] as const) {
      await clearEditor(app.session);
      await app.session.keys([...burst]);
      const picked = await waitForSnapshot(
        `the pick of ${burst.join("")}`,
        editor,
        (s) => s.text !== "" && !s.text.startsWith("/"),
      );
      expect(picked.text).toBe(expected);
      await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    }
  });

  it("picks a command that is clicked and closes on a press elsewhere", async () => {
    await clearEditor(app.session);
    await app.session.type("/h2");
    await waitForSnapshot("the menu for /h2", shownMenu, (m) => m?.labels[0] === "Titolo H2");
    // A press outside the menu ends the trigger.
    await app.session.pointerClick(700, 20);
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    expect((await editor()).text).toBe("/h2");

    await app.session.click(await app.session.find(".cm-content"));
    await app.session.keys([Keys.End]);
    await app.session.keys([Keys.Backspace]);
    await app.session.type("2");
    await waitForSnapshot("the menu again", shownMenu, (m) => m?.labels[0] === "Titolo H2");
    await app.session.click(await app.session.find('#slash-menu-root [data-slash-idx="0"]'));
    await waitForSnapshot("the menu to close", shownMenu, (m) => m === null);
    const s = await waitForSnapshot("the heading marker", editor, (e) => e.text === "## ");
    expect(s.head).toBe(3);
    expect(s.focused).toBe(true);
  });
});
