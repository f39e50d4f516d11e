import { invoke } from "./runtime";

/** One node of the host's recursive listing; folders carry their children. */
export interface VaultNode {
  name: string;
  isDirectory: boolean;
  isSymlink: boolean;
  children?: VaultNode[];
}

/**
 * Asks the host to let the page into `path` as the vault, in place of the one
 * before (null: no vault is stored). The host agrees to the open vault, a
 * folder the user chose in this run, and the stored vault asked for first;
 * it answers the resolved folder.
 */
export function open(path: string | null): Promise<string | null> {
  return invoke("vault_open", { path });
}

/** The whole tree of notes below `path`, in one call. */
export function listTree(path: string): Promise<VaultNode[]> {
  return invoke("vault_list", { path });
}

export interface SearchLine {
  /** 1-based line number. */
  line: number;
  /** UTF-16 offset of the first match in the whole line, and its length. */
  column: number;
  length: number;
  /** The line, or the part of a long line around its first match ("…" marks cuts). */
  text: string;
  /** Every match in `text`, [start, end) in UTF-16 units. */
  ranges: [number, number][];
}

export type SearchEvent =
  | { kind: "note"; path: string; lines: SearchLine[]; truncated: boolean }
  | { kind: "done"; notes: number; lines: number; searched: number; truncated: boolean; skippedLines: number }
  | { kind: "error"; message: string };

export interface SearchRequest {
  searchId: string;
  root: string;
  query: string;
  matchCase: boolean;
  regex: boolean;
  /** Notes whose text is taken from here instead of the disk (unsaved edits). */
  openNotes: { path: string; text: string }[];
}

/** Starts a search; its results arrive as "vault_search:<searchId>" events. A new search stops the last one. */
export function search(request: SearchRequest): Promise<void> {
  return invoke("vault_search", { ...request });
}

export function cancelSearch(searchId: string): Promise<void> {
  return invoke("vault_search_cancel", { searchId });
}

/** Renames or moves; refuses, with a message, a name that exists. */
export function rename(from: string, to: string): Promise<void> {
  return invoke("vault_rename", { from, to });
}

/** Moves a note or folder to the desktop's trash. */
export function trash(path: string): Promise<void> {
  return invoke("vault_trash", { path });
}

/** The lines of one note that may hold links to other notes. */
export interface LinkLinesNote {
  path: string;
  lines: { line: number; text: string }[];
}

export type LinkScanEvent =
  | { kind: "notes"; notes: LinkLinesNote[] }
  | { kind: "done"; notes: number }
  | { kind: "error"; message: string };

/**
 * Starts reading the links of every note under `root`; they arrive as
 * "vault_links:<searchId>" events. A new scan stops the last one.
 */
export function scanLinks(request: { searchId: string; root: string; openNotes: { path: string; text: string }[] }): Promise<void> {
  return invoke("vault_links", { ...request });
}
