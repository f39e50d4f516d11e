// The block structure of a note's body, read once by one parser: where the
// preview may cut the body into blocks parsed on their own, and which lines
// are headings of the outline. Both follow CommonMark's block rules (fences
// close only with a fence as long as the opening one, HTML blocks run to
// their end condition, lists go on across blank lines) plus GitHub's tables
// and task lists and "$$" maths, as the preview's Markdown parser does. Only
// blocks are parsed here: inline syntax cannot change where a block ends.

import type { Tree } from "@lezer/common";
import { GFM, parser as commonMark, type BlockContext, type Line, type MarkdownConfig } from "@lezer/markdown";

const DOLLAR = 36;

/** Where a "$$" fence's sequence ends, or -1 when the line does not open one. */
function mathFenceEnd(line: Line): number {
  if (line.next !== DOLLAR || line.indent - line.baseIndent >= 4) return -1;
  let end = line.pos;
  while (end < line.text.length && line.text.charCodeAt(end) === DOLLAR) end++;
  if (end - line.pos < 2) return -1;
  // The text after the opening sequence may not hold a dollar sign.
  return line.text.indexOf("$", end) < 0 ? end : -1;
}

/** Display maths: like a fenced code block, with "$$" (two or more) as its fence. */
const DisplayMath: MarkdownConfig = {
  defineNodes: [{ name: "DisplayMath", block: true }],
  parseBlock: [
    {
      name: "DisplayMath",
      before: "FencedCode",
      parse(cx: BlockContext, line: Line) {
        const openEnd = mathFenceEnd(line);
        if (openEnd < 0) return false;
        const from = cx.lineStart + line.pos;
        const size = openEnd - line.pos;
        // Lines belong to it while they stay inside the containers it opened in.
        while (cx.nextLine() && (line as Line & { depth: number }).depth >= cx.depth) {
          let end = line.pos;
          if (line.indent - line.baseIndent < 4) while (end < line.text.length && line.text.charCodeAt(end) === DOLLAR) end++;
          if (end - line.pos >= size && line.skipSpace(end) === line.text.length) {
            cx.nextLine();
            break;
          }
        }
        cx.addElement(cx.elt("DisplayMath", from, cx.prevLineEnd()));
        return true;
      },
    },
  ],
};

const INLINE = ["Escape", "Entity", "InlineCode", "HTMLTag", "Emphasis", "Strikethrough", "HardBreak", "Link", "Image", "Autolink", "LinkEnd"];

// Removed in a step of its own: a configuration's removals apply before its
// own extensions add their inline parsers (GFM's autolinks, strikethrough).
const blockParser = commonMark.configure([GFM, DisplayMath]).configure({ remove: INLINE });

// The same block syntax as line patterns, for what is read off a block's
// text or its parse rather than cut: where a fence, a "$$" block or a list
// item opens, and the HTML blocks that run to an end marker instead of a
// blank line (opening line, end marker).
export const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
export const MATH_OPEN = /^ {0,3}(\$\$+)/;
export const LIST_MARKER = /^ {0,3}([-+*]|\d{1,9}[.)])([ \t]|\r?$)/;
export const HTML_UNTIL_MARKER: readonly (readonly [RegExp, RegExp])[] = [
  [/^ {0,3}<(script|pre|style|textarea)([\s>]|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/** Length of the common start of two strings, of which the first `known` characters are known to be the same. */
export function commonPrefix(a: string, b: string, known = 0): number {
  const limit = Math.min(a.length, b.length);
  let at = Math.min(known, limit);
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

/**
 * Length of the common end of two strings, not reaching into the first
 * `floor` characters, of which the last `known` are known to be the same.
 */
export function commonSuffix(a: string, b: string, floor: number, known = 0): number {
  const limit = Math.min(a.length, b.length) - floor;
  let at = Math.max(0, Math.min(known, limit));
  while (at < limit && a.charCodeAt(a.length - 1 - at) === b.charCodeAt(b.length - 1 - at)) at++;
  return at;
}

const lineStartOf = (text: string, pos: number) => text.lastIndexOf("\n", pos - 1) + 1;

function isBlankLine(text: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c !== 32 && c !== 9 && c !== 13) return false;
  }
  return true;
}

/** One line of the body that is an ATX heading at the top level, written from the line's first character. */
export interface HeadingLine {
  from: number;
  /** The line's text, without its line break. */
  line: string;
}

// The most a single block may hold for the preview to render it: the page
// builds a block's elements and lays it out in one go, and the Markdown
// pipeline handles a paragraph of tens of thousands of lines badly.
export const BLOCK_LIMITS = { chars: 200_000, lines: 10_000 };

export type BlockLimits = typeof BLOCK_LIMITS;

/**
 * A body's block structure: what the preview and the outline ask of it.
 * Kept so that the next version of the body is parsed only where it changed.
 */
export interface BlockParse {
  text: string;
  /**
   * Offsets where the body may be cut into blocks that parse on their own:
   * 0, and the start of every top-level block that begins a line without
   * indentation, after a blank line or as an ATX heading.
   */
  starts: number[];
  headings: HeadingLine[];
  /** Where the first top-level block too long to render starts; the text's length when none is. */
  oversized: number;
  limits: BlockLimits;
  /** Parsed from an earlier parse whose heading lines were the same, in the same order. */
  sameHeadings: boolean;
}

/** What a walk over some top-level blocks finds. */
interface Found {
  starts: number[];
  headings: HeadingLine[];
  oversized: number;
}

/**
 * Walks the top-level blocks of `tree`, a parse of `text` from `offset` on,
 * recording those that start before `until`. Returns whether a block that
 * starts at `until` is a cut.
 */
function walk(text: string, tree: Tree, offset: number, until: number, limits: BlockLimits, found: Found): boolean {
  const cursor = tree.topNode.cursor();
  if (!cursor.firstChild()) return false;
  do {
    const from = cursor.from + offset;
    if (from >= until) return from === until && isCut(text, from, cursor.name);
    const to = cursor.to + offset;
    const length = to - from;
    if (
      found.oversized < 0 &&
      length >= limits.lines &&
      (length > limits.chars || lineBreaks(text, from, to) >= limits.lines)
    ) {
      found.oversized = lineStartOf(text, from);
    }
    if (from > 0 && isCut(text, from, cursor.name)) found.starts.push(from);
    if (lineStartOf(text, from) === from && cursor.name.startsWith("ATXHeading")) {
      let lineEnd = text.indexOf("\n", from);
      if (lineEnd < 0) lineEnd = text.length;
      if (lineEnd > from && text.charCodeAt(lineEnd - 1) === 13) lineEnd--;
      found.headings.push({ from, line: text.slice(from, lineEnd) });
    }
  } while (cursor.nextSibling());
  return false;
}

/** Whether a top-level block named `name` starting at `from` (not 0) is a cut. */
function isCut(text: string, from: number, name: string): boolean {
  if (lineStartOf(text, from) !== from) return false;
  if (name.startsWith("ATXHeading")) return true;
  const previousEnd = from - 1;
  return isBlankLine(text, lineStartOf(text, previousEnd), previousEnd);
}

/** First index in `items`, ascending by `valueOf`, whose value is at least `at`. */
export function firstAtLeast<T = number>(
  items: readonly T[],
  at: number,
  valueOf: (item: T) => number = (item) => item as number,
): number {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (valueOf(items[middle]) < at) low = middle + 1;
    else high = middle;
  }
  return low;
}

const headingStart = (heading: HeadingLine) => heading.from;

// How much of a note one parse takes in. A parse tree lives until its walk
// is done: a long note parsed whole kept megabytes of tree alive, long
// enough for the collector to keep them as old objects.
const PARSE_PIECE = 64 * 1024;

/** Parses `text` without an earlier parse, `piece` characters at a time (more where a block runs longer). */
export function parseWhole(text: string, limits: BlockLimits = BLOCK_LIMITS, piece = PARSE_PIECE): BlockParse {
  const found: Found = { starts: text === "" ? [] : [0], headings: [], oversized: -1 };
  let from = 0;
  let size = piece;
  while (from < text.length) {
    const lineEnd = from + size < text.length ? text.indexOf("\n", from + size) : -1;
    const whole = lineEnd < 0;
    const part: Found = { starts: [], headings: [], oversized: -1 };
    walk(text, blockParser.parse(whole ? (from === 0 ? text : text.slice(from)) : text.slice(from, lineEnd + 1)), from, Infinity, limits, part);
    // The part's last block may go on past it: everything before that
    // block's start is settled (where blocks start depends only on the
    // lines before), and the next piece is parsed from there.
    const last = whole ? text.length : part.starts.length > 0 ? part.starts[part.starts.length - 1] : from;
    if (last <= from) {
      size *= 4;
      continue;
    }
    for (const cut of part.starts) if (cut > from && cut < last) found.starts.push(cut);
    if (whole) {
      for (const heading of part.headings) found.headings.push(heading);
      if (found.oversized < 0) found.oversized = part.oversized;
      break;
    }
    found.starts.push(last);
    for (const heading of part.headings) if (heading.from < last) found.headings.push(heading);
    if (found.oversized < 0 && part.oversized >= 0 && part.oversized < last) found.oversized = part.oversized;
    from = last;
    size = piece;
  }
  return { text, ...found, oversized: found.oversized < 0 ? text.length : found.oversized, limits, sameHeadings: false };
}

/**
 * Parses `text`. With an earlier parse, only the stretch where the two texts
 * differ (`head` and `tail`: lengths of their common start and end, when
 * already known) is parsed again, from the last cut before it that the edit
 * cannot undo to the first cut after it where the new parse meets the old
 * one: the block structure after a cut depends on nothing before it.
 */
export function parseBlocks(
  text: string,
  previous?: BlockParse,
  head?: number,
  tail?: number,
  limits: BlockLimits = previous?.limits ?? BLOCK_LIMITS,
): BlockParse {
  if (!previous || previous.text === "" || text === "" || previous.limits !== limits) return parseWhole(text, limits);
  const before = previous.text;
  const start = head ?? commonPrefix(before, text);
  const end = tail ?? commonSuffix(before, text, start);
  const shift = text.length - before.length;
  const old = previous.starts;
  // The last cut before the edit that it leaves a cut: one after a blank
  // line, or a heading whose line it does not touch.
  let first = firstAtLeast(old, start) - 1;
  while (first > 0) {
    const cut = old[first];
    const lineEnd = before.indexOf("\n", cut);
    if (isBlankLine(before, lineStartOf(before, cut - 1), cut - 1) || (lineEnd >= 0 && lineEnd < start)) break;
    first--;
  }
  if (first < 0) return parseWhole(text, limits);
  const from = old[first];
  // The first old cut wholly in the unchanged end, as a candidate for where the parses meet.
  let meet = Math.max(first + 1, firstAtLeast(old, before.length - end));
  let step = 1;
  for (;;) {
    const until = meet < old.length ? old[meet] + shift : text.length;
    const next = Math.min(old.length, meet + step);
    const parseTo = next < old.length ? old[next] + shift : text.length;
    const found: Found = { starts: from === 0 ? [0] : [], headings: [], oversized: -1 };
    const met = walk(text, blockParser.parse(text.slice(from, parseTo)), from, until, limits, found);
    if (!met && until < text.length) {
      // Not met yet (a fence left open, say): parse on, twice as far each time.
      meet = next;
      step *= 2;
      continue;
    }
    const oldUntil = until - shift;
    let oversized: number;
    if (previous.oversized < from) oversized = previous.oversized;
    else if (found.oversized >= 0) oversized = found.oversized;
    else if (until === text.length || previous.oversized === before.length) oversized = text.length;
    // The old first one was in the stretch parsed again, and is gone: which comes next is not known.
    else if (previous.oversized < oldUntil) return parseWhole(text, limits);
    else oversized = previous.oversized + shift;

    const starts = old.slice(0, first);
    for (const cut of found.starts) starts.push(cut);
    for (let i = meet; i < old.length; i++) starts.push(old[i] + shift);
    const headAt = firstAtLeast(previous.headings, from, headingStart);
    const tailAt = until === text.length ? previous.headings.length : firstAtLeast(previous.headings, oldUntil, headingStart);
    const headings = previous.headings.slice(0, headAt);
    for (const heading of found.headings) headings.push(heading);
    for (let i = tailAt; i < previous.headings.length; i++) {
      const heading = previous.headings[i];
      headings.push({ from: heading.from + shift, line: heading.line });
    }
    const sameHeadings =
      tailAt - headAt === found.headings.length &&
      found.headings.every((heading, i) => heading.line === previous.headings[headAt + i].line);
    return { text, starts, headings, oversized, limits, sameHeadings };
  }
}

/**
 * The cut offsets before `end`: block i runs from the i-th offset to the
 * next; the first starts at 0.
 */
export function blockStarts(parse: BlockParse, end = parse.text.length): number[] {
  return end >= parse.text.length ? parse.starts : parse.starts.filter((start) => start < end);
}

/** The top-level ATX headings that start at the first character of their line, in order, before `end`. */
export function headingLines(parse: BlockParse, end = parse.text.length): HeadingLine[] {
  return end >= parse.text.length ? parse.headings : parse.headings.filter((heading) => heading.from < end);
}

/**
 * Where the first top-level block too long to render starts (a note
 * without blank lines is one paragraph, a log pasted in a fence one code
 * block), or the text's length when there is none.
 */
export function firstOversizedBlock(parse: BlockParse): number {
  return parse.oversized;
}

function lineBreaks(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf("\n", from); at >= 0 && at < to; at = text.indexOf("\n", at + 1)) count++;
  return count;
}
