import type { VaultEntry } from "./vault";

/** One line of the file tree as drawn: a note or a folder at its depth. */
export interface TreeRow {
  entry: VaultEntry;
  depth: number;
  /** Folders only: whether its children follow. */
  expanded: boolean;
}

/**
 * Folders opened or closed by hand, by path. A folder not in the map has its
 * first-shown state: open at the top level, closed below.
 */
export type ExpandState = ReadonlyMap<string, boolean>;

export function isExpanded(state: ExpandState, path: string, depth: number): boolean {
  return state.get(path) ?? depth === 0;
}

/** The rows on screen when every row is drawn, top to bottom. */
export function visibleRows(entries: VaultEntry[], state: ExpandState): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (list: VaultEntry[], depth: number) => {
    for (const entry of list) {
      const expanded = entry.isDirectory && isExpanded(state, entry.path, depth);
      rows.push({ entry, depth, expanded });
      if (expanded && entry.children) walk(entry.children, depth + 1);
    }
  };
  walk(entries, 0);
  return rows;
}

/** The state without the folders that left the tree: a folder that comes back starts afresh. */
export function keepFoldersOf(state: ExpandState, entries: VaultEntry[]): ExpandState {
  if (state.size === 0) return state;
  const folders = new Set<string>();
  const walk = (list: VaultEntry[]) => {
    for (const e of list)
      if (e.isDirectory) {
        folders.add(e.path);
        walk(e.children ?? []);
      }
  };
  walk(entries);
  const kept = new Map([...state].filter(([path]) => folders.has(path)));
  return kept.size === state.size ? state : kept;
}

/** The folder a path lies in, in the path's own separator style. */
export function parentFolder(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut <= 0 ? path.slice(0, cut + 1) : path.slice(0, cut);
}

/** The last segment of a path. */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** True when `path` is `folder` or lies below it. */
export function isInside(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder.endsWith("/") || folder.endsWith("\\") ? folder : folder + "/") || path.startsWith(folder + "\\");
}

/** `path` with its leading `from` replaced by `to` (a renamed or moved folder's contents). */
export function movedPath(path: string, from: string, to: string): string {
  return path === from ? to : to + path.slice(from.length);
}

/**
 * Why a new name for `oldName` cannot be used, or null. Separators would
 * move the entry elsewhere; "." and ".." are not names.
 */
export function invalidNameReason(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Il nome non può essere vuoto.";
  if (/[\\/]/.test(trimmed)) return "Il nome non può contenere / o \\.";
  if (trimmed === "." || trimmed === "..") return "Nome non valido.";
  return null;
}

const NOTE_EXTENSION = /\.(md|markdown|txt)$/i;
// What reads as an extension typed on purpose: ".pdf", ".html"; not the ".2" of "v1.2".
const TYPED_EXTENSION = /\.[A-Za-z][A-Za-z0-9]{0,7}$/;

/**
 * The name a note gets when `typed` is entered for it: a name without a note
 * extension keeps the note's own (a user renaming "riassunto.md" types the
 * new base name); another extension typed on purpose is kept, and the note
 * then leaves the tree, which lists notes only.
 */
export function renamedNote(oldName: string, typed: string): { name: string; leavesTree: boolean } {
  const name = typed.trim();
  if (NOTE_EXTENSION.test(name)) return { name, leavesTree: false };
  if (TYPED_EXTENSION.test(name)) return { name, leavesTree: true };
  return { name: name + (NOTE_EXTENSION.exec(oldName)?.[0] ?? ""), leavesTree: false };
}

/** What a key pressed on a tree row does: move the focus to a row, or open or close a folder. */
export type TreeKeyMove = { focus: number } | { expand: string; open: boolean } | null;

/**
 * The tree's arrow keys on the rows as drawn: Up and Down step, Home and
 * End jump, Right opens a closed folder or enters an open one, Left closes
 * an open folder or climbs to the row's folder.
 */
export function treeKeyMove(rows: readonly TreeRow[], index: number, key: string): TreeKeyMove {
  const row = rows[index];
  if (!row) return null;
  const at = (i: number) => (i === index || i < 0 || i >= rows.length ? null : { focus: i });
  switch (key) {
    case "ArrowDown":
      return at(index + 1);
    case "ArrowUp":
      return at(index - 1);
    case "Home":
      return at(0);
    case "End":
      return at(rows.length - 1);
    case "ArrowRight":
      if (!row.entry.isDirectory) return null;
      if (!row.expanded) return { expand: row.entry.path, open: true };
      return rows[index + 1]?.depth === row.depth + 1 ? { focus: index + 1 } : null;
    case "ArrowLeft": {
      if (row.entry.isDirectory && row.expanded) return { expand: row.entry.path, open: false };
      for (let i = index - 1; i >= 0; i--) if (rows[i].depth < row.depth) return { focus: i };
      return null;
    }
    default:
      return null;
  }
}

/**
 * The folders `entry` may be moved into, the vault itself first: not its
 * own folder, nor itself or a folder inside it.
 */
export function moveTargets(entries: readonly VaultEntry[], vaultPath: string, entry: VaultEntry): string[] {
  const from = parentFolder(entry.path);
  const out: string[] = [];
  const ok = (folder: string) => folder !== from && !(entry.isDirectory && isInside(folder, entry.path));
  if (ok(vaultPath)) out.push(vaultPath);
  const walk = (list: readonly VaultEntry[]) => {
    for (const e of list)
      if (e.isDirectory) {
        if (ok(e.path)) out.push(e.path);
        walk(e.children ?? []);
      }
  };
  walk(entries);
  return out;
}
