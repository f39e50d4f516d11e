// Accessibility of the real app: axe-core on every main screen as a user
// reaches it, with no serious or critical fault left on any of them; a day's
// work done with the keyboard alone; the window as a screen reader finds it
// on the desktop's accessibility bus.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { screenshotDir, type App } from "./harness/app";
import { axeViolations, blocking, describeViolations, type AxeViolation } from "./harness/axe";
import { caretToDocumentEnd, palette, settledScreenshot, slashMenu, templateDialog } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { atspiView } from "./harness/atspi";
import { clipboardText } from "./harness/desktop";
import { launchAtDesk } from "./harness/fixtures";
import { historyDialog } from "./harness/history";
import { buildVault, reopenWith, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { MockProvider } from "./harness/provider";
import { openSettingsTab, runnerPanel, settingsDialog } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { updateCards, UpdateFeed } from "./harness/updates";
import { Keys, type Session } from "./harness/webdriver";

const note = [
  "---",
  "title: Revisione",
  "tags: prova, a11y",
  "---",
  "# Revisione",
  "",
  "Riassumi il testo in tre righe, con un [collegamento](https://example.com), ~~una svista~~ e `codice`.[^1]",
  "",
  "> Una citazione.",
  "",
  "- [x] fatto",
  "- [ ] da fare",
  "",
  "1. primo",
  "2. secondo",
  "",
  "| Voce | Valore |",
  "| --- | ---: |",
  "| alfa | 1 |",
  "",
  "```js",
  "// un commento",
  "const risposta = 42;",
  "```",
  "",
  "[^1]: Una nota.",
  "",
  "```mermaid",
  "sequenceDiagram",
  "  Alice->>Bruno: Ciao",
  "  Bruno-->>Alice: Ciao a te",
  "```",
  "",
].join("\n");

/** What each screen left, for the closing log: moderate and minor faults are listed, not fatal. */
const seen: string[] = [];

async function check(app: App, screen: string): Promise<AxeViolation[]> {
  const violations = await axeViolations(app.session);
  seen.push(describeViolations(screen, violations));
  await settledScreenshot(app, `a11y-${screen}`);
  return violations;
}

async function expectClean(app: App, screen: string): Promise<void> {
  const violations = await check(app, screen);
  expect.soft(blocking(violations), describeViolations(screen, blocking(violations))).toEqual([]);
}

/** Puts the keyboard focus on the tree's row for `path`, as Tab and the arrows would. */
async function focusRow(session: Session, path: string): Promise<void> {
  const focused = await session.execute<boolean>(
    `const b = [...document.querySelectorAll("aside button[data-path]")].find((b) => b.getAttribute("data-path") === arguments[0]);
     if (!b) return false; b.focus(); return document.activeElement === b;`,
    path,
  );
  if (!focused) throw new Error(`no tree row for ${path}`);
}

describe("every main screen passes axe-core with no serious or critical fault", () => {
  let app: App;
  let provider: MockProvider;
  let feed: UpdateFeed;
  let vault: string;
  const notePath = () => join(vault, "revisione.md");

  beforeAll(async () => {
    provider = await MockProvider.start();
    feed = await UpdateFeed.start();
    await feed.publish("99.0.0", `folioray-e2e-a11y-${process.pid}`, "Novità della 99:\n- più accessibile");
    app = await launchAtDesk({ env: { FOLIORAY_API_URL: provider.url, ...feed.env } });
  });
  afterAll(async () => {
    const log = ["axe-core, violazioni per schermata:", ...seen].join("\n");
    console.log(log);
    mkdirSync(screenshotDir, { recursive: true });
    writeFileSync(join(screenshotDir, "a11y-axe.txt"), log + "\n");
    await app?.quit();
    await provider?.stop();
    await feed?.stop();
  });

  it("first start, and the update card", async () => {
    await expectClean(app, "first-start");
    await waitForSnapshot("the offer", () => updateCards(app.session), (c) => c.kinds.includes("available"));
    await expectClean(app, "update-card");
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Più tardi"));
  });

  it("a note in split view", async () => {
    vault = buildVault(join(app.home, "Documenti/prompt"), { "revisione.md": note, "bozze/idea.md": "# Idea\n" });
    mkdirSync(vault, { recursive: true });
    await reopenWith(app, { vault, active: notePath() });
    await waitForEditorText(app.session, note);
    await app.session.click(await app.session.find('header button[title="Split"]'));
    await waitFor("the preview's diagram", () => app.session.execute<boolean>("return !!document.querySelector('.mermaid-svg svg') || null"), 20000);
    await expectClean(app, "split-note");
  });

  it("the palette, the slash menu and the template dialog", async () => {
    await app.session.keys(["k"], [Keys.Control]);
    await waitForSnapshot("the palette", () => palette(app.session), (p) => !!p?.inputFocused);
    await expectClean(app, "palette");
    await app.session.keys([Keys.Escape]);
    await waitFor("the palette to close", async () => (await palette(app.session)) === null);

    await caretToDocumentEnd(app.session);
    await app.session.type("/");
    await waitForSnapshot("the slash menu", () => slashMenu(app.session), (m) => (m?.labels.length ?? 0) > 0);
    await expectClean(app, "slash-menu");
    await app.session.type("review");
    await waitForSnapshot("the menu for /review", () => slashMenu(app.session), (m) => m?.labels.length === 1);
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot("the template dialog", () => templateDialog(app.session), (d) => d !== null);
    await expectClean(app, "template-dialog");
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the dialog to close", () => templateDialog(app.session), (d) => d === null);
  });

  it("the settings", async () => {
    await app.session.keys([","], [Keys.Control]);
    await waitForSnapshot("the settings", () => settingsDialog(app.session), (s) => s !== null);
    await expectClean(app, "settings");
    for (const [tab, screen] of [["Provider", "settings-providers"], ["Modello", "settings-model"], ["Avanzate", "settings-advanced"]]) {
      await openSettingsTab(app.session, tab);
      await expectClean(app, screen);
    }
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the settings to close", () => settingsDialog(app.session), (s) => s === null);
  });

  it("the runner with an answer", async () => {
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-a11y" })).toEqual({ ok: true, value: null });
    provider.plan({ kind: "stream", text: "## Riassunto\n\nTre righe, come chiesto." });
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot("the answer", () => runnerPanel(app.session), (r) => r?.kind === "done");
    await expectClean(app, "runner-answer");
    for (const [tab, screen] of [["Casi di prova", "runner-cases"], ["Confronta modelli", "runner-compare"], ["Esecuzione", "runner-back"]]) {
      await app.session.click(await app.session.findButton('aside[aria-label="Runner"] [role="tablist"]', tab));
      await waitFor(`the tab ${tab}`, () =>
        app.session.execute<boolean>("return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent === arguments[0] && t.getAttribute('aria-selected') === 'true') || null", tab),
      );
      if (screen !== "runner-back") await expectClean(app, screen);
    }
  });

  it("quick open and the search across the vault", async () => {
    await app.session.keys(["p"], [Keys.Control]);
    await waitFor("quick open", () => app.session.execute<boolean>("return !!document.querySelector('[role=dialog] input') || null"));
    await app.session.type("idea");
    await waitFor("a match", () => app.session.execute<boolean>("return !!document.querySelector('[role=dialog] [role=option]') || null"));
    await expectClean(app, "quick-open");
    await app.session.keys([Keys.Escape]);

    await app.session.keys(["F"], [Keys.Control, Keys.Shift]);
    await waitFor("the search field", () => app.session.execute<boolean>("return document.activeElement?.tagName === 'INPUT' || null"));
    await app.session.type("Ciao");
    await waitFor("a result", () => app.session.execute<boolean>("return !!document.querySelector('[data-result-path]') || null"), 15000);
    await expectClean(app, "search");
    await app.session.keys([Keys.Escape]);
  });

  it("the tree's context menu and the trash confirmation", async () => {
    await focusRow(app.session, notePath());
    await app.session.keys([Keys.F10], [Keys.Shift]);
    await waitFor("the menu", () => app.session.execute<boolean>("return !!document.querySelector('[data-tree-menu]') || null"));
    await expectClean(app, "tree-menu");
    // The last entry is the trash.
    await app.session.keys([Keys.End]);
    await app.session.keys([Keys.Enter]);
    await waitFor("the confirmation", () => app.session.execute<boolean>("return !!document.querySelector('[role=alertdialog]') || null"));
    await expectClean(app, "trash-confirm");
    await app.session.keys([Keys.Escape]);
    await waitFor("the confirmation to close", () => app.session.execute<boolean>("return !document.querySelector('[role=alertdialog]') || null"));
    // The focus is back on the row the menu was opened from.
    expect(await app.session.execute("return document.activeElement?.getAttribute('data-path')")).toBe(notePath());
  });

  it("the export menu, walked by the keyboard", async () => {
    const exportButton = await app.session.find('header button[title="Esporta"]');
    await app.session.click(exportButton);
    const focusedItem = () => app.session.execute<string | null>("return document.activeElement?.getAttribute('role') === 'menuitem' ? document.activeElement.textContent : null");
    await waitFor("the menu's first item to take the focus", async () => (await focusedItem()) === "Esporta come HTML" || null);
    await expectClean(app, "export-menu");
    await app.session.keys([Keys.ArrowDown]);
    expect(await focusedItem()).toBe("Esporta come PDF");
    await app.session.keys([Keys.Escape]);
    await waitFor("the menu to close", () => app.session.execute<boolean>("return !document.querySelector('header [role=menu]') || null"));
    expect(await app.session.execute("return document.activeElement?.getAttribute('title')")).toBe("Esporta");
  });

  it("the note's history", async () => {
    await app.session.click(await app.session.find('header button[title="Cronologia della nota"]'));
    await waitForSnapshot("the history", () => historyDialog(app.session), (d) => d !== null);
    await expectClean(app, "history");
    await app.session.keys([Keys.Escape]);
  });
});

/** What has the keyboard focus: enough to tell where Tab and the arrows went. */
interface Focus {
  tag: string;
  role: string | null;
  path: string | null;
  text: string;
  inRunner: boolean;
  inDialog: boolean;
  /** The focus ring: the outline drawn around the focused element. */
  outline: { style: string; width: number };
}

function focused(session: Session): Promise<Focus> {
  return session.execute<Focus>(`
    const el = document.activeElement;
    const css = getComputedStyle(el);
    return {
      tag: el.tagName,
      role: el.getAttribute("role"),
      path: el.getAttribute("data-path"),
      text: (el.textContent || "").trim(),
      inRunner: !!el.closest('aside[aria-label="Runner"]'),
      inDialog: !!el.closest('[role=dialog][aria-modal=true]'),
      outline: { style: css.outlineStyle, width: parseFloat(css.outlineWidth) },
    };`);
}

/** Presses Tab (with Shift when `back`) until the focus is where `arrived` says, as a keyboard user does. */
async function tabTo(session: Session, what: string, arrived: (f: Focus) => boolean, back = false): Promise<Focus> {
  const trail: string[] = [];
  for (let i = 0; i < 60; i++) {
    await session.keys([Keys.Tab], back ? [Keys.Shift] : []);
    const f = await focused(session);
    if (arrived(f)) return f;
    trail.push(`${f.tag}${f.role ? `[${f.role}]` : ""} ${f.text.slice(0, 20)}`);
  }
  throw new Error(`Tab never reached ${what}; it went through: ${trail.join(" | ")}`);
}

describe("a day's work with the keyboard alone", () => {
  let app: App;
  let provider: MockProvider;
  let vault: string;
  const notePath = () => join(vault, "revisione.md");

  beforeAll(async () => {
    provider = await MockProvider.start();
    app = await launchAtDesk({ env: { FOLIORAY_API_URL: provider.url } });
    vault = buildVault(join(app.home, "Documenti/prompt"), { "bozze/idea.md": "# Idea\n", "revisione.md": "Riassumi il testo.\n", "z-ultima.md": "# Ultima\n" });
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-keyboard" })).toEqual({ ok: true, value: null });
    await reopenWith(app, { vault, active: null });
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("opens a note from the tree with Tab and the arrows, and edits it", async () => {
    const row = await tabTo(app.session, "the tree", (f) => f.role === "treeitem");
    expect(row.outline.style).not.toBe("none");
    expect(row.outline.width).toBeGreaterThanOrEqual(2);
    // The folder comes first: Left closes it, Right opens it again, Down walks into it and on.
    expect(row.path).toBe(join(vault, "bozze"));
    const expanded = () => app.session.execute<string | null>("return document.activeElement.getAttribute('aria-expanded')");
    await app.session.keys([Keys.ArrowLeft]);
    await waitFor("the folder to close", async () => (await expanded()) === "false" || null);
    await app.session.keys([Keys.ArrowRight]);
    await waitFor("the folder to open", async () => (await expanded()) === "true" || null);
    await app.session.keys([Keys.ArrowDown]);
    expect((await focused(app.session)).path).toBe(join(vault, "bozze/idea.md"));
    await app.session.keys([Keys.End]);
    expect((await focused(app.session)).path).toBe(join(vault, "z-ultima.md"));
    await app.session.keys([Keys.ArrowUp]);
    expect((await focused(app.session)).path).toBe(notePath());
    await app.session.keys([Keys.Enter]);
    await waitForEditorText(app.session, "Riassumi il testo.\n");

    await tabTo(app.session, "the editor", (f) => f.role === "textbox" && f.tag === "DIV");
    await app.session.keys([Keys.End], [Keys.Control]);
    await app.session.type("In tre righe.");
    await waitForEditorText(app.session, "Riassumi il testo.\nIn tre righe.");
  });

  it("runs the note, copies the answer, and opens and closes the settings", async () => {
    provider.plan({ kind: "stream", text: "Tre righe, come chiesto." });
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot("the answer", () => runnerPanel(app.session), (r) => r?.kind === "done");

    // Tab indents in the editor; Escape first lets it move the focus on.
    await app.session.keys([Keys.Escape]);
    const copy = await tabTo(app.session, "the answer's Copia", (f) => f.inRunner && f.text === "Copia");
    expect(copy.outline.style).not.toBe("none");
    await app.session.keys([Keys.Enter]);
    await waitFor("the answer on the clipboard", () => clipboardText() === "Tre righe, come chiesto." || null);

    await app.session.keys([","], [Keys.Control]);
    await waitForSnapshot("the settings", () => settingsDialog(app.session), (s) => s !== null);
    expect((await focused(app.session)).inDialog).toBe(true);
    // Tab and Shift+Tab go round the dialog, never behind it.
    for (let i = 0; i < 25; i++) {
      await app.session.keys([Keys.Tab], i % 5 === 4 ? [Keys.Shift] : []);
      expect((await focused(app.session)).inDialog).toBe(true);
    }
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the settings to close", () => settingsDialog(app.session), (s) => s === null);
    expect(await focused(app.session)).toMatchObject({ inRunner: true, text: expect.stringMatching(/^Copia/) });
    await settledScreenshot(app, "a11y-keyboard-only");
  });

  it("moves a note into a folder from the tree's menu, where the mouse would drag it", async () => {
    await tabTo(app.session, "the tree", (f) => f.role === "treeitem");
    await app.session.keys([Keys.End]);
    expect((await focused(app.session)).path).toBe(join(vault, "z-ultima.md"));
    await app.session.keys([Keys.F10], [Keys.Shift]);
    const item = () => focused(app.session).then((f) => f.text);
    await waitFor("the menu", async () => (await item()) === "Nuova nota" || null);
    for (let i = 0; i < 8 && (await item()) !== "Sposta in…"; i++) await app.session.keys([Keys.ArrowDown]);
    expect(await item()).toBe("Sposta in…");
    await app.session.keys([Keys.Enter]);
    await waitFor("the folder picker", async () => (await focused(app.session)).role === "combobox" || null);
    await app.session.type("bozze");
    await app.session.keys([Keys.Enter]);
    await waitFor("the note in its new folder", () => existsSync(join(vault, "bozze/z-ultima.md")) || null);
    expect(existsSync(join(vault, "z-ultima.md"))).toBe(false);
  });
});

describe("the window on the desktop's accessibility bus", () => {
  let app: App;

  beforeAll(async () => {
    app = await launchAtDesk({ accessibility: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("shows Folioray's window with the web view's Esegui button to a screen reader", async () => {
    // The web view's tree is built when first asked for, so the first reads may come back short.
    const view = await waitFor("the Esegui button on the bus", () => {
      const v = atspiView(app);
      return v.window !== null && v.buttons.includes("Esegui") ? v : null;
    }, 30000).catch(() => {
      throw new Error(`the bus showed: ${JSON.stringify(atspiView(app))}`);
    });
    expect(view.apps).toContain("folioray");
    expect(view.window).toContain("Folioray");
  });
});
