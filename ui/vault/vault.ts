import { dialog, fs, vault } from "../bridge";
import type { DirEntry } from "../bridge/fs";
import type { VaultNode } from "../bridge/vault";
import { markStartup } from "../common/startupMarks";

/** One node of the vault tree. Folders always have children; notes never do. */
export interface VaultEntry {
  name: string;
  path: string;
  isDirectory: boolean;
  children?: VaultEntry[];
}

/** What a note file holds, and whether writing the text back keeps its bytes. */
export interface NoteContent {
  text: string;
  /**
   * False when the bytes are not valid UTF-8 or hold NUL characters: the text
   * then only approximates the file, and writing it back would damage it.
   */
  isPlainText: boolean;
}

const NOTE_FILE = /\.(md|markdown|txt)$/i;

export function isNoteFile(name: string): boolean {
  return NOTE_FILE.test(name);
}

/** Joins in the separator style of `folder`, so Windows paths keep backslashes. */
export function joinPath(folder: string, name: string): string {
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

export async function pickVaultFolder(): Promise<string | null> {
  const chosen = await dialog.open({ directory: true, multiple: false, title: "Scegli la cartella vault" });
  return typeof chosen === "string" ? chosen : null;
}

function isSkippedName(name: string): boolean {
  return name.startsWith(".") || name === "node_modules" || name === "dist";
}

/**
 * The default locale's collation, except the POSIX one that LANG=C gives:
 * it orders by code point, every capital before every small letter.
 */
export function treeCollator(preferred: Intl.Collator = new Intl.Collator()): Intl.Collator {
  return /posix/i.test(preferred.resolvedOptions().locale) ? new Intl.Collator("en") : preferred;
}

let collator: Intl.Collator | null = null;

/** Folders first, then notes; each kind in the locale's order (digits one by one). */
export function sortVaultEntries(entries: VaultEntry[]): VaultEntry[] {
  const order = (collator ??= treeCollator());
  return entries.sort((a, b) => {
    if (a.isDirectory !== b.isDirectory) return a.isDirectory ? -1 : 1;
    return order.compare(a.name, b.name);
  });
}

export type ReadDir = (path: string) => Promise<DirEntry[]>;

/**
 * Lists `root` as a tree of notes, one folder at a time. Any folder that
 * cannot be read fails the whole listing with the host's error, which names
 * it; a partial tree would look like notes had vanished. Symbolic links are
 * reported as non-folders by the host, so the walk cannot loop.
 */
export async function walkVault(root: string, readDir: ReadDir): Promise<VaultEntry[]> {
  return walkFolder(root, await readDir(root), readDir);
}

async function walkFolder(folder: string, listing: DirEntry[], readDir: ReadDir): Promise<VaultEntry[]> {
  const kept: VaultEntry[] = [];
  for (const item of listing) {
    if (isSkippedName(item.name)) continue;
    const path = joinPath(folder, item.name);
    if (item.isDirectory) {
      const children = await walkFolder(path, await readDir(path), readDir);
      if (children.length > 0) kept.push({ name: item.name, path, isDirectory: true, children });
    } else if ((item.isFile || item.isSymlink) && isNoteFile(item.name)) {
      // Pipes, sockets and devices are left out: opening a pipe would wait
      // for a writer that never comes.
      kept.push({ name: item.name, path, isDirectory: false });
    }
  }
  return sortVaultEntries(kept);
}

/**
 * The tree from the host's recursive listing, kept and ordered by the same
 * rules as `walkVault` (the host filters already; filtering again costs
 * little and keeps one definition of what the tree shows).
 */
export function treeFromListing(folder: string, nodes: VaultNode[]): VaultEntry[] {
  const kept: VaultEntry[] = [];
  for (const node of nodes) {
    if (isSkippedName(node.name)) continue;
    const path = joinPath(folder, node.name);
    if (node.isDirectory) {
      const children = treeFromListing(path, node.children ?? []);
      if (children.length > 0) kept.push({ name: node.name, path, isDirectory: true, children });
    } else if (isNoteFile(node.name)) {
      kept.push({ name: node.name, path, isDirectory: false });
    }
  }
  return sortVaultEntries(kept);
}

/** The whole vault in one host call, walked on the host's worker pool. */
export async function listVault(vaultPath: string): Promise<VaultEntry[]> {
  return treeFromListing(vaultPath, await vault.listTree(vaultPath));
}

function toBytes(raw: Uint8Array | ArrayBuffer | number[]): Uint8Array {
  if (raw instanceof Uint8Array) return raw;
  return new Uint8Array(raw);
}

/** UTF-8 without its byte-order mark; invalid sequences become U+FFFD. */
export function decodeNote(raw: Uint8Array | ArrayBuffer | number[]): NoteContent {
  const bytes = toBytes(raw);
  try {
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    return { text, isPlainText: !text.includes("\0") };
  } catch {
    return { text: new TextDecoder("utf-8").decode(bytes), isPlainText: false };
  }
}

export async function loadNote(path: string): Promise<NoteContent> {
  return decodeNote(await fs.readTextFile(path));
}

/** A note as read, with the digest of its bytes: what a later write must still find there. */
export async function loadNoteWithDigest(path: string): Promise<NoteContent & { sha256: string }> {
  const { bytes, sha256 } = await fs.readNote(path);
  markStartup("note-read");
  return { ...decodeNote(bytes), sha256 };
}

/** Lower-case hex SHA-256, as the host computes it. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** The digest of `text` as the host writes it (UTF-8, lone surrogates replaced). */
export function textSha256(text: string): Promise<string> {
  return sha256Hex(new TextEncoder().encode(text.toWellFormed ? text.toWellFormed() : text));
}

export async function readNote(path: string): Promise<string> {
  return (await loadNote(path)).text;
}

/**
 * Writes a note; with `expectedSha256` only over the text the page has seen
 * there. Settles with the digest of what was written: the host's, or the
 * page's own when the host gave none.
 */
export async function writeNote(path: string, text: string, expectedSha256?: string): Promise<string> {
  const written = await fs.writeTextFile(path, text, expectedSha256 === undefined ? undefined : { expectedSha256 });
  return typeof written?.sha256 === "string" ? written.sha256 : textSha256(text);
}

/** First free name among base.md, base-1.md, base-2.md, … */
export async function uniqueNoteName(base: string, taken: (name: string) => Promise<boolean>): Promise<string> {
  let name = `${base}.md`;
  for (let n = 1; await taken(name); n++) name = `${base}-${n}.md`;
  return name;
}

export function newNoteText(base: string): string {
  return `# ${base.replaceAll("-", " ")}\n\n`;
}

export async function createUniqueNote(vaultPath: string, base = "nuova-nota"): Promise<string> {
  const name = await uniqueNoteName(base, (candidate) => fs.exists(joinPath(vaultPath, candidate)));
  const path = joinPath(vaultPath, name);
  await fs.writeTextFile(path, newNoteText(base));
  return path;
}

export async function createFolder(vaultPath: string, name: string): Promise<string> {
  const path = joinPath(vaultPath, name);
  await fs.mkdir(path, { recursive: true });
  return path;
}
