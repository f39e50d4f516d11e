import type { VaultEntry } from "./vault";
import { noteLabel } from "./vaultSidebar";

/** A note as quick open lists it: its label, the folder it is in, and their searchable forms. */
export interface NoteItem {
  path: string;
  label: string;
  /** The folder below the vault ("" at the top level), with "/" between names. */
  folder: string;
  nameKey: string;
  pathKey: string;
}

/** Lower case without accents: "Città" and "citta" compare equal. */
export function foldForSearch(s: string): string {
  return s.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

/** Every note of the tree, in the tree's order. */
export function noteItems(entries: VaultEntry[]): NoteItem[] {
  const out: NoteItem[] = [];
  const walk = (list: VaultEntry[], folder: string) => {
    for (const e of list) {
      if (e.isDirectory) walk(e.children ?? [], folder ? `${folder}/${e.name}` : e.name);
      else {
        const label = noteLabel(e.name);
        const nameKey = foldForSearch(e.name);
        out.push({ path: e.path, label, folder, nameKey, pathKey: folder ? `${foldForSearch(folder)}/${nameKey}` : nameKey });
      }
    }
  };
  walk(entries, "");
  return out;
}

const WORD_START = /[\s/\-_.]/;

/** The query's letters in order inside `s`, scored: runs and word starts count more. Null when they are not all there. */
function subsequenceScore(query: string, s: string): number | null {
  let from = 0;
  let prev = -2;
  let score = 0;
  for (const c of query) {
    const at = s.indexOf(c, from);
    if (at < 0) return null;
    score += 1;
    if (at === prev + 1) score += 3;
    if (at === 0 || WORD_START.test(s[at - 1])) score += 2;
    prev = at;
    from = at + 1;
  }
  return score;
}

/**
 * How well a note fits a folded query, higher is better, or null. A run of
 * the query in the name beats letters scattered in the name, which beat
 * letters found only with the folders' names.
 */
export function matchScore(query: string, item: NoteItem): number | null {
  const at = item.nameKey.indexOf(query);
  if (at >= 0) return 1000 + (at === 0 ? 500 : WORD_START.test(item.nameKey[at - 1]) ? 250 : 0) - item.nameKey.length;
  const inName = subsequenceScore(query, item.nameKey);
  if (inName !== null) return 500 + inName * 4 - item.nameKey.length / 10;
  const inPath = subsequenceScore(query, item.pathKey);
  return inPath === null ? null : inPath - item.pathKey.length / 10;
}

interface Scored {
  item: NoteItem;
  score: number;
  /** Place among the recent notes, Infinity for the others. */
  recent: number;
  order: number;
}

/** Best first: higher score, then the more recently opened, then the tree's order. */
const better = (a: Scored, b: Scored) => b.score - a.score || a.recent - b.recent || a.order - b.order;

const foldQuery = (query: string) => foldForSearch(query).replace(/\s+/g, "");

/** The recently opened notes first (most recent first), then the rest in the tree's order. */
function recentFirst(items: NoteItem[], recent: string[], limit: number): NoteItem[] {
  const byPath = new Map(items.map((i) => [i.path, i]));
  const first = recent.map((p) => byPath.get(p)).filter((i): i is NoteItem => i !== undefined);
  const seen = new Set(first.map((i) => i.path));
  const rest: NoteItem[] = [];
  for (const i of items) {
    if (first.length + rest.length >= limit) break;
    if (!seen.has(i.path)) rest.push(i);
  }
  return [...first, ...rest].slice(0, limit);
}

/**
 * The best `limit` of the notes at `candidates` (places in `items`, in
 * order; every note when null) for a folded query, best first. The places
 * of all that match are added to `matched`.
 */
function bestMatches(
  items: NoteItem[],
  candidates: readonly number[] | null,
  q: string,
  recent: string[],
  limit: number,
  matched: number[],
): NoteItem[] {
  // A short sorted list of the best so far: most notes of a large vault
  // score below its last and cost one comparison, not a place in a full sort.
  const recentRank = new Map(recent.map((p, i) => [p, i]));
  const best: Scored[] = [];
  const count = candidates ? candidates.length : items.length;
  for (let c = 0; c < count; c++) {
    const order = candidates ? candidates[c] : c;
    const item = items[order];
    const score = matchScore(q, item);
    if (score === null) continue;
    matched.push(order);
    if (limit <= 0) continue;
    const s: Scored = { item, score, recent: recentRank.get(item.path) ?? Infinity, order };
    if (best.length === limit && better(s, best[limit - 1]) >= 0) continue;
    let lo = 0;
    let hi = best.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (better(best[mid], s) <= 0) lo = mid + 1;
      else hi = mid;
    }
    best.splice(lo, 0, s);
    if (best.length > limit) best.pop();
  }
  return best.map((s) => s.item);
}

/**
 * The notes to show for `query`, best first, at most `limit`. An empty query
 * lists the recently opened notes first (most recent first), then the rest
 * in the tree's order.
 */
export function rankNotes(items: NoteItem[], query: string, recent: string[], limit = 100): NoteItem[] {
  const q = foldQuery(query);
  if (q === "") return recentFirst(items, recent, limit);
  return bestMatches(items, null, q, recent, limit, []);
}

/**
 * `rankNotes` over one list of notes for a query typed a letter at a time.
 * A note that matches a query matches every query it starts with (its
 * letters are still there, in order), so a query that extends the last one
 * scores only the notes the last one matched.
 */
export function noteRanker(items: NoteItem[]) {
  let last: { q: string; matched: number[] } | null = null;
  return (query: string, recent: string[], limit = 100): NoteItem[] => {
    const q = foldQuery(query);
    if (q === "") {
      last = null;
      return recentFirst(items, recent, limit);
    }
    const matched: number[] = [];
    const shown = bestMatches(items, last !== null && q.startsWith(last.q) ? last.matched : null, q, recent, limit, matched);
    last = { q, matched };
    return shown;
  };
}

/** The recently opened notes, newest first, with `path` put in front. */
export function withRecent(recent: string[], path: string, keep = 20): string[] {
  return [path, ...recent.filter((p) => p !== path)].slice(0, keep);
}
