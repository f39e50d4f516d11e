// Which notes link to which: every note's links as read from its text (or
// from the lines the host sent of it), and, for the vault's current tree,
// the notes that link to each note. Kept up to date one note at a time as
// notes are saved; the reverse map is rebuilt only when the tree changes.

import type { LinkIndex } from "../common/linkIndex";
import { findNoteLinks, type FoundLink } from "../common/wikiLinks";

/** A link to the open note, where it is written. */
export interface Backlink {
  /** The note the link is in. */
  path: string;
  line: number;
  /** The link's line (cut when long). */
  text: string;
}

interface SourceLink {
  kind: FoundLink["kind"];
  target: string;
  line: number;
  text: string;
}

const LINE_SHOWN = 240;

function linksOfLines(lines: readonly { line: number; text: string }[]): SourceLink[] {
  const out: SourceLink[] = [];
  for (const { line, text } of lines) {
    for (const link of findNoteLinks(text)) {
      out.push({ kind: link.kind, target: link.target, line, text: text.length > LINE_SHOWN ? text.slice(0, LINE_SHOWN) + "…" : text });
    }
  }
  return out;
}

export class BacklinkIndex {
  private readonly sources = new Map<string, SourceLink[]>();
  private reverse: Map<string, Backlink[]> | null = null;
  private resolvedBy: LinkIndex | null = null;
  /** Bumped on every change: what shows backlinks re-reads then. */
  version = 0;

  /** A note's links, from the lines that may hold them. */
  setLines(path: string, lines: readonly { line: number; text: string }[]): void {
    this.replace(path, linksOfLines(lines));
  }

  /** A note's links, from its whole text. */
  setText(path: string, text: string): void {
    const lines: { line: number; text: string }[] = [];
    const split = text.split("\n");
    for (const link of findNoteLinks(text)) {
      const last = lines[lines.length - 1];
      if (last?.line !== link.line) lines.push({ line: link.line, text: split[link.line - 1] });
    }
    this.replace(path, linksOfLines(lines));
  }

  /** Forgets every note: a new scan of the vault follows. */
  clear(): void {
    this.sources.clear();
    this.reverse = null;
    this.version++;
  }

  /** Paths changed by a rename or a move (`moved` gives the new path, or null for one that stays). */
  movePaths(moved: (path: string) => string | null): void {
    for (const [path, links] of [...this.sources]) {
      const to = moved(path);
      if (to === null) continue;
      this.sources.delete(path);
      this.sources.set(to, links);
    }
    this.reverse = null;
    this.version++;
  }

  /** The notes whose links reach `path` in `index`'s tree, in path order, each with its lines. */
  backlinksTo(path: string, index: LinkIndex): Backlink[] {
    return this.reverseFor(index).get(path) ?? [];
  }

  /** The notes with a link that reaches any of `paths`. */
  notesLinkingTo(paths: ReadonlySet<string>, index: LinkIndex): Set<string> {
    const out = new Set<string>();
    for (const [source, links] of this.sources) {
      if (links.some((l) => paths.has(index.resolveLink(l, source) ?? ""))) out.add(source);
    }
    return out;
  }

  private replace(path: string, links: SourceLink[]): void {
    const before = this.sources.get(path);
    if (links.length === 0) this.sources.delete(path);
    else this.sources.set(path, links);
    this.version++;
    const reverse = this.reverse;
    const index = this.resolvedBy;
    if (!reverse || !index) return;
    // One note changed: only its own entries move.
    for (const l of before ?? []) {
      const target = index.resolveLink(l, path);
      const list = target === null ? undefined : reverse.get(target);
      if (list) reverse.set(target!, list.filter((b) => b.path !== path));
    }
    const added = new Set<string>();
    for (const l of links) {
      const target = index.resolveLink(l, path);
      if (target === null || target === path) continue;
      const key = `${target}\n${l.line}`;
      if (added.has(key)) continue;
      added.add(key);
      const list = (reverse.get(target) ?? []).filter((b) => !(b.path === path && b.line === l.line));
      list.push({ path, line: l.line, text: l.text });
      list.sort(byPlace);
      reverse.set(target, list);
    }
  }

  private reverseFor(index: LinkIndex): Map<string, Backlink[]> {
    if (this.reverse && this.resolvedBy === index) return this.reverse;
    const reverse = new Map<string, Backlink[]>();
    for (const [source, links] of this.sources) {
      let lastKey = "";
      for (const l of links) {
        const target = index.resolveLink(l, source);
        if (target === null || target === source) continue;
        // One entry per line, however many links to the same note it holds.
        const key = `${target}\n${l.line}`;
        if (key === lastKey) continue;
        lastKey = key;
        const list = reverse.get(target);
        const entry = { path: source, line: l.line, text: l.text };
        if (list) list.push(entry);
        else reverse.set(target, [entry]);
      }
    }
    for (const list of reverse.values()) list.sort(byPlace);
    this.reverse = reverse;
    this.resolvedBy = index;
    return reverse;
  }
}

const byPlace = (a: Backlink, b: Backlink) => (a.path < b.path ? -1 : a.path > b.path ? 1 : a.line - b.line);
