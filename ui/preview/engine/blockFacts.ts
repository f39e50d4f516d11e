// What a block's parse on its own shows about how it meets its neighbours:
// whether it leaves something open that takes in what follows, and how raw
// HTML in it changes the way the rest of the note is read.

import type { Root, RootContent } from "mdast";
import { visit } from "unist-util-visit";
import { FENCE_OPEN, HTML_UNTIL_MARKER, LIST_MARKER, MATH_OPEN } from "../blockModel";
import { probeRawHtml } from "../pipeline";

export interface StructureFacts {
  /** Ends inside a fence, a "$$" block or an HTML block that runs to a marker. */
  open: boolean;
  /**
   * Ends with a list, or with indented code, after which the parser reads
   * a list marker as text when the item would be empty or not start at 1.
   */
  endsWithList: boolean;
  endsWithHtml: boolean;
  /** Raw HTML leaves something open that would take in the blocks after it. */
  htmlOpen: boolean;
  /** Raw HTML ends right after a `<pre>` start: the parser eats the next line break. */
  htmlSkipsNewline: boolean;
  /** Whether the HTML parser meets a start tag in this text. */
  opensElement: boolean;
  /** The first start tag is a table part, which changes how the parser reads the rest of a note. */
  startsWithTablePart: boolean;
}

export const NO_FACTS: StructureFacts = {
  open: false,
  endsWithList: false,
  endsWithHtml: false,
  htmlOpen: false,
  htmlSkipsNewline: false,
  opensElement: false,
  startsWithTablePart: false,
};

const TABLE_PARTS = new Set(["caption", "colgroup", "col", "tbody", "tfoot", "thead", "tr", "td", "th"]);

const CONTAINERS = new Set(["list", "listItem", "blockquote", "footnoteDefinition"]);

/** Name of the first start tag in raw HTML, comments skipped. */
function firstStartTag(html: string): string | null {
  const match = /<([A-Za-z][^\t\n\f\r />]*)/.exec(html.replace(/<!--[\s\S]*?(?:-->|$)/g, ""));
  return match ? match[1].toLowerCase() : null;
}

function firstLine(text: string): string {
  const end = text.indexOf("\n");
  return end < 0 ? text : text.slice(0, end);
}

export function lineCount(text: string): number {
  let lines = 1;
  for (let at = text.indexOf("\n"); at >= 0 && at < text.length - 1; at = text.indexOf("\n", at + 1)) lines++;
  return lines;
}

export function endsWithBlankLine(text: string): boolean {
  const lines = text.split("\n");
  // "a\n\n" splits into "a", "", "": the line before the final break is blank.
  return lines.length >= 3 && lines[lines.length - 1] === "" && lines[lines.length - 2].trim() === "";
}

function isFenced(node: RootContent, text: string): boolean {
  const start = node.position?.start;
  if (!start || start.offset === undefined) return true;
  return FENCE_OPEN.test(text.slice(start.offset - (start.column - 1)));
}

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

/** What a parse shows about how a block meets its neighbours. */
export function structureFacts(tree: Root, text: string): StructureFacts {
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

/** Whether what follows may belong with the block, before looking at what that is. */
export function mayJoinNext(facts: StructureFacts): boolean {
  return facts.open || facts.endsWithList || facts.htmlOpen || facts.endsWithHtml;
}

/**
 * Whether a block must be joined with the one after it, whose text is
 * `next`: with that one ("one"), or, raw HTML being left open, with more
 * and more of what follows ("growing"); null when it stands apart.
 */
export function joinsNext(facts: StructureFacts & { endsBlank: boolean }, next: string): "one" | "growing" | null {
  if (facts.open || (facts.endsWithList && LIST_MARKER.test(firstLine(next))) || (facts.endsWithHtml && !facts.endsBlank)) {
    return "one";
  }
  return facts.htmlOpen ? "growing" : null;
}
