// Rendering units one at a time, each with the definitions it refers to in
// front and its footnote calls numbered as in the whole note; a unit's last
// output is reused while what it was made for stays the same.

import { elementStartLines, parseMarkdown, renderBlock, type RenderedBlock } from "../pipeline";
import type { BlockInfo, BlockStore, ParsedBlock } from "./blockStore";
import type { Budget } from "./budget";
import { contextOf, type DefinitionIndex } from "./definitions";
import { callSignature, FootnoteNumbering, type FootnoteCall } from "./footnotes";

/**
 * A parsed block's output with these footnote calls, in this place of the
 * note; rendered only when not made already. `prefix` is the context
 * written in front of `text` for the parse.
 */
export function outputOf(
  block: ParsedBlock,
  prefix: string,
  text: string,
  calls: FootnoteCall[],
  afterElements: boolean,
  wholeNote: boolean,
): RenderedBlock {
  const signature = callSignature(calls);
  const previous = block.rendered;
  if (previous && previous.signature === signature && previous.afterElements === afterElements && previous.wholeNote === wholeNote) {
    return previous.block;
  }
  const tree = block.tree ?? parseMarkdown(prefix + text);
  block.tree = undefined;
  const result = renderBlock(tree, wholeNote ? { keepFootnotes: true } : { footnoteCalls: calls, afterElements });
  result.elementLines = elementStartLines(result.hast!, lineBreaks(prefix));
  block.rendered = { signature, afterElements, wholeNote, block: result };
  return result;
}

function sameRender(rendered: ParsedBlock["rendered"], afterElements: boolean, wholeNote: boolean): boolean {
  return rendered !== null && rendered.afterElements === afterElements && rendered.wholeNote === wholeNote;
}

export interface RenderedUnits {
  /** The text, output and "skips the next line break" of each unit shown. */
  texts: string[];
  rendered: RenderedBlock[];
  skips: boolean[];
  /** The footnote calls of the units rendered, in order. */
  callOrder: string[];
  /** Every unit to render was rendered in time. */
  finished: boolean;
}

/** What comes before the units when the note's start is left unread: its footnote calls and whether it shows anything. */
export interface RenderedBefore {
  calls: string[];
  afterElements: boolean;
}

/**
 * Renders the first `count` of `units` as far as `budget` goes; those left
 * over and the rest of `units` (blocks still waiting) show their last
 * output, if they have one.
 */
export function renderUnits(
  units: readonly BlockInfo[],
  count: number,
  index: DefinitionIndex,
  wholeNote: boolean,
  budget: Budget,
  store: BlockStore,
  before: RenderedBefore | null = null,
): RenderedUnits {
  const numbering = new FootnoteNumbering();
  if (before) numbering.calls(before.calls);
  const texts: string[] = [];
  const rendered: RenderedBlock[] = [];
  const skips: boolean[] = [];
  let afterElements = before?.afterElements ?? false;
  let rendering = true;
  for (let i = 0; i < units.length; i++) {
    const info = units[i];
    const prefix = i < count ? contextOf(info, index) : info.prefix;
    const known = info.variants.get(prefix);
    const fresh = !known || !sameRender(known.rendered, afterElements, wholeNote);
    if (rendering && fresh && !budget.allows()) rendering = false;
    if (!rendering || i >= count) {
      // Out of time: blocks still waiting keep their last output.
      const stale = [...info.variants.values()].find((variant) => variant.rendered)?.rendered?.block;
      if (stale) {
        texts.push(info.text);
        rendered.push(stale);
        skips.push(stale.skipsNewline ?? info.htmlSkipsNewline);
      }
      continue;
    }
    const block = known ?? store.parsed(info, prefix);
    const result = outputOf(block, prefix, info.text, numbering.calls(block.footnoteCalls), afterElements, wholeNote);
    if (fresh) budget.spent();
    afterElements ||= info.opensElement;
    texts.push(info.text);
    rendered.push(result);
    skips.push(result.skipsNewline ?? info.htmlSkipsNewline);
  }
  return { texts, rendered, skips, callOrder: numbering.callOrder, finished: rendering };
}

function lineBreaks(text: string): number {
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count++;
  return count;
}
