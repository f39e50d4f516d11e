// Incremental rendering of a note for the preview. The body is cut into
// top-level blocks; each block is parsed and rendered on its own and its
// output is reused for as long as its text and the few document-wide facts
// it depends on stay the same. Those facts are worked out for the whole
// note on every change, cheaply, so the result is the markup a render of
// the whole document would give:
// - link and footnote definitions anywhere in the note (a block is parsed
//   with the definitions it may refer to written in front of it);
// - footnote numbers and back-reference counts (renumbered per block) and
//   the footnote section (rendered once, from all the definitions);
// - heading ids and occurrence indices (counted over the whole note);
// - constructs that tie blocks together (unclosed fences, lists that go on
//   after a blank line, raw HTML open across blocks) join those blocks.
// An edit inside blocks that touch none of these facts (typing in a
// paragraph, mostly) skips the pass over the whole note: only those blocks'
// units are made again and spliced in.

import type { Definition, FootnoteDefinition, Root, RootContent } from "mdast";
import { SKIP, visit } from "unist-util-visit";
import {
  blockStarts,
  commonPrefix,
  commonSuffix,
  FENCE_OPEN,
  firstAtLeast,
  firstOversizedBlock,
  HTML_UNTIL_MARKER,
  LIST_MARKER,
  MATH_OPEN,
  parseBlocks,
  type BlockParse,
} from "./blockModel";
import { parseFrontMatter, type FrontMatterResult } from "./frontMatter";
import { headingIdIndex, outlineOf, sameOutline, type OutlineHeading } from "./outline";
import { parseMarkdown, probeRawHtml, renderBlock, type RenderedBlock } from "./pipeline";
import type { HeadingSlot, HeadingSlots } from "./previewContext";
import {
  definitionSource,
  footnoteStubSource,
  referenceCandidates,
  STUB_FENCE,
  type ReferenceCandidates,
} from "./referenceContext";

export interface PreviewUnit {
  /** React key, kept by the block across edits of its text. */
  key: string;
  block: RenderedBlock;
  slots: HeadingSlots;
  /** The line break a whole-document render puts between top-level nodes. */
  leadingNewline: boolean;
}

/**
 * What the caller knows of how a text differs from the one it passed
 * before: at least `head` characters at its start and `tail` at its end are
 * the same. Saves comparing two long texts on every edit.
 */
export interface UnchangedEnds {
  head: number;
  tail: number;
}

export interface PreviewDocument {
  source: string;
  frontMatter: FrontMatterResult;
  body: string;
  outline: OutlineHeading[];
  units: PreviewUnit[];
  /** False while blocks are still waiting to be rendered (see `update`). */
  complete: boolean;
  /** The preview stops before a block too long to render (see `firstOversizedBlock`). */
  truncated: boolean;
  /** The end of the note left for later (see `update`), or null when all of it is in `units`. */
  rest: RestOfNote | null;
}

/** The stretch of the source, to its end, that an update left unread. */
export interface RestOfNote {
  from: number;
  to: number;
  lines: number;
}

/** A block's text and what its parse on its own shows; kept while in use. */
interface BlockInfo {
  text: string;
  /** Last update that used it. */
  used: number;
  /** The parse, until a render takes it. */
  tree: Root | undefined;
  linkDefinitions: Map<string, Definition>;
  footnoteIds: string[];
  candidates: ReferenceCandidates;
  /** Ends inside a fence, a "$$" block or an HTML block that runs to a marker. */
  open: boolean;
  /**
   * Ends with a list, or with indented code, after which the parser reads
   * a list marker as text when the item would be empty or not start at 1.
   */
  endsWithList: boolean;
  endsWithHtml: boolean;
  endsBlank: boolean;
  /** Raw HTML leaves something open that would take in the blocks after it. */
  htmlOpen: boolean;
  /** Raw HTML ends right after a `<pre>` start: the parser eats the next line break. */
  htmlSkipsNewline: boolean;
  /** Whether the HTML parser meets a start tag in this text. */
  opensElement: boolean;
  /** The first start tag is a table part, which changes how the parser reads the rest of a note. */
  startsWithTablePart: boolean;
  /**
   * False until the facts above are known. A block that refers to
   * definitions but holds none is not parsed on its own: its facts come
   * from its one parse with the context in front.
   */
  ready: boolean;
  /** Context written in front of the text, and the definitions it was made from. */
  prefix: string;
  prefixIndex: DefinitionIndex | null;
  /** Parses with a given context in front. */
  variants: Map<string, ParsedBlock>;
}

/** A text parsed with its context in front of it. */
interface ParsedBlock {
  serial: number;
  tree: Root | undefined;
  footnoteCalls: string[];
  footnoteDefinitions: Map<string, FootnoteDefinition>;
  /** The last render and what it was made for. */
  rendered: { signature: string; afterElements: boolean; wholeNote: boolean; block: RenderedBlock } | null;
}

/** Which block holds the first definition of each identifier. */
interface DefinitionIndex {
  holders: BlockInfo[];
  linkOwner: Map<string, BlockInfo>;
  linkDefinitions: Map<string, Definition>;
  footnoteOwner: Map<string, BlockInfo>;
}

// A line where a definition could start: "[" after nothing but indentation,
// block quote markers and list markers. Blocks without one hold none.
const MAY_DEFINE = /^[ \t>]*(?:(?:[-+*]|\d{1,9}[.)])[ \t]+[ \t>]*)*\[/m;
// Narrower, for the part of a long note left unread: a bracketed label and a
// colon where a definition could start (task items and links do not match).
const LIKELY_DEFINES = /^[ \t>]*(?:(?:[-+*]|\d{1,9}[.)])[ \t]+[ \t>]*)*\[(?:[^\]\\]|\\[\s\S]){1,999}\]:/gm;

interface FootnoteCall {
  number: number;
  reuse: number;
}

const NO_CALLS: FootnoteCall[] = [];
const NO_SLOTS: HeadingSlots = [];

const TABLE_PARTS = new Set(["caption", "colgroup", "col", "tbody", "tfoot", "thead", "tr", "td", "th"]);

/** Name of the first start tag in raw HTML, comments skipped. */
function firstStartTag(html: string): string | null {
  const match = /<([A-Za-z][^\t\n\f\r />]*)/.exec(html.replace(/<!--[\s\S]*?(?:-->|$)/g, ""));
  return match ? match[1].toLowerCase() : null;
}

function lineCount(text: string): number {
  let lines = 1;
  for (let at = text.indexOf("\n"); at >= 0 && at < text.length - 1; at = text.indexOf("\n", at + 1)) lines++;
  return lines;
}

function firstLine(text: string): string {
  const end = text.indexOf("\n");
  return end < 0 ? text : text.slice(0, end);
}

function endsWithBlankLine(text: string): boolean {
  const lines = text.split("\n");
  // "a\n\n" splits into "a", "", "": the line before the final break is blank.
  return lines.length >= 3 && lines[lines.length - 1] === "" && lines[lines.length - 2].trim() === "";
}

function isFenced(node: RootContent, text: string): boolean {
  const start = node.position?.start;
  if (!start || start.offset === undefined) return true;
  return FENCE_OPEN.test(text.slice(start.offset - (start.column - 1)));
}

const CONTAINERS = new Set(["list", "listItem", "blockquote", "footnoteDefinition"]);

/** The node that ends a block, looking into lists, quotes and footnotes. */
function lastLeaf(tree: Root): RootContent | undefined {
  let node: RootContent | undefined = tree.children[tree.children.length - 1];
  while (node && CONTAINERS.has(node.type) && "children" in node && node.children.length > 0) {
    node = node.children[node.children.length - 1] as RootContent;
  }
  return node;
}

/**
 * Whether the block ends inside a fence, a "$$" block or an HTML block that
 * runs to an end marker: what follows would be read as part of it.
 */
function runsOn(node: RootContent | undefined, text: string): boolean {
  if (!node?.position) return false;
  if (node.type === "code" || node.type === "math") {
    const start = node.position.start;
    const lineStart = (start.offset ?? 0) - (start.column - 1);
    const lines = text.slice(lineStart, node.position.end.offset ?? text.length).split("\n");
    // Container prefixes ("> ", list indentation) are as wide as on the
    // opening line; whatever does not line up counts as still open.
    const open = (node.type === "code" ? FENCE_OPEN : MATH_OPEN).exec(lines[0].slice(start.column - 1));
    if (!open) return false;
    if (lines.length < 2) return true;
    const close = /^ {0,3}(\S+?)[ \t]*\r?$/.exec(lines[lines.length - 1].slice(start.column - 1));
    const run = close?.[1] ?? "";
    return !(run.length >= open[1].length && [...run].every((c) => c === open[1][0]));
  }
  if (node.type === "html") {
    for (const [opener, closer] of HTML_UNTIL_MARKER) {
      const match = opener.exec(node.value);
      if (match) return !closer.test(node.value.slice(match[0].length));
    }
  }
  return false;
}

type StructureFacts = Pick<
  BlockInfo,
  "open" | "endsWithList" | "endsWithHtml" | "htmlOpen" | "htmlSkipsNewline" | "opensElement" | "startsWithTablePart"
>;

const NO_FACTS: StructureFacts = {
  open: false,
  endsWithList: false,
  endsWithHtml: false,
  htmlOpen: false,
  htmlSkipsNewline: false,
  opensElement: false,
  startsWithTablePart: false,
};

/** What a parse shows about how a block meets its neighbours. */
function structureFacts(tree: Root, text: string): StructureFacts {
  let hasHtml = false;
  visit(tree, "html", () => {
    hasHtml = true;
    return false;
  });
  let opensElement = false;
  let startsWithTablePart = false;
  for (const child of tree.children) {
    if (child.type === "definition" || child.type === "footnoteDefinition") continue;
    if (child.type === "html") {
      const tag = firstStartTag(child.value);
      if (tag === null) continue;
      startsWithTablePart = TABLE_PARTS.has(tag);
    }
    opensElement = true;
    break;
  }
  const last = tree.children[tree.children.length - 1];
  const probe = hasHtml ? probeRawHtml(tree) : { leavesOpen: false, skipsNewline: false };
  return {
    open: runsOn(lastLeaf(tree), text),
    endsWithList: last?.type === "list" || (last?.type === "code" && !runsOn(last, text) && !isFenced(last, text)),
    endsWithHtml: last?.type === "html",
    htmlOpen: probe.leavesOpen,
    htmlSkipsNewline: probe.skipsNewline,
    opensElement,
    startsWithTablePart,
  };
}

/** Time for new work in one update; the first piece of work is always allowed, so updates progress. */
/**
 * Time for the work on blocks of one round, counted from the first piece
 * of it: the passes over the whole note that come before (parsing its block
 * structure, finding what changed) must not leave a round with no time for
 * the blocks themselves. One piece of work is always allowed.
 */
class Budget {
  private deadline = Infinity;

  constructor(private readonly ms: number) {}

  allows(): boolean {
    return performance.now() <= this.deadline;
  }

  spent() {
    if (this.deadline === Infinity) this.deadline = performance.now() + this.ms;
  }
}

function sameRender(rendered: ParsedBlock["rendered"], afterElements: boolean, wholeNote: boolean): boolean {
  return rendered !== null && rendered.afterElements === afterElements && rendered.wholeNote === wholeNote;
}

/**
 * Whether a block must be joined with the one after it, whose text is
 * `next`: with that one ("one"), or, raw HTML being left open, with more
 * and more of what follows ("growing"); null when it stands apart.
 */
function joinsNext(info: BlockInfo, next: string): "one" | "growing" | null {
  if (info.open || (info.endsWithList && LIST_MARKER.test(firstLine(next))) || (info.endsWithHtml && !info.endsBlank)) {
    return "one";
  }
  return info.htmlOpen ? "growing" : null;
}

const slotSignature = (slots: HeadingSlots) => slots.map((slot) => `${slot.id ?? ""}\u0000${slot.occurrence}\u0001`).join("");

/** A copy of `items` with those from `from` to `to` replaced by `insert`. */
function spliceCopy<T>(items: readonly T[], from: number, to: number, insert: readonly T[]): T[] {
  const out = items.slice(0, from);
  for (const item of insert) out.push(item);
  for (let i = to; i < items.length; i++) out.push(items[i]);
  return out;
}

export class PreviewEngine {
  private readonly infos = new Map<string, BlockInfo>();
  private readonly footers = new Map<string, { used: number; block: RenderedBlock }>();
  private generation = 0;
  private serial = 0;
  private last: PreviewDocument | null = null;
  /** The last update's blocks as cut, to reuse without looking them up. */
  private lastBody = "";
  /** Where the last body started in its source, and how long it was before any cut. */
  private lastBodyStart = -1;
  private lastFullLength = 0;
  private blocks: BlockParse | undefined;
  private outline: OutlineHeading[] = [];
  /** Whether the outline covers the whole body (no block too long to render cut it short). */
  private outlineWhole = false;
  private lastStarts: number[] = [];
  private lastSplit: BlockInfo[] = [];
  private indexes: DefinitionIndex[] = [];
  private lastFooter: RenderedBlock | null = null;
  private lastTexts: string[] = [];
  private lastKeys: string[] = [];
  private lastUnits: PreviewUnit[] = [];
  private slotsByKey = new Map<string, { signature: string; slots: HeadingSlots }>();
  /** The last update's units as joined blocks, and the index of the cut block each begins with. */
  private lastJoined: BlockInfo[] = [];
  private unitCuts: number[] = [];
  /** The definitions the last update's blocks were read with. */
  private lastIndex: DefinitionIndex | null = null;
  /** Index of the first unit that opens an HTML element; Infinity when none does. */
  private firstElementUnit = Infinity;
  /** The last update rendered the note block by block, not in one piece. */
  private lastByBlock = false;
  /** Definitions found in the part of the body left unread, and how long that part was. */
  private unread: { length: number; holders: BlockInfo[] } | null = null;
  /** Lines of the part of the body left unread, and how long that part was. */
  private unreadLines: { length: number; lines: number } | null = null;

  /**
   * Brings the preview up to `source`. With a time budget, work on blocks
   * not seen before stops once the budget is spent: the result then shows
   * what is ready (and the previous output of blocks still waiting) and is
   * marked incomplete; calling again with the same source carries on.
   * With `through`, only the blocks that start before that offset of the
   * source (and those they take in) are read; the rest of the note is
   * left for a later update with a larger `through` (`rest`). What is read
   * is rendered as in a whole-document render, apart from the footnote
   * section, which waits for the whole note.
   */
  update(source: string, budgetMs = Infinity, unchanged?: UnchangedEnds, through = Infinity): PreviewDocument {
    const previous = this.last;
    if (previous && previous.source === source && previous.complete && (previous.rest === null || previous.rest.from >= through)) {
      return previous;
    }
    // Cutting and parsing new blocks, joining them and rendering them each
    // have a share of the time, so that a long note starts showing from
    // the top before it is all parsed.
    const budget = new Budget(budgetMs / 3);
    const started = performance.now();
    this.generation++;
    const frontMatter = parseFrontMatter(source);
    const change = this.bodyChange(source, frontMatter.body, unchanged);
    const body = this.shownBody(frontMatter.body, change);
    const truncated = body.length < frontMatter.body.length;
    const spliced = truncated ? null : this.spliced(source, frontMatter, body, change, through);
    if (spliced) return spliced;
    const bodyStart = source.length - frontMatter.body.length;
    const limit = through === Infinity ? Infinity : Math.max(1, firstAtLeast(this.blocks!.starts, through - bodyStart));
    const split = this.split(body, budget, change, frontMatter.body.length, limit);
    const outline = this.outline;
    // Definitions in the part left unread count for what is read.
    const unread = split.pull ? this.unreadHolders(body, split.infos.length, change) : null;
    if (!unread) this.unread = null;
    const early = this.definitions(unread ? [...split.infos, ...unread.holders] : split.infos);
    const joined = this.join(split.infos, early, split.complete, new Budget(budgetMs / 3), split.pull);
    // Out of time, the blocks not read yet make the rest, unless some of them show their last output.
    let unreadFrom = split.complete || split.waiting.length > 0 ? split.taken : split.infos.length;
    if (split.pull && joined.complete) {
      // Blocks read ahead that the last unit did not take in stay unread.
      split.infos.length = joined.end;
      unreadFrom = joined.end;
    }
    const at = blockStarts(this.blocks!, body.length)[unreadFrom];
    const rest: RestOfNote | null =
      at === undefined ? null : { from: bodyStart + at, to: bodyStart + body.length, lines: this.linesFrom(body, at, change) };
    let units = joined.units;
    let complete = joined.complete;
    // Raw HTML still open at the end of the note also wraps the footnote
    // section: then the note is rendered in one piece, section included.
    // So does a note whose very first tag is a table part ("<td>"): the
    // parser then reads everything after it in table mode.
    const last = units[units.length - 1];
    const wholeNote =
      complete &&
      rest === null &&
      ((last !== undefined && last.htmlOpen && body.includes("[^")) ||
        units.find((info) => info.opensElement)?.startsWithTablePart === true);
    if (wholeNote) units = [this.ready(this.info(body), early)];
    const index = units === split.infos ? early : this.definitions(unread ? [...units, ...unread.holders] : units);
    this.lastJoined = units;
    this.unitCuts = joined.cuts;
    this.lastIndex = index;
    this.lastByBlock = !wholeNote;
    const firstElement = units.findIndex((info) => info.opensElement);
    this.firstElementUnit = firstElement < 0 ? Infinity : firstElement;
    const { linkDefinitions, footnoteOwner } = index;

    // Footnote numbers in order of first call, as the whole-document render gives them.
    const numbers = new Map<string, number>();
    const reuses = new Map<string, number>();
    const callOrder: string[] = [];
    let afterElements = false;
    const texts: string[] = [];
    const rendered: RenderedBlock[] = [];
    const skips: boolean[] = [];
    // Rendering takes what the cutting and joining left, and at least its share.
    const renderBudget = new Budget(Math.max(budgetMs / 3, budgetMs - (performance.now() - started)));
    let rendering = true;
    const all = complete ? units : [...units, ...joined.rest, ...split.waiting];
    for (let i = 0; i < all.length; i++) {
      const info = all[i];
      const prefix = i < units.length ? this.prefix(info, index) : info.prefix;
      const known = info.variants.get(prefix);
      const fresh = !known || !sameRender(known.rendered, afterElements, wholeNote);
      if (rendering && fresh && !renderBudget.allows()) rendering = false;
      if (!rendering || i >= units.length) {
        // Out of time: blocks still waiting keep their last output.
        const stale = [...info.variants.values()].find((variant) => variant.rendered)?.rendered?.block;
        if (stale) {
          texts.push(info.text);
          rendered.push(stale);
          skips.push(stale.skipsNewline ?? info.htmlSkipsNewline);
        }
        continue;
      }
      const block = known ?? this.parsed(info, prefix);
      const calls =
        block.footnoteCalls.length === 0
          ? NO_CALLS
          : block.footnoteCalls.map((id): FootnoteCall => {
              const key = id.toUpperCase();
              callOrder.push(id);
              if (!numbers.has(key)) numbers.set(key, numbers.size + 1);
              const reuse = (reuses.get(key) ?? 0) + 1;
              reuses.set(key, reuse);
              return { number: numbers.get(key)!, reuse };
            });
      const result = this.output(block, prefix + info.text, calls, afterElements, wholeNote);
      if (fresh) renderBudget.spent();
      afterElements ||= info.opensElement;
      texts.push(info.text);
      rendered.push(result);
      skips.push(result.skipsNewline ?? info.htmlSkipsNewline);
    }

    complete &&= rendering;
    if (!wholeNote) {
      const footer = complete
        ? callOrder.length > 0 && rest === null
          ? this.footer(callOrder, footnoteOwner, linkDefinitions)
          : null
        : this.lastFooter;
      if (footer) {
        texts.push("\u0000footnotes");
        rendered.push(footer);
        skips.push(false);
      }
      this.lastFooter = footer;
    }

    const previewUnits = this.units(texts, rendered, skips, outline);
    this.sweep();
    this.last = { source, frontMatter, body, outline, units: previewUnits, complete, truncated, rest };
    return this.last;
  }

  /** Where the outline's heading `id` starts in the last source; undefined when it has none such. */
  headingOffset(id: string): number | undefined {
    const at = this.outline.findIndex((heading) => heading.id === id);
    if (at < 0 || !this.blocks) return undefined;
    const offsets: number[] = [];
    outlineOf(this.blocks, firstOversizedBlock(this.blocks), offsets);
    return offsets[at] === undefined ? undefined : this.lastBodyStart + offsets[at];
  }

  private render(tree: Root, data: Parameters<typeof renderBlock>[1]): RenderedBlock {
    return renderBlock(tree, data);
  }

  /** A parsed block's output with these footnote calls, in this place of the note; rendered only when not made already. */
  private output(block: ParsedBlock, source: string, calls: FootnoteCall[], afterElements: boolean, wholeNote: boolean): RenderedBlock {
    const signature = calls === NO_CALLS ? "" : calls.map((call) => `${call.number}.${call.reuse}`).join(",");
    const previous = block.rendered;
    if (previous && previous.signature === signature && previous.afterElements === afterElements && previous.wholeNote === wholeNote) {
      return previous.block;
    }
    const tree = block.tree ?? parseMarkdown(source);
    block.tree = undefined;
    const result = this.render(tree, wholeNote ? { keepFootnotes: true } : { footnoteCalls: calls, afterElements });
    block.rendered = { signature, afterElements, wholeNote, block: result };
    return result;
  }

  /**
   * Whether a unit holds nothing the rest of the note depends on or that
   * depends on the rest: no definitions, no footnote calls, no raw HTML left
   * open, and output that stands on its own.
   */
  private standsAlone(info: BlockInfo, block: RenderedBlock, index: DefinitionIndex): boolean {
    if (info.linkDefinitions.size > 0 || info.footnoteIds.length > 0 || info.htmlOpen) return false;
    if (!block.hasNodes || (block.skipsNewline ?? info.htmlSkipsNewline)) return false;
    const parsed = info.variants.get(this.prefix(info, index));
    return parsed !== undefined && parsed.footnoteCalls.length === 0;
  }

  /**
   * An edit inside blocks that stand alone (see `standsAlone`), that leaves
   * the cuts around it and the headings' count the same, changes only the
   * units of those blocks: they are made anew and spliced into the last
   * update's units, and every other unit is taken over as it is, with no
   * pass over the whole note. Null when the edit is not of that kind.
   */
  private spliced(
    source: string,
    frontMatter: FrontMatterResult,
    body: string,
    change: UnchangedEnds,
    through: number,
  ): PreviewDocument | null {
    const last = this.last;
    const index = this.lastIndex;
    const joinedBefore = this.lastJoined;
    if (!last?.complete || last.truncated || !this.lastByBlock || !index || this.outline !== last.outline) return null;
    // Raw HTML left open at the very end turns the whole note into one piece once a footnote call appears.
    if (joinedBefore.length === 0 || joinedBefore[joinedBefore.length - 1].htmlOpen) return null;
    const before = this.lastBody;
    const oldStarts = this.lastStarts;
    const starts = this.blocks!.starts;
    // Blocks past the last one read are unread: the edit must be among those read, and ask for no more.
    const read = this.lastSplit.length;
    const shift = source.length - last.source.length;
    const rest = last.rest && { ...last.rest, from: last.rest.from + shift, to: source.length };
    if (read < oldStarts.length ? !rest || through > rest.from : rest) return null;
    // The cut blocks the edit touches: [first, oldEnd) before, [first, end) now.
    const first = Math.max(0, firstAtLeast(oldStarts, change.head) - 1);
    const oldEnd = firstAtLeast(oldStarts, before.length - change.tail);
    const end = firstAtLeast(starts, body.length - change.tail);
    if (first !== Math.max(0, firstAtLeast(starts, change.head) - 1) || oldEnd <= first || end <= first) return null;
    if (oldEnd > read || oldStarts.length - oldEnd !== starts.length - end) return null;
    if (oldEnd < oldStarts.length && oldStarts[oldEnd] + body.length - before.length !== starts[end]) return null;
    // The units those blocks made: [u0, u1).
    const cuts = this.unitCuts;
    const u0 = firstAtLeast(cuts, first);
    const u1 = firstAtLeast(cuts, oldEnd);
    if (cuts[u0] !== first || (u1 < cuts.length && cuts[u1] !== oldEnd)) return null;
    // Which unit opens the first element tells how the rest is read: it must come before.
    if (this.firstElementUnit >= u0) return null;
    const oldUnits = this.lastUnits;
    for (let u = u0; u < u1; u++) if (!this.standsAlone(joinedBefore[u], oldUnits[u].block, index)) return null;

    const fresh: BlockInfo[] = [];
    for (let i = first; i < end; i++) {
      const info = this.info(body.slice(starts[i], starts[i + 1] ?? body.length));
      // Definitions change what other blocks mean.
      if (info.linkDefinitions.size > 0 || info.footnoteIds.length > 0) return null;
      fresh.push(info);
    }
    if (u0 > 0 && joinsNext(joinedBefore[u0 - 1], fresh[0].text)) return null;
    const joined = this.join(fresh, index, true, new Budget(Infinity));
    const units = joined.units;
    if (end < starts.length && joinsNext(units[units.length - 1], body.slice(starts[end], starts[end + 1] ?? body.length))) return null;
    const rendered: RenderedBlock[] = [];
    for (const info of units) {
      const prefix = this.prefix(info, index);
      const block = info.variants.get(prefix) ?? this.parsed(info, prefix);
      const result = this.output(block, prefix + info.text, NO_CALLS, true, false);
      if (!this.standsAlone(info, result, index)) return null;
      rendered.push(result);
    }
    // Headings keep their ids and counts only if the same ones are counted, in the same order.
    const oldSlots: HeadingSlot[] = [];
    const oldCounted: string[] = [];
    for (let u = u0; u < u1; u++) {
      for (const heading of oldUnits[u].block.headings) oldCounted.push(heading.countKey);
      for (const slot of oldUnits[u].slots) oldSlots.push(slot);
    }
    let counted = 0;
    for (const block of rendered) {
      for (const heading of block.headings) if (heading.countKey !== oldCounted[counted++]) return null;
    }
    if (counted !== oldCounted.length || oldSlots.length !== counted) return null;

    const oldCount = u1 - u0;
    const made: PreviewUnit[] = [];
    const keys: string[] = [];
    let slotAt = 0;
    rendered.forEach((block, j) => {
      const previous = j < oldCount ? oldUnits[u0 + j] : undefined;
      const key = previous ? previous.key : `b${++this.serial}`;
      block.lines ??= lineCount(units[j].text);
      let slots = NO_SLOTS;
      if (block.headings.length > 0) {
        const taken = oldSlots.slice(slotAt, slotAt + block.headings.length);
        const signature = slotSignature(taken);
        slots = previous && slotSignature(previous.slots) === signature ? previous.slots : taken;
        this.slotsByKey.set(key, { signature, slots });
        slotAt += block.headings.length;
      }
      // Every unit here has nodes and skips no line break: the first keeps the old first one's.
      const leadingNewline = j === 0 ? oldUnits[u0].leadingNewline : true;
      keys.push(key);
      made.push(
        previous && previous.block === block && previous.slots === slots && previous.leadingNewline === leadingNewline
          ? previous
          : { key, block, slots, leadingNewline },
      );
    });

    const unitsNow = spliceCopy(oldUnits, u0, u1, made);
    this.lastBody = body;
    this.lastFullLength = body.length;
    this.lastStarts = starts;
    this.lastSplit = spliceCopy(this.lastSplit, first, oldEnd, fresh);
    this.lastJoined = spliceCopy(joinedBefore, u0, u1, units);
    const cutShift = end - oldEnd;
    this.unitCuts = spliceCopy(cuts, u0, u1, joined.cuts.map((cut) => cut + first));
    for (let u = u0 + made.length; u < this.unitCuts.length; u++) this.unitCuts[u] += cutShift;
    this.lastTexts = spliceCopy(this.lastTexts, u0, u1, units.map((info) => info.text));
    this.lastKeys = spliceCopy(this.lastKeys, u0, u1, keys);
    this.lastUnits = unitsNow;
    if (this.infos.size > 2 * this.lastSplit.length + 64) {
      for (const info of this.lastSplit) info.used = this.generation;
      for (const info of this.lastJoined) info.used = this.generation;
      this.sweep();
    }
    this.last = { source, frontMatter, body, outline: last.outline, units: unitsNow, complete: true, truncated: false, rest };
    return this.last;
  }

  /** The common start and end of the last body and `body`, compared only past what the caller knows. */
  private bodyChange(source: string, body: string, unchanged: UnchangedEnds | undefined): UnchangedEnds {
    const before = this.blocks?.text ?? "";
    const bodyStart = source.length - body.length;
    // The front matter before the body must have stayed as long for the known start to carry over.
    const knownHead = unchanged && bodyStart === this.lastBodyStart ? Math.max(0, unchanged.head - bodyStart) : 0;
    this.lastBodyStart = bodyStart;
    if (before === body) return { head: body.length, tail: 0 };
    const head = commonPrefix(before, body, knownHead);
    return { head, tail: commonSuffix(before, body, head, unchanged?.tail ?? 0) };
  }

  /**
   * The part of the body the preview shows: all of it, or what comes before
   * its first block too long to render. Parses the body's block structure
   * and keeps the outline of that part.
   */
  private shownBody(body: string, change: UnchangedEnds): string {
    if (this.blocks?.text !== body) this.blocks = parseBlocks(body, this.blocks, change.head, change.tail);
    const end = firstOversizedBlock(this.blocks);
    // The outline follows from the heading lines alone.
    const sameLines = this.blocks.sameHeadings && end === body.length && this.outlineWhole;
    this.outlineWhole = end === body.length;
    if (!sameLines) {
      const outline = outlineOf(this.blocks, end);
      // The same list while the headings stay, so that whoever shows it can tell.
      if (!sameOutline(outline, this.outline)) this.outline = outline;
    }
    return end < body.length ? body.slice(0, end) : body;
  }

  /**
   * Cuts the body into blocks. Blocks that lie wholly before or after the
   * edited stretch, and were cut the same way last time, are taken over as
   * they are: no lookup, no parse.
   */
  private split(
    body: string,
    budget: Budget,
    change: UnchangedEnds,
    fullLength: number,
    limit: number,
  ): { infos: BlockInfo[]; complete: boolean; waiting: BlockInfo[]; taken: number; pull: (() => BlockInfo | undefined) | null } {
    const before = this.lastBody;
    // Both are starts of the whole bodies `change` compares; their ends are
    // the bodies' ends only where neither was cut.
    const head = commonPrefix(before, body, change.head);
    const uncut = before.length === this.lastFullLength && body.length === fullLength;
    const tail = uncut ? Math.min(change.tail, Math.min(before.length, body.length) - head) : commonSuffix(before, body, head);
    this.lastFullLength = fullLength;
    const starts = blockStarts(this.blocks!, body.length);
    const shift = body.length - before.length;
    const oldStarts = this.lastStarts;
    const oldInfos = this.lastSplit;
    const infos: BlockInfo[] = [];
    // Once out of time, blocks already known are still collected to show
    // their last output; new ones wait.
    const waiting: BlockInfo[] = [];
    let old = 0;
    /** Block `i` as known already, or its text. */
    const lookup = (i: number): { known: BlockInfo | undefined; text: string | undefined } => {
      const start = starts[i];
      const end = starts[i + 1] ?? body.length;
      const unchangedHead = end < head;
      const unchangedTail = start >= body.length - tail;
      if (unchangedHead || unchangedTail) {
        const oldStart = unchangedHead ? start : start - shift;
        const oldEnd = unchangedHead ? end : end - shift;
        while (old < oldStarts.length && oldStarts[old] < oldStart) old++;
        if (old < oldInfos.length && oldStarts[old] === oldStart && (oldStarts[old + 1] ?? before.length) === oldEnd) {
          return { known: oldInfos[old], text: undefined };
        }
      }
      const text = body.slice(start, end);
      return { known: this.infos.get(text), text };
    };
    let complete = true;
    const taken = Math.min(limit, starts.length);
    for (let i = 0; i < taken; i++) {
      const { known, text } = lookup(i);
      if (!known && complete && !budget.allows()) complete = false;
      if (!complete) {
        if (known) {
          known.used = this.generation;
          waiting.push(known);
        }
        continue;
      }
      const info = known ?? this.info(text!);
      if (!known) budget.spent();
      info.used = this.generation;
      infos.push(info);
    }
    this.lastBody = body;
    this.lastStarts = starts;
    this.lastSplit = infos;
    // What the joining may still need of the blocks left unread, one at a time.
    let next = taken;
    const pull = () => {
      if (next >= starts.length) return undefined;
      const { known, text } = lookup(next++);
      const info = known ?? this.info(text!);
      info.used = this.generation;
      infos.push(info);
      return info;
    };
    return { infos, complete, waiting, taken, pull: complete && taken < starts.length ? pull : null };
  }

  /**
   * Joins blocks that the parse shows to belong together. With `pull`, the
   * blocks given are followed by unread ones, which `pull` appends to
   * `blocks`: only as many are read as the last unit takes in.
   */
  private join(
    blocks: BlockInfo[],
    index: DefinitionIndex,
    allBlocks: boolean,
    budget: Budget,
    pull: (() => BlockInfo | undefined) | null = null,
  ): { units: BlockInfo[]; cuts: number[]; complete: boolean; rest: BlockInfo[]; end: number } {
    const joined: BlockInfo[] = [];
    /** Index of the block each unit begins with. */
    const cuts: number[] = [];
    let i = 0;
    const given = blocks.length;
    const readOn = (info: BlockInfo) => pull !== null && (info.open || info.endsWithList || info.htmlOpen || info.endsWithHtml) && pull() !== undefined;
    // Out of time: the blocks not joined yet keep their last output meanwhile.
    const stop = () => ({ units: joined, cuts, complete: false, rest: blocks.slice(i), end: i });
    while (i < blocks.length && (pull === null || i < given)) {
      if (!blocks[i].ready) {
        if (!budget.allows()) return stop();
        budget.spent();
      }
      let info = this.ready(blocks[i], index);
      let next = i + 1;
      // Raw HTML left open is joined with more and more of what follows, in
      // doubling steps, until it closes: few checks even when it never does.
      let grow = 1;
      while (next < blocks.length || readOn(info)) {
        const joins = joinsNext(info, blocks[next].text);
        if (!joins) break;
        let take = 1;
        if (joins === "growing") {
          take = grow;
          grow *= 2;
        }
        while (pull !== null && blocks.length < next + take && pull() !== undefined);
        // What it joins with is not cut yet: it waits for the next round.
        if (next + take > blocks.length && !allBlocks) return stop();
        const end = Math.min(blocks.length, next + take);
        let text = info.text;
        for (let k = next; k < end; k++) text += blocks[k].text;
        info = this.ready(this.info(text), index);
        next = end;
      }
      // The last block cut so far may still join with the ones not cut yet.
      if (next >= blocks.length && !allBlocks && (info.open || info.endsWithList || info.htmlOpen || info.endsWithHtml)) {
        return stop();
      }
      joined.push(info);
      cuts.push(i);
      i = next;
    }
    return { units: joined, cuts, complete: allBlocks, rest: [], end: i };
  }

  /**
   * Blocks from block `from` to the end of the body that hold definitions,
   * found without reading the rest: only blocks with a line that looks like
   * one are parsed. Kept while that part of the body stays the same.
   */
  private unreadHolders(body: string, from: number, change: UnchangedEnds): { holders: BlockInfo[] } {
    const starts = blockStarts(this.blocks!, body.length);
    const at = starts[from] ?? body.length;
    const kept = this.unread;
    if (kept && kept.length === body.length - at && body.length - change.tail <= at) {
      for (const info of kept.holders) info.used = this.generation;
      return kept;
    }
    const holders: BlockInfo[] = [];
    const pattern = new RegExp(LIKELY_DEFINES);
    pattern.lastIndex = at;
    for (let match = pattern.exec(body); match; match = pattern.exec(body)) {
      const block = firstAtLeast(starts, match.index + 1) - 1;
      const end = starts[block + 1] ?? body.length;
      const info = this.info(body.slice(starts[block], end));
      if (info.linkDefinitions.size > 0 || info.footnoteIds.length > 0) holders.push(info);
      pattern.lastIndex = end;
    }
    this.unread = { length: body.length - at, holders };
    return this.unread;
  }

  /** Lines of the body from `at` on; counted again only when that part changed. */
  private linesFrom(body: string, at: number, change: UnchangedEnds): number {
    const kept = this.unreadLines;
    if (kept && kept.length === body.length - at && body.length - change.tail <= at) return kept.lines;
    this.unreadLines = { length: body.length - at, lines: lineCount(body.slice(at)) };
    return this.unreadLines.lines;
  }

  /** Holders of definitions, indexed; the same object while they do not change. */
  private definitions(blocks: BlockInfo[]): DefinitionIndex {
    const holders = blocks.filter((info) => info.linkDefinitions.size > 0 || info.footnoteIds.length > 0);
    for (const index of this.indexes) {
      if (index.holders.length === holders.length && index.holders.every((info, i) => info === holders[i])) return index;
    }
    // First definition of each identifier wins, wherever it is.
    const linkOwner = new Map<string, BlockInfo>();
    const linkDefinitions = new Map<string, Definition>();
    const footnoteOwner = new Map<string, BlockInfo>();
    for (const info of holders) {
      for (const [id, definition] of info.linkDefinitions) {
        if (linkOwner.has(id)) continue;
        linkOwner.set(id, info);
        linkDefinitions.set(id, definition);
      }
      for (const id of info.footnoteIds) if (!footnoteOwner.has(id)) footnoteOwner.set(id, info);
    }
    const index = { holders, linkOwner, linkDefinitions, footnoteOwner };
    this.indexes = [index, ...this.indexes.slice(0, 1)];
    return index;
  }

  /** The definitions a block may refer to, written in front of it. */
  private prefix(info: BlockInfo, index: DefinitionIndex): string {
    const { links, footnotes } = info.candidates;
    if (links.size === 0 && footnotes.size === 0) return "";
    if (info.prefixIndex === index) return info.prefix;
    const definitions: string[] = [];
    for (const id of links) {
      if ((index.linkOwner.get(id) ?? info) !== info) definitions.push(definitionSource(index.linkDefinitions.get(id)!));
    }
    const stubs: string[] = [];
    for (const id of footnotes) {
      if ((index.footnoteOwner.get(id) ?? info) !== info) stubs.push(footnoteStubSource(id));
    }
    // Link definitions first: after a footnote stub they would only
    // continue its text.
    let prefix = definitions.sort().join("") + stubs.sort().join("");
    if (prefix !== "") {
      if (stubs.length > 0 && /^\s/.test(info.text)) prefix += "\n" + STUB_FENCE;
      prefix += "\n";
    }
    info.prefix = prefix;
    info.prefixIndex = index;
    return prefix;
  }

  /** Makes sure a block's facts are known, parsing it with its context if need be. */
  private ready(info: BlockInfo, index: DefinitionIndex): BlockInfo {
    if (info.ready) return info;
    const prefix = this.prefix(info, index);
    const block = this.parsed(info, prefix);
    block.tree ??= parseMarkdown(prefix + info.text);
    Object.assign(info, structureFacts(block.tree, prefix + info.text));
    info.ready = true;
    return info;
  }

  private info(text: string): BlockInfo {
    const cached = this.infos.get(text);
    if (cached) {
      cached.used = this.generation;
      return cached;
    }
    const candidates = referenceCandidates(text);
    const light = (candidates.links.size > 0 || candidates.footnotes.size > 0) && !MAY_DEFINE.test(text);
    const tree = light ? undefined : parseMarkdown(text);
    const linkDefinitions = new Map<string, Definition>();
    const footnoteIds: string[] = [];
    if (tree) {
      visit(tree, (node) => {
        if (node.type === "definition") {
          if (!linkDefinitions.has(node.identifier)) {
            linkDefinitions.set(node.identifier, {
              type: "definition",
              identifier: node.identifier,
              label: node.label,
              url: node.url,
              title: node.title,
            });
          }
        } else if (node.type === "footnoteDefinition") {
          footnoteIds.push(node.identifier);
        }
      });
    }
    const info: BlockInfo = {
      text,
      used: this.generation,
      tree,
      linkDefinitions,
      footnoteIds,
      candidates,
      ...(tree ? structureFacts(tree, text) : NO_FACTS),
      endsBlank: endsWithBlankLine(text),
      ready: tree !== undefined,
      prefix: "",
      prefixIndex: null,
      variants: new Map(),
    };
    this.infos.set(text, info);
    return info;
  }

  private parsed(info: BlockInfo, prefix: string): ParsedBlock {
    const cached = info.variants.get(prefix);
    if (cached) return cached;
    let tree = prefix === "" ? info.tree : undefined;
    if (prefix === "") info.tree = undefined;
    tree ??= parseMarkdown(prefix + info.text);
    const footnoteCalls: string[] = [];
    const footnoteDefinitions = new Map<string, FootnoteDefinition>();
    visit(tree, (node) => {
      if (node.type === "footnoteDefinition") {
        // The context's stubs only make calls recognised; they define nothing.
        const inPrefix = (node.position?.start.offset ?? prefix.length) < prefix.length;
        if (!inPrefix && !footnoteDefinitions.has(node.identifier)) {
          footnoteDefinitions.set(node.identifier, structuredClone(node));
        }
        return SKIP;
      }
      if (node.type === "footnoteReference") footnoteCalls.push(node.identifier);
      return undefined;
    });
    const block: ParsedBlock = { serial: ++this.serial, tree, footnoteCalls, footnoteDefinitions, rendered: null };
    // One context at a time is worth keeping per block.
    info.variants.clear();
    info.variants.set(prefix, block);
    return block;
  }

  /**
   * The footnote section: the calls in document order and every definition
   * go through the same conversion as in a whole-document render, and only
   * the section is kept.
   */
  private footer(
    callOrder: string[],
    footnoteOwner: Map<string, BlockInfo>,
    linkDefinitions: Map<string, Definition>,
  ): RenderedBlock {
    const owners: ParsedBlock[] = [];
    const ownerKeys: string[] = [];
    for (const [id, info] of footnoteOwner) {
      const owner = info.variants.get(info.prefix)!;
      owners.push(owner);
      ownerKeys.push(`${id}@${owner.serial}`);
    }
    const links = [...linkDefinitions.values()].map(definitionSource);
    const key = `${callOrder.join("\u0001")}\u0000${ownerKeys.join("\u0001")}\u0000${links.join("")}`;
    const cached = this.footers.get(key);
    if (cached) {
      cached.used = this.generation;
      return cached.block;
    }
    const definitions: RootContent[] = [];
    let index = 0;
    for (const id of footnoteOwner.keys()) {
      const definition = owners[index++].footnoteDefinitions.get(id);
      if (definition) definitions.push(structuredClone(definition));
    }
    const tree: Root = {
      type: "root",
      children: [
        {
          type: "paragraph",
          children: callOrder.map((id) => ({ type: "footnoteReference", identifier: id, label: id })),
        },
        ...[...linkDefinitions.values()].map((definition) => structuredClone(definition)),
        ...definitions,
      ],
    };
    const block = this.render(tree, { footerOnly: true, afterElements: true });
    this.footers.set(key, { used: this.generation, block });
    return block;
  }

  /** Heading slots, separators and React keys for the rendered blocks. */
  private units(texts: string[], rendered: RenderedBlock[], skips: boolean[], outline: OutlineHeading[]): PreviewUnit[] {
    const previousUnits = this.lastUnits;
    const { keys, previousAt } = this.keysFor(texts);
    const idOf = headingIdIndex(outline);
    const seen = new Map<string, number>();
    const slotsByKey = new Map<string, { signature: string; slots: HeadingSlots }>();
    let anyNodes = false;
    let skipping = false;
    const units = rendered.map((block, index): PreviewUnit => {
      const key = keys[index];
      block.lines ??= lineCount(texts[index]);
      let slots = NO_SLOTS;
      if (block.headings.length > 0) {
        const fresh: HeadingSlot[] = [];
        for (const heading of block.headings) {
          const occurrence = seen.get(heading.countKey) ?? 0;
          seen.set(heading.countKey, occurrence + 1);
          fresh.push({ id: idOf(heading.level, heading.text, occurrence), occurrence });
        }
        const signature = slotSignature(fresh);
        const previous = this.slotsByKey.get(key);
        const stable = previous && previous.signature === signature ? previous : { signature, slots: fresh };
        slotsByKey.set(key, stable);
        slots = stable.slots;
      }
      // The line break between top-level nodes, unless the HTML parser is
      // still skipping the one after a `<pre>` of an earlier block.
      let leadingNewline = false;
      if (block.hasNodes) {
        leadingNewline = anyNodes && !skipping;
        skipping = skips[index];
        anyNodes = true;
      }
      // The same unit object while nothing of it changed, so that whoever
      // compares two updates' units needs only look at which object it is.
      const previous = previousUnits[previousAt(index)];
      if (
        previous !== undefined &&
        previous.key === key &&
        previous.block === block &&
        previous.slots === slots &&
        previous.leadingNewline === leadingNewline
      ) {
        return previous;
      }
      return { key, block, slots, leadingNewline };
    });
    this.slotsByKey = slotsByKey;
    this.lastUnits = units;
    return units;
  }

  /**
   * Blocks keep their key while they are edited: unchanged blocks at the
   * start and the end keep theirs, the changed ones in between take over the
   * keys of the blocks they replace, in order.
   */
  private keysFor(texts: string[]): { keys: string[]; previousAt: (index: number) => number } {
    const before = this.lastTexts;
    const beforeKeys = this.lastKeys;
    let head = 0;
    while (head < texts.length && head < before.length && texts[head] === before[head]) head++;
    let tail = 0;
    while (
      tail < texts.length - head &&
      tail < before.length - head &&
      texts[texts.length - 1 - tail] === before[before.length - 1 - tail]
    ) {
      tail++;
    }
    const keys: string[] = [];
    for (let i = 0; i < texts.length; i++) {
      if (i < head) keys.push(beforeKeys[i]);
      else if (i >= texts.length - tail) keys.push(beforeKeys[before.length - (texts.length - i)]);
      else if (i < before.length - tail) keys.push(beforeKeys[i]);
      else keys.push(`b${++this.serial}`);
    }
    this.lastTexts = texts;
    this.lastKeys = keys;
    const shift = before.length - texts.length;
    // Where an unchanged block stood last time; -1 for the changed ones.
    const previousAt = (index: number) => (index < head ? index : index >= texts.length - tail ? index + shift : -1);
    return { keys, previousAt };
  }

  /** Drops what the last two updates did not use, once there is enough of it. */
  private sweep() {
    if (this.infos.size > 2 * this.lastSplit.length + 64) {
      for (const [text, info] of this.infos) if (info.used < this.generation - 1) this.infos.delete(text);
    }
    if (this.footers.size > 8) {
      for (const [key, footer] of this.footers) if (footer.used < this.generation - 1) this.footers.delete(key);
    }
  }
}
