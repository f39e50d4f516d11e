// The block structure of a note's body, read once by one parser: where the
// preview may cut the body into blocks parsed on their own, and which lines
// are headings of the outline. Both follow CommonMark's block rules (fences
// close only with a fence as long as the opening one, HTML blocks run to
// their end condition, lists go on across blank lines) plus GitHub's tables
// and task lists and "$$" maths, as the preview's Markdown parser does. Only
// blocks are parsed here: inline syntax cannot change where a block ends.

import { TreeFragment, type Tree } from "@lezer/common";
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

const blockParser = commonMark.configure([GFM, DisplayMath, { remove: INLINE }]);

/** A parse of a body, kept so that the next version of the body is parsed only where it changed. */
export interface BlockParse {
  text: string;
  tree: Tree;
}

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

/**
 * Parses `text`, reusing what `previous` found outside the stretch where the
 * two texts differ (`head` and `tail`: lengths of their common start and end,
 * when already known).
 */
export function parseBlocks(text: string, previous?: BlockParse, head?: number, tail?: number): BlockParse {
  if (!previous || previous.text === "") return { text, tree: blockParser.parse(text) };
  const before = previous.text;
  const start = head ?? commonPrefix(before, text);
  const end = tail ?? commonSuffix(before, text, start);
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(previous.tree), [
    { fromA: start, toA: before.length - end, fromB: start, toB: text.length - end },
  ]);
  return { text, tree: blockParser.parse(text, fragments) };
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

/** What one pass over a parse's top-level blocks finds (see the functions below). */
interface TopLevel {
  starts: number[];
  headings: HeadingLine[];
  oversized: number;
}

const scanned = new WeakMap<BlockParse, TopLevel>();

/** Walks the top-level blocks once for all the questions asked of a parse; the answer is kept with it. */
function topLevel(parse: BlockParse, limits = BLOCK_LIMITS): TopLevel {
  const known = limits === BLOCK_LIMITS ? scanned.get(parse) : undefined;
  if (known) return known;
  const { text, tree } = parse;
  const found: TopLevel = { starts: text === "" ? [] : [0], headings: [], oversized: text.length };
  const cursor = tree.topNode.cursor();
  if (cursor.firstChild()) {
    do {
      const from = cursor.from;
      const length = cursor.to - from;
      if (
        found.oversized === text.length &&
        length >= limits.lines &&
        (length > limits.chars || lineBreaks(text, from, cursor.to) >= limits.lines)
      ) {
        found.oversized = lineStartOf(text, from);
      }
      if (lineStartOf(text, from) !== from) continue;
      if (cursor.name.startsWith("ATXHeading")) {
        if (from > 0) found.starts.push(from);
        let lineEnd = text.indexOf("\n", from);
        if (lineEnd < 0) lineEnd = text.length;
        if (lineEnd > from && text.charCodeAt(lineEnd - 1) === 13) lineEnd--;
        found.headings.push({ from, line: text.slice(from, lineEnd) });
        continue;
      }
      if (from === 0) continue;
      const previousEnd = from - 1;
      if (isBlankLine(text, lineStartOf(text, previousEnd), previousEnd)) found.starts.push(from);
    } while (cursor.nextSibling());
  }
  if (limits === BLOCK_LIMITS) scanned.set(parse, found);
  return found;
}

/**
 * Offsets before `end` where the body may be cut into blocks that parse on
 * their own: the start of a top-level block that begins a line without
 * indentation, after a blank line or as an ATX heading. Block i runs from
 * the i-th offset to the next; the first starts at 0.
 */
export function blockStarts(parse: BlockParse, end = parse.text.length): number[] {
  const { starts } = topLevel(parse);
  return end >= parse.text.length ? starts : starts.filter((start) => start < end);
}

/** The top-level ATX headings that start at the first character of their line, in order, before `end`. */
export function headingLines(parse: BlockParse, end = parse.text.length): HeadingLine[] {
  const { headings } = topLevel(parse);
  return end >= parse.text.length ? headings : headings.filter((heading) => heading.from < end);
}

/**
 * Where the first top-level block too long to render starts (a note
 * without blank lines is one paragraph, a log pasted in a fence one code
 * block), or the text's length when there is none.
 */
export function firstOversizedBlock(parse: BlockParse, limits = BLOCK_LIMITS): number {
  return topLevel(parse, limits).oversized;
}

function lineBreaks(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf("\n", from); at >= 0 && at < to; at = text.indexOf("\n", at + 1)) count++;
  return count;
}
