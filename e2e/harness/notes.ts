// Helpers for the stories about notes in a vault: building vaults on disk,
// reading the tree, the editor and the header, and watching note writes.

import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, statSync, watch, writeFileSync, type FSWatcher } from "node:fs";
import { basename, dirname, join } from "node:path";
import type { App } from "./app";
import { windowsTitled } from "./desktop";
import { waitFor } from "./processes";
import { waitForSnapshot } from "./snapshot";
import type { Session } from "./webdriver";

/** A file's content, or null for an (empty) folder. Paths use "/". */
export type VaultSpec = Record<string, string | Buffer | null>;

export function buildVault(root: string, spec: VaultSpec): string {
  mkdirSync(root, { recursive: true });
  for (const [rel, content] of Object.entries(spec)) {
    const path = join(root, rel);
    if (content === null) {
      mkdirSync(path, { recursive: true });
    } else {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, content);
    }
  }
  return root;
}

/**
 * Opens `vault` (and optionally a note) the way a returning user finds it:
 * stored settings and a restart. The host's own record of the last vault
 * says the same, as it would after the user had opened that vault.
 */
export async function reopenWith(app: App, settings: { vault?: string | null; active?: string | null }): Promise<void> {
  if (typeof settings.vault === "string") recordVault(app.home, settings.vault);
  await app.session.execute(
    `const [vault, active] = arguments;
     if (vault !== undefined) localStorage.setItem("fol:vault", JSON.stringify(vault));
     if (active !== undefined) localStorage.setItem("fol:active", JSON.stringify(active));`,
    settings.vault,
    settings.active,
  );
  await app.restart();
}

/** Writes the host's record of the last vault opened, as opening it in the app does. */
export function recordVault(home: string, vault: string): void {
  mkdirSync(join(home, ".config/folioray"), { recursive: true });
  writeFileSync(join(home, ".config/folioray/vault"), vault + "\n");
}

export interface TreeRow {
  label: string;
  path: string;
  folder: boolean;
  expanded: boolean;
  active: boolean;
  indent: number;
  icon: string;
}

/** The sidebar's visible rows, top to bottom. */
export function treeRows(session: Session): Promise<TreeRow[]> {
  return session.execute<TreeRow[]>(`
    return [...document.querySelectorAll("aside li > button[data-path]")].map((b) => ({
      label: b.textContent,
      path: b.getAttribute("data-path"),
      folder: b.hasAttribute("aria-expanded"),
      expanded: b.getAttribute("aria-expanded") === "true",
      active: b.getAttribute("aria-current") === "true",
      indent: parseFloat(b.style.paddingLeft),
      icon: [...b.querySelectorAll("svg")].map((s) => s.getAttribute("class")).join(" "),
    }));`);
}

export async function clickRow(session: Session, path: string): Promise<void> {
  const selector = `aside button[data-path="${cssString(path)}"]`;
  const row = await waitFor(`the tree row for ${path}`, async () => (await session.findAll(selector))[0]).catch(async (e) => {
    throw new Error(`${(e as Error).message}; rows: ${JSON.stringify((await treeRows(session)).map((r) => r.path))}`);
  });
  await session.click(row);
}

/** Focuses a tree row, as clicking it or moving to it with the keyboard does, and presses `key`. */
export async function pressOnRow(session: Session, path: string, key: string): Promise<void> {
  const focused = await session.execute<boolean>(
    `const b = [...document.querySelectorAll("aside button[data-path]")].find((b) => b.getAttribute("data-path") === arguments[0]);
     if (!b) return false; b.focus(); return document.activeElement === b;`,
    path,
  );
  if (!focused) throw new Error(`no tree row for ${path}`);
  await session.keys([key]);
}

/** Clicks `css` with the mouse, as a user does, so that hover-only buttons show first. */
export async function mouseClick(session: Session, css: string, index = 0): Promise<void> {
  const box = await session.execute<{ x: number; y: number }>(
    `const el = document.querySelectorAll(arguments[0])[arguments[1]];
     el.scrollIntoView({ block: "center" });
     const r = el.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    css,
    index,
  );
  await session.pointerClick(box.x, box.y);
}

function cssString(s: string): string {
  return s.replace(/["\\]/g, "\\$&");
}

// The live CodeMirror view behind the editor pane.
const VIEW = `const content = document.querySelector(".cm-content"); const view = content && content.cmTile && content.cmTile.root.view;`;

/** The editor's whole text, or null when no editor is shown. */
export function editorText(session: Session): Promise<string | null> {
  return session.execute<string | null>(`${VIEW} return view ? view.state.doc.toString() : null;`);
}

export async function waitForEditorText(session: Session, expected: string, timeoutMs = 15000): Promise<string | null> {
  const text = await waitForSnapshot(
    `the editor to show ${JSON.stringify(expected.slice(0, 60))}`,
    () => editorText(session),
    (text) => text === expected,
    timeoutMs,
  );
  // The editor takes a new note at once; the header and status bar follow
  // with the next render, which a frame and a task later has been made.
  await session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r))));");
  return text;
}

/** Focuses the editor with the caret at `pos` (default: the end), ready for real key presses. */
export async function focusEditor(session: Session, pos?: number): Promise<void> {
  const ok = await session.execute<boolean>(
    `${VIEW} if (!view) return false;
     const at = arguments[0] === null ? view.state.doc.length : arguments[0];
     view.dispatch({ selection: { anchor: at } });
     view.focus();
     return view.hasFocus;`,
    pos ?? null,
  );
  if (!ok) throw new Error("the editor could not take the focus");
}

export interface HeaderState {
  title: string;
  unsaved: boolean;
  saveDisabled: boolean;
}

export function header(session: Session): Promise<HeaderState> {
  return session.execute<HeaderState>(`
    const h1 = document.querySelector("header h1");
    const marker = h1.querySelector("span");
    return {
      title: h1.childNodes[0].textContent,
      unsaved: !!marker && marker.textContent === "•",
      saveDisabled: document.querySelector('header button[title="Salva (⌘S)"]').disabled,
    };`);
}

/** The status bar's text, left group then right group. */
export function statusBar(session: Session): Promise<{ stats: string[]; state: string }> {
  return session.execute(`
    const bar = document.querySelector('[data-status-bar]');
    const [left, right] = bar.children;
    return { stats: [...left.children].map((s) => s.textContent), state: right.textContent };`);
}

/** Every time a note file is replaced on disk (the host writes a temporary file and renames it over the note). */
export class WriteWatcher {
  readonly writes: { at: number; ino: number }[] = [];
  private readonly watcher: FSWatcher;
  private lastIno: number;

  constructor(readonly path: string) {
    this.lastIno = inode(path);
    const name = basename(path);
    this.watcher = watch(dirname(path), (_event, file) => {
      if (file !== name) return;
      const ino = inode(path);
      if (ino !== 0 && ino !== this.lastIno) {
        this.lastIno = ino;
        this.writes.push({ at: Date.now(), ino });
      }
    });
  }

  get count(): number {
    return this.writes.length;
  }

  waitForWrites(n: number, timeoutMs = 15000): Promise<void> {
    return waitFor(`${n} write(s) of ${this.path}`, () => this.count >= n, timeoutMs, 20).then(() => undefined);
  }

  close(): void {
    this.watcher.close();
  }
}

function inode(path: string): number {
  try {
    return statSync(path).ino;
  } catch {
    return 0;
  }
}

/** Wall-clock time of the last key press the page saw (Date.now() in the page). */
export async function installKeyClock(session: Session): Promise<void> {
  await session.execute(`
    if (window.__lastKeyAt === undefined) {
      window.__lastKeyAt = 0;
      window.addEventListener("keydown", () => { window.__lastKeyAt = Date.now(); }, true);
    }`);
}

export function lastKeyAt(session: Session): Promise<number> {
  return session.execute<number>("return window.__lastKeyAt");
}

function x11(args: string[], tool = "xdotool"): string {
  const r = spawnSync(tool, args, { env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY }, encoding: "utf8" });
  return r.stdout ?? "";
}

/** The app's native message boxes on screen (dialogs titled like the app, kept above its window). */
export function messageBoxes(): string[] {
  return windowsTitled("Folioray").filter((id) => /window id #/.test(x11(["-id", id, "WM_TRANSIENT_FOR"], "xprop")));
}

/**
 * Answers the question the app asks when the window closes with text it
 * could not write: "Escape" stays, "alt+s" closes without saving.
 */
export async function answerCloseQuestion(keys: "Escape" | "alt+s"): Promise<void> {
  const [question] = await waitFor("the close question", () => messageBoxes().length > 0 && messageBoxes(), 15000);
  pressIn(question, keys);
}

/**
 * Focuses `window` and presses `keys` there, as the keyboard does. Not with
 * xdotool's --window: it picks XTEST or a sent event per event, by which
 * window has the focus, so when the press closes the window the release
 * went elsewhere and the X server kept the key down, repeating it into
 * every later window.
 */
function pressIn(window: string, keys: string): void {
  x11(["windowfocus", "--sync", window]);
  x11(["key", keys]);
}

/** Closes every message box with Enter, as a user reading it would. */
export async function dismissMessageBoxes(): Promise<void> {
  for (const id of messageBoxes()) pressIn(id, "Return");
  await waitFor("the message boxes to close", () => messageBoxes().length === 0, 5000);
}

/**
 * What a folder holds, without following links: each path with its kind and
 * its content's digest or its link target. Two equal snapshots mean nothing
 * was created, removed, replaced or rewritten. Names that are not UTF-8 are
 * read as bytes, so they are walked too.
 */
export function snapshot(root: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (dir: Buffer, rel: string) => {
    for (const name of readdirSync(dir, { encoding: "buffer" })) {
      const path = Buffer.concat([dir, Buffer.from("/"), name]);
      const key = (rel ? `${rel}/` : "") + name.toString("utf8");
      const st = lstatSync(path);
      if (st.isSymbolicLink()) out[key] = `link -> ${readlinkSync(path)}`;
      else if (st.isDirectory()) {
        out[key] = "folder";
        walk(path, key);
      } else if (st.isFile()) out[key] = `file ${createHash("sha256").update(readFileSync(path)).digest("hex")}`;
      else out[key] = "special";
    }
  };
  walk(Buffer.from(root), "");
  return out;
}

/** A screenshot once the page has painted its latest state (the capture shows the last composited frame). */
export async function settledScreenshot(app: App, name: string): Promise<string> {
  await app.session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  await new Promise((r) => setTimeout(r, 250));
  return app.screenshot(name);
}
