// The start of a long note left unread while the part the reader went to is
// read first. What is read below it depends on it in a few ways, all of
// which are found from its text without parsing it: the definitions it
// holds, the footnote calls it makes (they number the calls below), the
// headings it counts (they number the ids of those below) and whether it
// holds anything that moves the HTML parser on from its start-of-document
// state. Once it is read, the usual pass over the whole note renders
// everything again as it must be.

import { blockStarts, headingLines, type BlockParse } from "../blockModel";
import { lineCount } from "./blockFacts";
import type { BlockInfo, BlockStore } from "./blockStore";
import type { DefinitionIndex } from "./definitions";
import type { UnchangedEnds } from "./previewDocument";
import { definitionHolders } from "./unreadTail";

export interface UnreadHead {
  /** The body's text up to the part read. */
  readonly text: string;
  readonly lines: number;
  /** Its blocks that hold definitions, in order. */
  readonly holders: readonly BlockInfo[];
  /** Its headings, as the rendered headings count them. */
  readonly headingCounts: ReadonlyMap<string, number>;
  /** Whether it shows anything: then the parser has met an element before the part read. */
  readonly opensElement: boolean;
}

const ATX = /^(#{1,6})\s+(.+?)\s*#*\s*$/;
// A footnote call, or a definition's label when it starts a line and a colon follows.
const FOOTNOTE_LABEL = /^([ \t>]*)\[\^([^\]\s][^\]]*)\](:?)|\[\^([^\]\s][^\]]*)\]/gm;

/**
 * What the body before block `first` holds that the blocks after it depend
 * on; null when nothing is left out. `kept` is the last one worked out: the
 * rounds that read one stretch, and edits below it, leave the same start unread.
 */
export function unreadHead(
  parse: BlockParse,
  body: string,
  first: number,
  change: UnchangedEnds,
  store: BlockStore,
  kept: UnreadHead | null,
): UnreadHead | null {
  if (first <= 0) return null;
  const at = blockStarts(parse, body.length)[first] ?? body.length;
  if (kept && kept.text.length === at && change.head >= at) {
    for (const info of kept.holders) store.use(info);
    return kept;
  }
  const text = body.slice(0, at);
  const headingCounts = new Map<string, number>();
  for (const { line } of headingLines(parse, at)) {
    const match = ATX.exec(line);
    if (!match) continue;
    const key = `${match[1].length}::${match[2].trim().toLowerCase()}`;
    headingCounts.set(key, (headingCounts.get(key) ?? 0) + 1);
  }
  return {
    text,
    lines: lineCount(text),
    holders: definitionHolders(parse, body, 0, at, store),
    headingCounts,
    opensElement: /\S/.test(text),
  };
}

const callsMemo = new WeakMap<UnreadHead, { index: DefinitionIndex; calls: string[] }>();

/** The footnote calls the unread start makes, in order, as their labels are defined. */
export function footnoteCallsIn(head: UnreadHead, index: DefinitionIndex): string[] {
  const known = callsMemo.get(head);
  if (known?.index === index) return known.calls;
  const calls: string[] = [];
  const pattern = new RegExp(FOOTNOTE_LABEL);
  const text = head.text;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match[3] === ":") continue;
    const label = (match[2] ?? match[4]).replace(/[\t\n\r ]+/g, " ").trim().toLowerCase();
    if (index.footnoteOwner.has(label)) calls.push(label);
  }
  callsMemo.set(head, { index, calls });
  return calls;
}
