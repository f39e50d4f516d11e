// Probes of the authoring overlays and the editor for stories that type into
// the real app: what the user sees in the palette, the slash menu and the
// template dialog, and what the editor holds.
import type { App } from "./app";
import type { Session } from "./webdriver";
import { Keys } from "./webdriver";
import { sleep } from "./processes";
import { waitForSnapshot } from "./snapshot";

/**
 * Saves a screenshot once the page has painted its latest change: on a busy
 * machine the compositor can lag a frame or two behind the DOM.
 */
export async function settledScreenshot(app: App, name: string): Promise<string> {
  await app.session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await sleep(150);
  return app.screenshot(name);
}

export interface EditorSnapshot {
  text: string;
  /** Caret position (UTF-16 offset). */
  head: number;
  anchor: number;
  focused: boolean;
  /** The caret's line, up to the caret. */
  beforeCaret: string;
}

/** The editor's document and caret, read from the live CodeMirror view. */
export async function editorSnapshot(session: Session): Promise<EditorSnapshot> {
  const snap = await session.execute<EditorSnapshot | null>(`
    const content = document.querySelector('.cm-content');
    if (!content) return null;
    // CodeMirror keeps its view object on the content element's tile.
    const tile = content.cmTile || content.cmView;
    const view = tile && ((tile.root && tile.root.view) || (tile.rootView && tile.rootView.view));
    if (!view) return null;
    const s = view.state;
    const head = s.selection.main.head;
    const line = s.doc.lineAt(head);
    return { text: s.doc.toString(), head, anchor: s.selection.main.anchor, focused: view.hasFocus,
             beforeCaret: line.text.slice(0, head - line.from) };
  `);
  if (!snap) throw new Error("no editor view on the page");
  return snap;
}

/** Empties the editor with the keyboard, as a user starting over would. */
export async function clearEditor(session: Session): Promise<void> {
  await session.click(await session.find(".cm-content"));
  await session.keys(["a"], [Keys.Control]);
  await session.keys([Keys.Backspace]);
  await waitForSnapshot("an empty editor", () => editorSnapshot(session), (s) => s.text === "" && s.focused);
}

/** Clicks into the editor and moves the caret to the end of the document with Ctrl+End. */
export async function caretToDocumentEnd(session: Session): Promise<void> {
  await session.click(await session.find(".cm-content"));
  await session.keys([Keys.End], [Keys.Control]);
  await waitForSnapshot(
    "the caret at the end of the document",
    () => editorSnapshot(session),
    (s) => s.focused && s.head === s.text.length,
  );
}

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface SlashMenuSnapshot {
  labels: string[];
  groups: string[];
  /** Index of the row drawn as selected, -1 when none. */
  selected: number;
  /** The no-match line, or null. */
  empty: string | null;
  box: Box;
  /** The caret line's box in the editor. */
  line: Box | null;
  viewport: { width: number; height: number };
}

/** The slash menu as drawn, or null when it is not shown. */
export function slashMenu(session: Session): Promise<SlashMenuSnapshot | null> {
  return session.execute<SlashMenuSnapshot | null>(`
    const root = document.querySelector('[role="listbox"]#slash-menu-root');
    if (!root) return null;
    const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
    const rows = Array.from(root.querySelectorAll('[role="option"]'));
    const texts = (i) => rows.map((b) => b.querySelectorAll('span > span')[i].textContent);
    const empty = root.querySelector('[data-empty]');
    const line = document.querySelector('.cm-activeLine');
    return {
      labels: texts(0), groups: texts(1),
      selected: rows.findIndex((b) => b.getAttribute('aria-selected') === 'true'),
      empty: empty ? empty.textContent : null,
      box: box(root), line: line ? box(line) : null,
      viewport: { width: window.innerWidth, height: window.innerHeight },
    };
  `);
}

export interface PaletteSnapshot {
  query: string;
  inputFocused: boolean;
  groups: string[];
  labels: string[];
  selected: number;
  empty: string | null;
}

/** The command palette as drawn, or null when it is closed. */
export function palette(session: Session): Promise<PaletteSnapshot | null> {
  return session.execute<PaletteSnapshot | null>(`
    const panel = document.querySelector('[role="dialog"][aria-label="Command Palette"]');
    if (!panel) return null;
    const input = panel.querySelector('input');
    const rows = Array.from(panel.querySelectorAll('[role="option"]'));
    const empty = panel.querySelector('[data-empty]');
    return {
      query: input.value,
      inputFocused: document.activeElement === input,
      groups: Array.from(panel.querySelectorAll('[role="group"]')).map((g) => g.getAttribute('aria-label')),
      labels: rows.map((r) => r.querySelector('span > span').textContent),
      selected: rows.findIndex((r) => r.getAttribute('aria-selected') === 'true'),
      empty: empty ? empty.textContent : null,
    };
  `);
}

export interface TemplateDialogSnapshot {
  title: string;
  description: string;
  captions: string[];
  placeholders: string[];
  values: string[];
  /** Index of the focused field, -1 when none has the focus. */
  focusedField: number;
}

/** The template dialog as drawn, or null when it is closed. */
export function templateDialog(session: Session): Promise<TemplateDialogSnapshot | null> {
  return session.execute<TemplateDialogSnapshot | null>(`
    const title = document.getElementById('template-dialog-title');
    if (!title) return null;
    const panel = title.closest('[role="dialog"]');
    const areas = Array.from(panel.querySelectorAll('textarea'));
    return {
      title: title.textContent,
      description: title.nextElementSibling ? title.nextElementSibling.textContent : '',
      captions: Array.from(panel.querySelectorAll('label > span')).map((s) => s.textContent),
      placeholders: areas.map((a) => a.placeholder),
      values: areas.map((a) => a.value),
      focusedField: areas.indexOf(document.activeElement),
    };
  `);
}
