// The body's block structure and outline, brought up to each new text: the
// parse is redone only where the body changed, and the outline stays the
// same list while its headings do.

import { commonPrefix, commonSuffix, firstOversizedBlock, headingLines, parseBlocks, type BlockParse } from "../blockModel";
import { outlineOf, sameOutline, type OutlineHeading } from "../outline";
import type { UnchangedEnds } from "./previewDocument";

export interface BodyStructure {
  readonly parse: BlockParse | undefined;
  /** Where the body starts in its source (after the front matter). */
  readonly bodyStart: number;
  readonly outline: OutlineHeading[];
  /** Whether the outline covers the whole body (no block too long to render cut it short). */
  readonly outlineWhole: boolean;
}

export const NO_STRUCTURE: BodyStructure = { parse: undefined, bodyStart: -1, outline: [], outlineWhole: false };

/**
 * The structure of `body`, the body of `source`; how it differs from the
 * last body (compared only past what the caller knows); and the part the
 * preview shows: all of it, or what comes before its first block too long
 * to render.
 */
export function readBody(
  before: BodyStructure,
  source: string,
  body: string,
  unchanged: UnchangedEnds | undefined,
): { structure: BodyStructure; change: UnchangedEnds; shown: string } {
  const bodyStart = source.length - body.length;
  const change = bodyChange(before, bodyStart, body, unchanged);
  const parse = before.parse?.text === body ? before.parse : parseBlocks(body, before.parse, change.head, change.tail);
  const end = firstOversizedBlock(parse);
  // The outline follows from the heading lines alone.
  const sameLines = parse.sameHeadings && end === body.length && before.outlineWhole;
  let outline = before.outline;
  if (!sameLines) {
    const fresh = outlineOf(parse, end);
    // The same list while the headings stay, so that whoever shows it can tell.
    if (!sameOutline(fresh, outline)) outline = fresh;
  }
  return {
    structure: { parse, bodyStart, outline, outlineWhole: end === body.length },
    change,
    shown: end < body.length ? body.slice(0, end) : body,
  };
}

function bodyChange(before: BodyStructure, bodyStart: number, body: string, unchanged: UnchangedEnds | undefined): UnchangedEnds {
  const old = before.parse?.text ?? "";
  // The front matter before the body must have stayed as long for the known start to carry over.
  const knownHead = unchanged && bodyStart === before.bodyStart ? Math.max(0, unchanged.head - bodyStart) : 0;
  if (old === body) return { head: body.length, tail: 0 };
  const head = commonPrefix(old, body, knownHead);
  return { head, tail: commonSuffix(old, body, head, unchanged?.tail ?? 0) };
}

/** Where the outline's heading `id` starts in the source; undefined when it has none such. */
export function headingOffset(structure: BodyStructure, id: string): number | undefined {
  const at = structure.outline.findIndex((heading) => heading.id === id);
  if (at < 0 || !structure.parse) return undefined;
  const offsets: number[] = [];
  outlineOf(structure.parse, firstOversizedBlock(structure.parse), offsets);
  return offsets[at] === undefined ? undefined : structure.bodyStart + offsets[at];
}

/** Where the last outline heading at or before `offset` of the source starts; 0 when there is none. */
export function headingStartBefore(structure: BodyStructure, offset: number): number {
  if (!structure.parse) return 0;
  const body = offset - structure.bodyStart;
  let start = 0;
  for (const { from } of headingLines(structure.parse, firstOversizedBlock(structure.parse))) {
    if (from > body) break;
    start = structure.bodyStart + from;
  }
  return start;
}
