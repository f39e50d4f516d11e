// Which note a link reaches. A wiki link names a note by its file name
// without extension, in any case and with or without accents, anywhere in
// the vault; folders written before the name narrow it down. When several
// notes fit, the one nearest to the linking note wins, then the one with
// the shortest path. Built once per vault tree, then every lookup is a map
// read and a look at the few notes of that name.

import { foldName, noteName, type FoundLink } from "./wikiLinks";

interface IndexedNote {
  path: string;
  /** Folded folder names from the vault down to the note's folder. */
  folders: string[];
}

const NOTE_EXTENSION = /\.(md|markdown|txt)$/i;

/** The folders of `path` below `vault` (vault-relative, not folded). */
function foldersBelow(path: string, vault: string | null): string[] {
  const rel = vault !== null && path.startsWith(vault + "/") ? path.slice(vault.length + 1) : path.replace(/^\/+/, "");
  const parts = rel.split("/");
  parts.pop();
  return parts.filter((p) => p !== "");
}

function distance(a: readonly string[], b: readonly string[]): number {
  let common = 0;
  while (common < a.length && common < b.length && a[common] === b[common]) common++;
  return a.length - common + (b.length - common);
}

export class LinkIndex {
  private readonly byName = new Map<string, IndexedNote[]>();
  private readonly known = new Set<string>();
  readonly vault: string | null;

  constructor(paths: Iterable<string>, vaultPath: string | null) {
    this.vault = vaultPath === null ? null : vaultPath.replace(/\/+$/, "");
    for (const path of paths) {
      this.known.add(path);
      const key = foldName(noteName(path));
      const note = { path, folders: foldersBelow(path, this.vault).map(foldName) };
      const list = this.byName.get(key);
      if (list) list.push(note);
      else this.byName.set(key, [note]);
    }
  }

  /** Every note of the tree. */
  paths(): Iterable<string> {
    return this.known.values();
  }

  has(path: string): boolean {
    return this.known.has(path);
  }

  /** The note a link found in the note at `from` reaches, or null; a wiki link to a heading of its own note reaches `from`. */
  resolveLink(link: Pick<FoundLink, "kind" | "target">, from: string): string | null {
    if (link.kind === "wiki") return link.target === "" ? from : this.resolve(link.target, from);
    const path = resolveRelative(from, link.target);
    return path !== null && this.known.has(path) ? path : null;
  }

  /** The note that `target` (a wiki link's note, as written) reaches from the note at `from`, or null. */
  resolve(target: string, from: string | null): string | null {
    const parts = target.replace(/\\/g, "/").split("/").map((p) => p.trim()).filter((p) => p !== "" && p !== ".");
    const last = parts.pop();
    if (last === undefined) return null;
    const candidates = this.byName.get(foldName(last.replace(NOTE_EXTENSION, "")));
    if (!candidates) return null;
    const wanted = parts.map(foldName);
    const fitting =
      wanted.length === 0
        ? candidates
        : candidates.filter((c) => c.folders.length >= wanted.length && wanted.every((w, i) => c.folders[c.folders.length - wanted.length + i] === w));
    if (fitting.length <= 1) return fitting[0]?.path ?? null;
    const here = from === null ? [] : foldersBelow(from, this.vault).map(foldName);
    let best = fitting[0];
    let bestKey = [distance(here, best.folders), best.folders.length, best.path.length];
    for (let i = 1; i < fitting.length; i++) {
      const c = fitting[i];
      const key = [distance(here, c.folders), c.folders.length, c.path.length];
      const order = key[0] - bestKey[0] || key[1] - bestKey[1] || key[2] - bestKey[2] || (c.path < best.path ? -1 : 1);
      if (order < 0) {
        best = c;
        bestKey = key;
      }
    }
    return best.path;
  }

  /**
   * The shortest wiki target that reaches `path` from `from`: the note's
   * name when that is enough, else the name with as many of its folders as
   * it takes.
   */
  targetFor(path: string, from: string | null): string {
    const name = noteName(path);
    const folders = foldersBelow(path, this.vault);
    for (let take = 0; take <= folders.length; take++) {
      const target = [...folders.slice(folders.length - take), name].join("/");
      if (this.resolve(target, from) === path) return target;
    }
    return [...folders, name].join("/");
  }
}

/** The address of `to` from the note at `from`, as a relative Markdown link writes it. */
export function relativeAddress(from: string, to: string): string {
  const a = from.split("/");
  a.pop();
  const b = to.split("/");
  let common = 0;
  while (common < a.length && common < b.length - 1 && a[common] === b[common]) common++;
  const up = a.length - common;
  const parts = [...Array<string>(up).fill(".."), ...b.slice(common)];
  return parts.map((p) => (p === ".." ? p : encodeURIComponent(p))).join("/");
}

/** The path a relative address (decoded) leads to from the note at `from`, or null when it climbs above the root. */
export function resolveRelative(from: string, address: string): string | null {
  const parts = from.split("/");
  parts.pop();
  for (const part of address.replace(/\\/g, "/").split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length <= 1) return null;
      parts.pop();
    } else parts.push(part);
  }
  return parts.join("/");
}
