// The end of a long note that an update leaves unread: the definitions in it
// still count for what is read, and its lines size the stand-in for it.
// Both are worked out again only when that part of the note changed.

import { blockStarts, firstAtLeast, type BlockParse } from "../blockModel";
import { lineCount } from "./blockFacts";
import { holdsDefinitions, type BlockInfo, type BlockStore } from "./blockStore";
import type { UnchangedEnds } from "./previewDocument";

export interface UnreadTail {
  /** Definitions found in the part of the body left unread, and how long that part was. */
  readonly definitions: { readonly length: number; readonly holders: readonly BlockInfo[] } | null;
  /** Lines of the part of the body left unread, and how long that part was. */
  readonly lines: { readonly length: number; readonly lines: number } | null;
}

export const NOTHING_UNREAD: UnreadTail = { definitions: null, lines: null };

// A bracketed label and a colon where a definition could start (task items
// and links do not match): only blocks with such a line are parsed.
const LIKELY_DEFINES = /^[ \t>]*(?:(?:[-+*]|\d{1,9}[.)])[ \t]+[ \t>]*)*\[(?:[^\]\\]|\\[\s\S]){1,999}\]:/gm;

/** Whether the part of the body from `at` on is as long as it was and untouched by the edit. */
const unchangedFrom = (kept: { length: number } | null, body: string, at: number, change: UnchangedEnds) =>
  kept !== null && kept.length === body.length - at && body.length - change.tail <= at;

/** Blocks from block `from` to the end of the body that hold definitions, found without reading the rest. */
export function unreadDefinitions(
  kept: UnreadTail["definitions"],
  parse: BlockParse,
  body: string,
  from: number,
  change: UnchangedEnds,
  store: BlockStore,
): NonNullable<UnreadTail["definitions"]> {
  const starts = blockStarts(parse, body.length);
  const at = starts[from] ?? body.length;
  if (kept && unchangedFrom(kept, body, at, change)) {
    for (const info of kept.holders) store.use(info);
    return kept;
  }
  const holders = definitionHolders(parse, body, at, body.length, store);
  return { length: body.length - at, holders };
}

/** Blocks between the offsets `at` and `end` of the body that hold definitions, found without reading that part. */
export function definitionHolders(parse: BlockParse, body: string, at: number, end: number, store: BlockStore): BlockInfo[] {
  const starts = blockStarts(parse, body.length);
  const holders: BlockInfo[] = [];
  const pattern = new RegExp(LIKELY_DEFINES);
  pattern.lastIndex = at;
  for (let match = pattern.exec(body); match && match.index < end; match = pattern.exec(body)) {
    const block = firstAtLeast(starts, match.index + 1) - 1;
    const blockEnd = starts[block + 1] ?? body.length;
    const info = store.info(body.slice(starts[block], blockEnd));
    if (holdsDefinitions(info)) holders.push(info);
    pattern.lastIndex = blockEnd;
  }
  return holders;
}

/** Lines of the body from `at` on. */
export function unreadLines(kept: UnreadTail["lines"], body: string, at: number, change: UnchangedEnds): NonNullable<UnreadTail["lines"]> {
  if (kept && unchangedFrom(kept, body, at, change)) return kept;
  return { length: body.length - at, lines: lineCount(body.slice(at)) };
}
