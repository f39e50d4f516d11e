// Stories about a workspace that fits the screen: panes the user sizes with
// the pointer or the keys, kept across a restart; a preview that keeps a
// readable width beside any right panel; a narrow window where the panel lies
// over the preview; the runner's wide tabs asking for room only by default.

import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import { buildVault, reopenWith, settledScreenshot, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import { Keys } from "./harness/webdriver";

const note = [
  "---",
  "title: Piano trimestrale della redazione",
  "tags: [inizio, guida]",
  "descrizione: Un riassunto dell'organizzazione del lavoro redazionale",
  "---",
  "",
  "# Organizzazione del lavoro redazionale nel trimestre",
  "",
  "Testo del piano.",
  "",
  "## Scadenze",
  "",
  "Le scadenze della redazione.",
  "",
].join("\n");

interface Separator {
  label: string;
  controls: string;
  orientation: string | null;
  now: number;
  min: number;
  max: number;
  focusable: boolean;
  x: number;
  y: number;
}

interface Panes {
  sidebar: number;
  editor: number | null;
  preview: number | null;
  right: number | null;
  rightOverlays: boolean;
  separators: Separator[];
  storage: Record<string, unknown>;
}

describe("a workspace that fits the screen", () => {
  let app: App;
  let vault: string;

  const panes = () =>
    app.session.execute<Panes>(`
      const width = (el) => (el ? Math.round(el.getBoundingClientRect().width) : null);
      const separators = [...document.querySelectorAll('[role="separator"]')].map((s) => {
        const r = s.getBoundingClientRect();
        return {
          label: s.getAttribute("aria-label"),
          controls: s.getAttribute("aria-controls"),
          orientation: s.getAttribute("aria-orientation"),
          now: Number(s.getAttribute("aria-valuenow")),
          min: Number(s.getAttribute("aria-valuemin")),
          max: Number(s.getAttribute("aria-valuemax")),
          focusable: s.tabIndex === 0,
          x: r.left + r.width / 2,
          y: r.top + r.height / 2,
        };
      });
      const right = document.getElementById("pane-right");
      const storage = {};
      for (const k of ["fol:sidebarWidth", "fol:editorShare", "fol:rightWidth"]) storage[k] = JSON.parse(localStorage.getItem(k));
      return {
        sidebar: width(document.getElementById("pane-sidebar")),
        editor: width(document.getElementById("pane-editor")),
        preview: width(document.querySelector('[data-export-target="true"]')),
        right: width(right),
        rightOverlays: !!right && right.getAttribute("data-overlay") === "true",
        separators,
        storage,
      };`);
  const separator = async (label: string) => {
    const found = (await panes()).separators.find((s) => s.label === label);
    if (!found) throw new Error(`no separator "${label}"`);
    return found;
  };
  const focusSeparator = (label: string) =>
    app.session.execute(`document.querySelector('[role="separator"][aria-label="' + arguments[0] + '"]').focus();`, label);
  const toggle = async (title: string) => app.session.click(await app.session.find(`header button[title="${title}"]`));

  beforeAll(async () => {
    app = await App.launch();
    await app.session.setWindowRect(deskSize);
    vault = buildVault(join(app.home, "Documenti/redazione"), { "piano.md": note });
    await reopenWith(app, { vault, active: join(vault, "piano.md") });
    await waitForEditorText(app.session, note);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("beside the map or the runner the preview keeps a readable width, and headings give their width to their text", async () => {
    await waitFor("the preview's heading", () => app.session.execute<boolean>(`return !!document.querySelector('[data-export-target="true"] h1');`));
    const withMap = await panes();
    expect(withMap.right).not.toBeNull();
    expect(withMap.preview).toBeGreaterThanOrEqual(360);
    expect(withMap.separators.map((s) => [s.label, s.controls, s.orientation, s.focusable])).toEqual([
      ["Ridimensiona barra laterale", "pane-sidebar", "vertical", true],
      ["Ridimensiona editor e anteprima", "pane-editor", "vertical", true],
      ["Ridimensiona pannello destro", "pane-right", "vertical", true],
    ]);
    for (const s of withMap.separators) {
      expect(s.now).toBeGreaterThan(s.min - 1);
      expect(s.now).toBeLessThanOrEqual(s.max);
      expect(s.max).toBeLessThanOrEqual(100);
    }
    // The hidden copy button takes no width from the heading's text.
    const heading = await app.session.execute<{ text: number; box: number }>(`
      const h = document.querySelector('[data-export-target="true"] h1');
      return { text: h.querySelector("span").getBoundingClientRect().width, box: h.clientWidth };`);
    expect(heading.text).toBeGreaterThanOrEqual(heading.box - 1);

    await toggle("Mostra Runner");
    await waitFor("the runner panel", async () => (await panes()).right !== withMap.right);
    const withRunner = await panes();
    expect(withRunner.preview).toBeGreaterThanOrEqual(360);
    expect(withRunner.rightOverlays).toBe(false);
    await settledScreenshot(app, "workspace-runner-1400");

    // A smaller desk still leaves both panes their minimum beside the runner.
    await app.session.setWindowRect({ width: 1280, height: 800 });
    const smaller = await waitFor("the 1280 px layout", async () => {
      const p = await panes();
      return p.sidebar + (p.editor ?? 0) + (p.preview ?? 0) + (p.rightOverlays ? 0 : p.right ?? 0) >= 1275 ? p : undefined;
    });
    expect(smaller.editor).toBeGreaterThanOrEqual(280);
    expect(smaller.preview).toBeGreaterThanOrEqual(360);
    await settledScreenshot(app, "workspace-runner-1280");
    await app.session.setWindowRect(deskSize);
    await toggle("Mostra mappa documento");
  });

  it("the user sizes the panes with the pointer and the keys, and finds them so after a restart", async () => {
    const before = await panes();
    const split = await separator("Ridimensiona editor e anteprima");
    await app.session.pointerDrag({ x: split.x, y: split.y }, { x: split.x - 120, y: split.y });
    const dragged = await waitFor("the editor to narrow", async () => {
      const p = await panes();
      return p.editor !== before.editor ? p : undefined;
    });
    expect(Math.abs(dragged.editor! - (before.editor! - 120))).toBeLessThanOrEqual(2);
    expect(dragged.preview! - before.preview!).toBeGreaterThanOrEqual(118);
    expect((await separator("Ridimensiona editor e anteprima")).now).toBeLessThan(split.now);

    const side = await separator("Ridimensiona barra laterale");
    await app.session.pointerDrag({ x: side.x, y: side.y }, { x: side.x + 64, y: side.y });
    await waitFor("the sidebar to widen", async () => (await panes()).sidebar === before.sidebar + 64);

    // Each arrow key moves the handle 16 px; moving the right panel's handle left widens it.
    await focusSeparator("Ridimensiona pannello destro");
    await app.session.keys([Keys.ArrowLeft, Keys.ArrowLeft]);
    await waitFor("the right panel to widen", async () => (await panes()).right === before.right! + 32);
    await app.session.keys([Keys.Home]);
    await waitFor("the right panel at its narrowest", async () => (await panes()).right === 220);
    await app.session.keys([Keys.ArrowLeft]);
    const sized = await waitFor("the right panel one step wider", async () => {
      const p = await panes();
      return p.right === 236 ? p : undefined;
    });
    expect(sized.storage).toMatchObject({ "fol:sidebarWidth": before.sidebar + 64, "fol:rightWidth": 236 });
    expect(sized.storage["fol:editorShare"]).toBeLessThan(50);

    await app.restart();
    await waitForEditorText(app.session, note);
    const after = await panes();
    expect([after.sidebar, after.editor, after.right]).toEqual([sized.sidebar, sized.editor, sized.right]);
    await settledScreenshot(app, "workspace-sized-1400");

    // A double click gives the split its even halves back.
    const again = await separator("Ridimensiona editor e anteprima");
    await app.session.pointerDoubleClick(again.x, again.y);
    await waitFor("the even split", async () => {
      const p = await panes();
      return p.storage["fol:editorShare"] === 50 && Math.abs(p.editor! - (p.editor! + p.preview!) / 2) <= 1;
    });
  });

  it("in a window too narrow for the panel beside the panes, the panel lies over the preview instead of squeezing it", async () => {
    await app.session.setWindowRect({ width: 1000, height: 700 });
    await toggle("Mostra Runner");
    const narrow = await waitFor("the runner over the preview", async () => {
      const p = await panes();
      return p.rightOverlays ? p : undefined;
    });
    expect(narrow.preview).toBeGreaterThanOrEqual(360);
    expect(narrow.editor! + narrow.preview! + narrow.sidebar).toBeGreaterThanOrEqual(995);
    await settledScreenshot(app, "workspace-narrow-overlay");
    await app.session.setWindowRect(deskSize);
    await waitFor("the runner beside the preview again", async () => !(await panes()).rightOverlays);
  });

  it("the runner's cases tab asks for a wide panel only until the user sets the width", async () => {
    // Back to the panel's own width.
    const edge = await separator("Ridimensiona pannello destro");
    await app.session.pointerDoubleClick(edge.x, edge.y);
    await waitFor("the runner's own width", async () => (await panes()).right === 380);
    await app.session.click(await app.session.findButton('aside[aria-label="Runner"]', "Casi di prova"));
    const wide = await waitFor("the wide runner", async () => {
      const p = await panes();
      return p.right !== 380 ? p : undefined;
    });
    // Beside the panes it would squeeze them: it lies over the whole preview, the editor stays clear.
    expect(wide.rightOverlays).toBe(true);
    expect(wide.right).toBe(wide.preview);
    await settledScreenshot(app, "workspace-runner-cases");

    const wideEdge = await separator("Ridimensiona pannello destro");
    await app.session.pointerDrag({ x: wideEdge.x, y: wideEdge.y }, { x: wideEdge.x + 300, y: wideEdge.y });
    const sized = await waitFor("the user's width", async () => {
      const p = await panes();
      return p.storage["fol:rightWidth"] !== null ? p : undefined;
    });
    expect(Math.abs(sized.right! - (wide.right! - 300))).toBeLessThanOrEqual(2);
    await app.session.click(await app.session.findButton('aside[aria-label="Runner"]', "Esecuzione"));
    await app.session.click(await app.session.findButton('aside[aria-label="Runner"]', "Confronta modelli"));
    expect((await panes()).right).toBe(sized.right);
  });
});
